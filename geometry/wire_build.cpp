#include "wire_build.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstddef>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#endif

#include "curve_sampler.h"
#include "model_memory.h"
#include "model_size.h"
#include "tube_sweep_detail.h"
#include "wire_model_detail.h"

namespace {

// A worker per this much model at most: each worker's allocator arena ends in a partly used
// huge page or two, and small wires are built faster than threads start.
constexpr std::size_t kBytesPerWorker = std::size_t{32} << 20;

// Cores a build may use: WIREVIEWER_THREADS when it names a positive number, otherwise the
// cores this process may run on (fewer than the machine's under taskset or a container).
std::size_t usableCores() {
  if (const char* setting = std::getenv("WIREVIEWER_THREADS")) {
    char* end = nullptr;
    const unsigned long n = std::strtoul(setting, &end, 10);
    if (end != setting && *end == '\0' && n > 0) return std::min<unsigned long>(n, 1024);
  }
#if defined(__linux__)
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return static_cast<std::size_t>(CPU_COUNT(&set));
#endif
  const unsigned cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : cores;
}

unsigned workerCount(const WireBuildOptions& options, std::size_t curves, std::size_t expectedBytes) {
  std::size_t workers = options.threads;
  if (workers == 0) workers = std::min(usableCores(), expectedBytes / kBytesPerWorker);
  return static_cast<unsigned>(std::max<std::size_t>(1, std::min(workers, curves)));
}

// Builds curve i of `model` in place: its samples and, with tubes, its tube. Curves are
// independent, so any thread may build any curve; every list is allocated by the thread that
// fills it.
class CurveBuilder {
 public:
  CurveBuilder(WireModel& model, bool tubes, ModelHeap& heap) : model_(model), tubes_(tubes), heap_(heap) {}

  void operator()(std::size_t i) const {
    model_.samples[i] = sampleCurve(model_.polylines[i], model_.samplesPerSegment);
    heap_.poll(model_.samples[i].data());
    if (tubes_) model_.tubes[i] = tube_detail::buildTube(model_.samples[i], &heap_);
  }

 private:
  WireModel& model_;
  bool tubes_;
  ModelHeap& heap_;
};

// Curves in order on the calling thread; returns how many were built before progress cancelled.
std::size_t buildOnCallingThread(const CurveBuilder& build, std::size_t curves, const WireBuildOptions& options) {
  auto report = std::chrono::steady_clock::now() + options.progressInterval;
  for (std::size_t i = 0; i < curves; ++i) {
    if (options.progress && std::chrono::steady_clock::now() >= report) {
      if (!options.progress(i, curves)) return i;
      report = std::chrono::steady_clock::now() + options.progressInterval;
    }
    build(i);
  }
  return curves;
}

// A fixed pool of workers takes chunks of curves in order; the calling thread waits, reporting
// progress. Returns how many leading curves were built (fewer only when progress cancelled).
std::size_t buildWithWorkers(const CurveBuilder& build, std::size_t curves, unsigned workers, ModelHeap& heap,
                             const WireBuildOptions& options) {
  // Enough chunks to even out curves of different lengths, few enough to keep the counter cool.
  const std::size_t chunk = std::clamp<std::size_t>(curves / (std::size_t{workers} * 16), 1, 64);
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> built{0};
  std::atomic<bool> stop{false};
  std::vector<unsigned char> done(curves, 0);  // each entry written by one worker, read after join

  std::mutex mutex;
  std::condition_variable finished;
  unsigned running = 0;
  std::exception_ptr failure;

  const auto work = [&] {
    try {
      heap.poll();  // this thread's arena, advised before the model writes into it
      while (!stop.load(std::memory_order_relaxed)) {
        const std::size_t begin = next.fetch_add(chunk, std::memory_order_relaxed);
        if (begin >= curves) break;
        const std::size_t end = std::min(begin + chunk, curves);
        for (std::size_t i = begin; i < end && !stop.load(std::memory_order_relaxed); ++i) {
          build(i);
          done[i] = 1;
          built.fetch_add(1, std::memory_order_relaxed);
        }
      }
    } catch (...) {
      const std::lock_guard<std::mutex> lock(mutex);
      if (!failure) failure = std::current_exception();
      stop.store(true);
    }
    const std::lock_guard<std::mutex> lock(mutex);
    --running;
    finished.notify_all();
  };

  std::vector<std::thread> pool;
  pool.reserve(workers);
  for (unsigned w = 0; w < workers; ++w) {
    try {
      {
        const std::lock_guard<std::mutex> lock(mutex);
        ++running;
      }
      pool.emplace_back(work);
    } catch (const std::system_error&) {
      // The system gives no more threads: the ones running share the work.
      const std::lock_guard<std::mutex> lock(mutex);
      --running;
      break;
    }
  }
  if (pool.empty()) return buildOnCallingThread(build, curves, options);

  bool cancelled = false;
  {
    std::unique_lock<std::mutex> lock(mutex);
    while (running > 0) {
      finished.wait_for(lock, options.progressInterval, [&running] { return running == 0; });
      if (running == 0 || !options.progress || cancelled) continue;
      lock.unlock();
      const bool goOn = options.progress(built.load(std::memory_order_relaxed), curves);
      lock.lock();
      if (!goOn) {
        cancelled = true;
        stop.store(true);
      }
    }
  }
  for (std::thread& t : pool) t.join();
  if (failure) std::rethrow_exception(failure);
  if (!cancelled) return curves;
  return static_cast<std::size_t>(std::find(done.begin(), done.end(), 0) - done.begin());
}

}  // namespace

WireModel buildWireModel(std::vector<Polyline> polylines, std::vector<PointConstraint> constraints,
                         std::int32_t samplesPerSegment, double parameter, const WireBuildOptions& options,
                         bool* cancelled) {
  if (cancelled != nullptr) *cancelled = false;
  WireModel model;
  model.polylines = std::move(polylines);
  model.constraints = std::move(constraints);
  model.samplesPerSegment = samplesPerSegment;
  model.parameter = parameter;
  wire_detail::applyConstraints(model.polylines, model.constraints);

  const std::size_t curves = model.polylines.size();
  const auto expected =
      static_cast<std::size_t>(estimatedModelBytes(model.polylines, samplesPerSegment, options.tubes));
  const unsigned workers = workerCount(options, curves, expected);
  // One sample list and one tube per polyline, filled in place; without tubes each stays empty.
  model.samples.resize(curves);
  model.tubes.resize(curves);

  ModelHeap heap(expected, workers > 1);
  const CurveBuilder build(model, options.tubes, heap);
  const std::size_t built = workers > 1 ? buildWithWorkers(build, curves, workers, heap, options)
                                        : buildOnCallingThread(build, curves, options);
  if (built < curves) {
    if (cancelled != nullptr) *cancelled = true;
    model.polylines.resize(built);
    model.samples.resize(built);
    model.tubes.resize(built);
  }
  return model;
}

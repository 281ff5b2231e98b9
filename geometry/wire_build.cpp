#include "wire_build.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <utility>
#include <vector>

#include "curve_sampler.h"
#include "model_memory.h"
#include "model_size.h"
#include "thread_runner.h"
#include "tube_sweep_detail.h"
#include "wire_model_detail.h"

namespace {

// A worker per this much model at most: each worker's allocator arena ends in a partly used
// huge page or two, and small wires are built faster than threads start.
constexpr std::size_t kBytesPerWorker = std::size_t{32} << 20;

unsigned workerCount(const WireBuildOptions& options, std::size_t curves, std::size_t expectedBytes) {
  std::size_t workers = options.threads;
  if (workers == 0) workers = std::min<std::size_t>(usableCores(), expectedBytes / kBytesPerWorker);
  if (options.maxThreads > 0) workers = std::min<std::size_t>(workers, options.maxThreads);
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

// Builds every curve on up to `threads` threads, which take chunks of curves in order; the
// calling thread reports progress in between (the leading curves finished, which is what a
// cancel keeps). Returns how many leading curves were built: fewer only when progress
// cancelled, the chunks then stopping after the curve they are at.
std::size_t buildCurves(const CurveBuilder& build, std::size_t curves, unsigned threads, ModelHeap& heap,
                        const WireBuildOptions& options) {
  // Enough chunks to even out curves of different lengths, few enough to keep the counter cool.
  const std::size_t chunk = threads > 1 ? std::clamp<std::size_t>(curves / (std::size_t{threads} * 16), 1, 64) : 1;
  const std::size_t parts = (curves + chunk - 1) / chunk;
  std::vector<std::atomic<bool>> done(curves);
  std::atomic<bool> cancelled{false};
  std::size_t leading = 0;  // the calling thread's count of leading curves finished
  const auto finishedLeading = [&] {
    while (leading < curves && done[leading].load(std::memory_order_acquire)) ++leading;
    return leading;
  };

  RunOptions run;
  run.threads = threads;
  run.interval = options.progressInterval;
  if (options.progress) {
    run.poll = [&] {
      if (options.progress(finishedLeading(), curves)) return true;
      cancelled.store(true, std::memory_order_relaxed);
      return false;
    };
  }
  runParts(
      parts,
      [&](std::size_t part) {
        heap.poll();  // this thread's arena, advised before the model writes into it
        const std::size_t end = std::min(curves, (part + 1) * chunk);
        for (std::size_t i = part * chunk; i < end; ++i) {
          if (options.beforeCurve) options.beforeCurve(i, cancelled);
          if (cancelled.load(std::memory_order_relaxed)) break;
          build(i);
          done[i].store(true, std::memory_order_release);
        }
      },
      run);
  return cancelled.load(std::memory_order_relaxed) ? finishedLeading() : curves;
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

  ModelHeap heap(expected, workers > 1, options.spareBytes);
  const CurveBuilder build(model, options.tubes, heap);
  const std::size_t built = buildCurves(build, curves, workers, heap, options);
  if (built < curves) {
    if (cancelled != nullptr) *cancelled = true;
    model.polylines.resize(built);
    model.samples.resize(built);
    model.tubes.resize(built);
  }
  return model;
}

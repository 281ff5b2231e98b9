#include "thread_runner.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#endif

unsigned usableCores() {
  if (const char* setting = std::getenv("WIREVIEWER_THREADS")) {
    char* end = nullptr;
    const unsigned long n = std::strtoul(setting, &end, 10);
    if (end != setting && *end == '\0' && n > 0) return static_cast<unsigned>(std::min<unsigned long>(n, 1024));
  }
#if defined(__linux__)
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return static_cast<unsigned>(CPU_COUNT(&set));
#endif
  const unsigned cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : cores;
}

namespace {

// What the threads of one run share.
class PartQueue {
 public:
  PartQueue(std::size_t parts, const std::function<void(std::size_t)>& work) : parts_(parts), work_(work) {}

  // Runs parts until none is left, one has failed or the run was stopped. With `poll`, calls
  // it between parts whenever `interval` has passed, and stops when it answers false.
  void drain(const RunOptions* polling = nullptr) {
    auto due = std::chrono::steady_clock::now() + (polling ? polling->interval : std::chrono::milliseconds(0));
    try {
      while (!stopped_.load(std::memory_order_relaxed)) {
        if (polling != nullptr && std::chrono::steady_clock::now() >= due) {
          if (!polling->poll()) {
            stop(true);
            break;
          }
          due = std::chrono::steady_clock::now() + polling->interval;
        }
        const std::size_t part = next_.fetch_add(1, std::memory_order_relaxed);
        if (part >= parts_) break;
        work_(part);
      }
    } catch (...) {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (!failure_) failure_ = std::current_exception();
      stopped_.store(true);
    }
  }

  void stop(bool byPoll) {
    if (byPoll) polledStop_ = true;
    stopped_.store(true);
  }

  // Worker bookkeeping, so the calling thread can wait for the workers while it polls.
  void started() {
    const std::lock_guard<std::mutex> lock(mutex_);
    ++running_;
  }
  void finished() {
    const std::lock_guard<std::mutex> lock(mutex_);
    --running_;
    idle_.notify_all();
  }
  // Waits up to `interval` for every worker to finish; true when they have.
  bool waitForWorkers(std::chrono::milliseconds interval) {
    std::unique_lock<std::mutex> lock(mutex_);
    return idle_.wait_for(lock, interval, [this] { return running_ == 0; });
  }

  void rethrowFailure() const {
    if (failure_) std::rethrow_exception(failure_);
  }
  bool polledStop() const { return polledStop_; }

 private:
  const std::size_t parts_;
  const std::function<void(std::size_t)>& work_;
  std::atomic<std::size_t> next_{0};
  std::atomic<bool> stopped_{false};
  bool polledStop_ = false;  // written and read by the calling thread only
  std::mutex mutex_;
  std::condition_variable idle_;
  unsigned running_ = 0;
  std::exception_ptr failure_;
};

}  // namespace

bool runParts(std::size_t parts, const std::function<void(std::size_t part)>& work, const RunOptions& options) {
  if (parts == 0) return true;
  const std::size_t threads = std::min<std::size_t>(parts, options.threads > 0 ? options.threads : usableCores());
  // A calling thread that watches leaves every part to the workers; one that is the only
  // thread runs them itself.
  const bool callerWatches = options.poll && threads > 1;
  const std::size_t workers = callerWatches ? threads : threads - 1;

  PartQueue queue(parts, work);
  std::vector<std::thread> pool;
  pool.reserve(workers);
  for (std::size_t w = 0; w < workers; ++w) {
    queue.started();
    try {
      pool.emplace_back([&queue] {
        queue.drain();
        queue.finished();
      });
    } catch (const std::system_error&) {
      // The system gives no more threads: the ones running share the work.
      queue.finished();
      break;
    } catch (const std::bad_alloc&) {
      queue.finished();
      break;
    }
  }

  if (!options.poll) {
    queue.drain();
  } else if (pool.empty()) {
    queue.drain(&options);
  } else {
    while (!queue.waitForWorkers(options.interval)) {
      if (!options.poll()) {
        queue.stop(true);
        break;
      }
    }
  }
  for (std::thread& t : pool) t.join();
  queue.rethrowFailure();
  return !queue.polledStop();
}

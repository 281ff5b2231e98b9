#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>

#include "thread_runner.h"

// How a long computation of values runs: on how many threads (0: every usable core), and
// with a watcher on the calling thread, called about every `interval` with the curves done
// and their total, whose false cancels (the calling thread then only watches).
struct ValueRun {
  unsigned threads = 0;
  std::function<bool(std::size_t done, std::size_t total)> progress;
  std::chrono::milliseconds interval{40};
  // Called on the working thread before it works on curve c: tests hold a thread at a curve
  // with it until they have cancelled, so a cancel comes while curves are left however
  // threads are scheduled.
  std::function<void(std::size_t curve)> beforeCurve;
};

// Runs work(first, end) on the curves [first, end) of each part of `curves` curves, as `run`
// asks: parts of up to 256 curves, at least four for every thread, so that with a watcher the
// calling thread only watches. False when the watcher cancelled (some parts then never ran).
template <typename F>
bool runCurves(std::size_t curves, const ValueRun& run, F&& work) {
  std::atomic<std::size_t> done{0};
  RunOptions options;
  options.threads = run.threads;
  options.interval = run.interval;
  bool cancelled = false;
  if (run.progress) {
    options.poll = [&] {
      cancelled = !run.progress(done.load(std::memory_order_relaxed), curves);
      return !cancelled;
    };
  }
  const std::size_t threads = run.threads > 0 ? run.threads : usableCores();
  const std::size_t perPart = std::max<std::size_t>(1, std::min<std::size_t>(256, curves / (4 * threads)));
  const bool finished = runParts(
      (curves + perPart - 1) / perPart,
      [&](std::size_t part) {
        const std::size_t end = std::min(curves, (part + 1) * perPart);
        work(part * perPart, end);
        done.fetch_add(end - part * perPart, std::memory_order_relaxed);
      },
      options);
  return finished && !cancelled;
}

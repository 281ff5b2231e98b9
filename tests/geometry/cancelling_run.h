#pragma once

// A run of values whose watcher cancels at its first look, with the first curve held until
// then, so the cancel comes while curves are left however the threads are scheduled.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <thread>

#include "value_run.h"

struct CancellingRun {
  std::atomic<bool> watched{false};
  std::size_t seenTotal = 0;  // the total the watcher was told
  bool doneWithinTotal = true;

  // Two threads, so the calling thread only watches.
  ValueRun run() {
    ValueRun run;
    run.threads = 2;
    run.interval = std::chrono::milliseconds(1);
    run.progress = [this](std::size_t done, std::size_t total) {
      doneWithinTotal = doneWithinTotal && done <= total;
      seenTotal = total;
      watched.store(true);
      return false;
    };
    run.beforeCurve = [this](std::size_t curve) {
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (curve == 0 && !watched.load() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    return run;
  }
};

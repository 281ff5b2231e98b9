#pragma once

// Builds the polylines of a large streamline file on several threads. The points are fresh
// memory twice the size of the file; faulting it in and filling it is most of the reading,
// and it divides among threads. Small files are built on the calling thread.
//
// Each thread besides the calling one takes memory of its own (bytesPerExtraThread: its stack
// and malloc arena), which under a memory limit the model needs too: there are only as many
// as the memory left after the points and their samples pays for. When the points still run
// out of memory, the build goes on with half the threads, down to one; what one thread cannot
// build is left out, with every polyline before it kept.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "memory_budget.h"
#include "thread_reserve.h"
#include "thread_runner.h"
#include "vec3.h"
#include "wire_settings.h"

namespace parallel_polylines {

// Points below which one thread does it all.
constexpr std::size_t kMinPoints = std::size_t{1} << 20;
constexpr unsigned kMaxThreads = 8;

inline unsigned threadsFor(std::size_t points) {
  if (points < kMinPoints) return 1;
  const unsigned wanted = std::min({usableCores(), kMaxThreads, static_cast<unsigned>(points / (kMinPoints / 4))});
  // The points and their samples, about as many bytes again per segment sample.
  const std::uint64_t needed = std::uint64_t{points} * sizeof(Vec3d) * kSamplesPerSegment;
  const std::uint64_t available = availableMemoryBytes();
  const std::uint64_t spare = available > needed ? available - needed : 0;
  return static_cast<unsigned>(std::min<std::uint64_t>(wanted, 1 + spare / bytesPerExtraThread()));
}

// What a build kept.
struct Built {
  std::size_t kept = 0;      // the leading polylines built
  bool outOfMemory = false;  // polyline `kept` did not fit into memory, even on one thread
};

// out[i] = make(i) for i in [0, n); `make(i, polyline)` fills polyline and returns false for a
// polyline that must not be kept; it may be called again for a polyline whose build ran out
// of memory. Every polyline is built, or the ones before the first refused one, or before the
// first that did not fit into memory, and `out` holds just those. `points`: about how many
// points there are in all (chooses the number of threads). Throws only what `out.resize(n)`
// or `make` throws besides bad_alloc.
template <typename Make>
Built build(std::vector<Polyline>& out, std::size_t n, std::size_t points, const Make& make) {
  out.resize(n);
  std::vector<unsigned char> done(n, 0);  // each entry written by the thread of its part
  std::atomic<std::size_t> firstRefused{n};
  unsigned threads = threadsFor(points);
  // Enough parts to even out the threads, and parts in order, so one thread builds in order.
  const std::size_t chunk = std::max<std::size_t>(1, n / (std::size_t{threads} * 16));
  Built built;
  for (;;) {
    RunOptions options;
    options.threads = threads;
    try {
      runParts(
          (n + chunk - 1) / chunk,
          [&](std::size_t part) {
            const std::size_t last = std::min(n, (part + 1) * chunk);
            for (std::size_t i = part * chunk; i < last && i < firstRefused.load(std::memory_order_relaxed); ++i) {
              if (done[i]) continue;
              if (!make(i, out[i])) {
                std::size_t seen = firstRefused.load();
                while (i < seen && !firstRefused.compare_exchange_weak(seen, i)) {
                }
                return;
              }
              done[i] = 1;
            }
          },
          options);
      break;
    } catch (const std::bad_alloc&) {
      if (threads == 1) {
        built.outOfMemory = true;
        break;
      }
      threads = std::max(1u, threads / 2);
    }
  }
  const std::size_t refused = firstRefused.load();
  while (built.kept < refused && done[built.kept]) ++built.kept;
  built.outOfMemory = built.outOfMemory && built.kept < refused;
  out.resize(built.kept);
  return built;
}

}  // namespace parallel_polylines

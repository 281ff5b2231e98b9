#pragma once

// Builds the polylines of a large streamline file on several threads. The points are fresh
// memory twice the size of the file; faulting it in and filling it is most of the reading,
// and it divides among threads. Small files are built on the calling thread.
#include <algorithm>
#include <cstddef>
#include <vector>

#include "thread_runner.h"
#include "vec3.h"

namespace parallel_polylines {

// Points below which one thread does it all.
constexpr std::size_t kMinPoints = std::size_t{1} << 20;
constexpr unsigned kMaxThreads = 8;

inline unsigned threadsFor(std::size_t points) {
  if (points < kMinPoints) return 1;
  return std::min({usableCores(), kMaxThreads, static_cast<unsigned>(points / (kMinPoints / 4))});
}

// Runs work(part, parts) for part in [0, parts), on up to `parts` threads (the calling one
// included). The first exception a part throws reaches the caller once every part has stopped.
template <typename Work>
void run(unsigned parts, const Work& work) {
  RunOptions options;
  options.threads = parts;
  runParts(parts, [&work, parts](std::size_t part) { work(static_cast<unsigned>(part), parts); }, options);
}

// out[i] = make(i) for i in [0, n); `make(i, polyline)` fills polyline and returns false for a
// polyline that must not be kept. Every polyline is built, or, when one is refused, the
// polylines before the first refused one are kept and its index is returned; n otherwise.
// `points`: about how many points there are in all (chooses the number of threads).
template <typename Make>
std::size_t build(std::vector<Polyline>& out, std::size_t n, std::size_t points, const Make& make) {
  out.resize(n);
  const unsigned parts = threadsFor(points);
  std::vector<std::size_t> refused(parts, n);
  run(parts, [&](unsigned part, unsigned count) {
    const std::size_t first = n * part / count, last = n * (part + 1) / count;
    for (std::size_t i = first; i < last; ++i) {
      if (!make(i, out[i])) {
        refused[part] = i;
        return;
      }
    }
  });
  const std::size_t firstRefused = *std::min_element(refused.begin(), refused.end());
  out.resize(firstRefused);
  return firstRefused;
}

}  // namespace parallel_polylines

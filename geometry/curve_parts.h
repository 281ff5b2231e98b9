#pragma once

#include <algorithm>
#include <cstddef>

#include "curve_store.h"
#include "smooth_curve.h"
#include "thread_runner.h"

// Runs work(c) for every curve c of `curves` curves, in parts of `perPart` curves handed out
// to up to `threads` threads (0: every usable core).
template <typename F>
void forEachCurvePart(std::size_t curves, unsigned threads, F&& work, std::size_t perPart = 256) {
  RunOptions options;
  options.threads = threads;
  runParts(
      (curves + perPart - 1) / perPart,
      [&](std::size_t part) {
        const std::size_t end = std::min(curves, (part + 1) * perPart);
        for (std::size_t c = part * perPart; c < end; ++c) work(c);
      },
      options);
}

// Calls f with the smooth curve of curve c of the store (a SmoothCurve over its stored points).
template <typename F>
void withSmoothCurve(const CurveStore& curves, std::size_t c, F&& f) {
  curves.withPoints([&](auto triplets) {
    using T = typename decltype(triplets)::value_type;
    const TripletPoints<T> points{triplets + 3 * curves.firstTriplet(c)};
    const SmoothCurve<TripletPoints<T>> curve(points, curves.pointCount(c));
    f(curve);
  });
}

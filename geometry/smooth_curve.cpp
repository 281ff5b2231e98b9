/*
 * Tabulates, for each supported sample count, the evenly spaced parameters and the cos^2 and sin^2
 * blend weights, so that evaluating a curve looks them up instead of calling cos and sin per
 * sample.
 */
#include "smooth_curve.h"

#include <cmath>

namespace {

// Half of pi as the double the blend angle is built from, as the sampler has it.
constexpr double kHalfPi = 1.5707963267948966;

SegmentWeights makeWeights(int n) {
  SegmentWeights w;
  w.n = n;
  const double last = static_cast<double>(n - 1);
  for (int j = 0; j < n; ++j) {
    const double kk = static_cast<double>(j) / last;
    const double theta = kk * kHalfPi;
    const double c = std::cos(theta);
    const double s = std::sin(theta);
    w.k[static_cast<std::size_t>(j)] = kk;
    w.w1[static_cast<std::size_t>(j)] = c * c;
    w.w2[static_cast<std::size_t>(j)] = s * s;
  }
  return w;
}

}  // namespace

const SegmentWeights& segmentWeights(int n) {
  static const auto tables = [] {
    std::array<SegmentWeights, kMaxSamplesPerSegment + 1> all{};
    // Entries 0 and 1 stay zeroed, because n = 1 would divide by zero; the clamps below keep
    // lookups off them.
    for (int i = 2; i <= kMaxSamplesPerSegment; ++i) all[static_cast<std::size_t>(i)] = makeWeights(i);
    return all;
  }();
  if (n < 2) n = 2;
  if (n > kMaxSamplesPerSegment) n = kMaxSamplesPerSegment;
  return tables[static_cast<std::size_t>(n)];
}

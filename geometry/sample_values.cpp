/*
 * Lays out one value per sample from values given per point or per curve. Each function takes the
 * offsets from sampleLayout first, then fills the values in the same curve order, so both must
 * agree on the count.
 */
#include "sample_values.h"

#include "smooth_curve.h"

SampleValues interpolatePointValues(const std::vector<std::uint32_t>& counts, const float* values, std::size_t stride,
                                    int n) {
  // The loop and the weights below use n directly, so it needs the same minimum as the layout.
  if (n < 2) n = 2;
  SampleValues result = sampleLayout(counts, n);
  result.values.reserve(result.first.back());
  const SegmentWeights& w = segmentWeights(n);
  std::uint64_t point = 0;
  for (const std::uint32_t m : counts) {
    const float* v = values + point * stride;
    if (m == 1) result.values.push_back(v[0]);
    for (std::uint32_t s = 0; m >= 2 && s + 1 < m; ++s) {
      const double a = v[s * stride];
      const double b = v[(s + 1) * stride];
      // Later segments skip k = 0, the joint already written: 3 points at n = 3 give 3 + 2 = 5
      // values.
      for (int k = s == 0 ? 0 : 1; k < n; ++k) {
        const double K = w.k[static_cast<std::size_t>(k)];
        result.values.push_back(static_cast<float>(a * (1.0 - K) + b * K));
      }
    }
    point += m;
  }
  return result;
}

SampleValues spreadCurveValues(const std::vector<std::uint32_t>& counts, const float* perCurve, std::size_t stride,
                               int n) {
  SampleValues result = sampleLayout(counts, n);
  result.values.reserve(result.first.back());
  for (std::size_t c = 0; c < counts.size(); ++c) result.values.insert(result.values.end(), result.sampleCount(c), perCurve[c * stride]);
  return result;
}

SampleValues copyPointValues(const std::vector<std::uint32_t>& counts, const float* values, std::size_t stride) {
  // At 2 per segment, 4 points give 3 * 1 + 1 = 4 samples, so indices match.
  SampleValues result = sampleLayout(counts, 2);
  result.values.resize(result.first.back());
  for (std::size_t i = 0; i < result.values.size(); ++i) result.values[i] = values[i * stride];
  return result;
}

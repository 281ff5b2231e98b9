#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One value for every sample of every curve of a wire, in the sampler's order: curve 0's
// samples first. The values of curve c are values[first[c]] .. values[first[c + 1] - 1];
// `first` has one entry per curve and one more at the end (the total). Single precision:
// 4 bytes per sample, about 76 bytes per input point at 20 samples per segment.
struct SampleValues {
  std::vector<std::uint64_t> first{0};
  std::vector<float> values;

  std::size_t curveCount() const { return first.size() - 1; }
  std::size_t sampleCount(std::size_t curve) const { return static_cast<std::size_t>(first[curve + 1] - first[curve]); }
  const float* curve(std::size_t c) const { return values.data() + first[c]; }
};

// Samples of a curve of m points at n samples per segment, as sampleCurve gives them:
// 0 for no point, 1 for one, (m - 1)(n - 1) + 1 otherwise (n below 2 counts as 2).
inline std::uint64_t samplesOfCurve(std::uint64_t m, int n) {
  const std::uint64_t per = static_cast<std::uint64_t>(n < 2 ? 2 : n) - 1;
  return m == 0 ? 0 : (m == 1 ? 1 : (m - 1) * per + 1);
}

// `first` for curves of these point counts; the values are left empty.
template <typename Counts>
SampleValues sampleLayout(const Counts& pointCounts, int n) {
  SampleValues layout;
  layout.first.reserve(pointCounts.size() + 1);
  for (const auto m : pointCounts) layout.first.push_back(layout.first.back() + samplesOfCurve(m, n));
  return layout;
}

// A named set of values on a wire: what the colour scale shows and the bar names.
//
// A model holds them per sample (`samples`). A compact store holds them per input point
// (`points`, 4 bytes per point, laid out as samples at 2 per segment, which are the points);
// they are carried onto the drawn samples as they are drawn (value_colors.h). One of the two
// is set, the other empty.
struct NamedValues {
  std::string key;   // how a view or the command line names it: "arc-length", "scalar:FA", ...
  std::string name;  // shown: "arc length", "FA", "distance to b.tck"
  std::string unit;  // "mm", "1/mm", or empty when the files do not say
  SampleValues samples;
  std::shared_ptr<const SampleValues> points;  // shared with the frames that draw them

  // Every value held, per sample or per point: what the automatic range is taken from.
  const std::vector<float>& held() const { return points != nullptr ? points->values : samples.values; }
};

// Values given per input point as a store holds them: value i of the whole set at
// values[i * stride], `counts[c]` points for curve c.
SampleValues copyPointValues(const std::vector<std::uint32_t>& counts, const float* values, std::size_t stride);

// Values given per input point (`counts[c]` points for curve c, point after point; the value
// of point i of the whole set at values[i * stride]) carried to the samples: a sample at K
// of the segment from point i to point i + 1 takes v[i] (1 - K) + v[i + 1] K, so every joint
// sample has its point's value. A one-point curve's sample has that point's value.
SampleValues interpolatePointValues(const std::vector<std::uint32_t>& counts, const float* values, std::size_t stride,
                                    int samplesPerSegment);

// One value per curve (curve c's at perCurve[c * stride]) on all of its samples.
SampleValues spreadCurveValues(const std::vector<std::uint32_t>& counts, const float* perCurve, std::size_t stride,
                               int samplesPerSegment);

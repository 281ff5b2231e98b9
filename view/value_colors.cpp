/*
 * Supplies colour-by-value vertices one segment at a time from values held per curve. Both
 * segmentValues overrides first ask drawable(), which either lets them interpolate or has already
 * filled the output itself. One override then looks up a position in stored samples, the other
 * blends a segment's two end values. They only read members, and leave out the joint vertex from
 * segment 1 on.
 */
#include "value_colors.h"

#include <cmath>
#include <limits>
#include <utility>

#include "smooth_curve.h"
#include "wire_settings.h"

StoredValuesAlongSegments::StoredValuesAlongSegments(std::shared_ptr<const SampleValues> values,
                                                     std::vector<std::uint32_t> pointCounts)
    : values_(std::move(values)), pointCounts_(std::move(pointCounts)) {}

bool StoredValuesAlongSegments::drawable(std::size_t curve, std::size_t segment, int samplesPerSegment,
                                         std::uint64_t expected, std::uint32_t points, float* out) const {
  // The order matters: the null and range tests must pass before sampleCount() is asked about the
  // curve.
  const bool matching = values_ != nullptr && curve < values_->curveCount() && values_->sampleCount(curve) == expected;
  // Interpolation needs both end points: 5 points allow segments 0 to 3, and segment 4 falls
  // through to the fill.
  if (matching && points >= 2 && segment + 1 < points) return true;
  const float only = matching && points == 1 ? values_->curve(curve)[0] : std::numeric_limits<float>::quiet_NaN();
  const std::size_t count = segmentVertexCount(segment, samplesPerSegment);
  for (std::size_t k = 0; k < count; ++k) out[k] = only;
  return false;
}

void SampleValuesAlongSegments::segmentValues(std::size_t curve, std::size_t segment, int samplesPerSegment,
                                              float* out) const {
  const std::uint32_t points = pointsOf(curve);
  if (!drawable(curve, segment, samplesPerSegment, samplesOfCurve(points, kSamplesPerSegment), points, out)) return;
  const std::size_t count = segmentVertexCount(segment, samplesPerSegment);
  const float* v = values_->curve(curve);
  const std::size_t last = values_->sampleCount(curve) - 1;
  const std::size_t n = samplesPerSegment < 2 ? 2 : static_cast<std::size_t>(samplesPerSegment);
  const double per = kSamplesPerSegment - 1;
  for (std::size_t k = 0; k < count; ++k) {
    const std::size_t step = segment == 0 ? k : k + 1;
    // With 20 stored samples per segment, segment 1 at n = 3 has its first vertex at 19 * (1 +
    // 1/2) = 28.5, halfway between samples 28 and 29.
    const double position = per * (double(segment) + double(step) / double(n - 1));
    auto below = static_cast<std::size_t>(std::floor(position));
    if (below > last) below = last;
    const double t = position - double(below);
    // Testing for the last sample keeps v[below + 1] inside the curve's values.
    if (t == 0.0 || below == last) {
      out[k] = v[below];
    } else {
      out[k] = static_cast<float>(double(v[below]) * (1.0 - t) + double(v[below + 1]) * t);
    }
  }
}

void PointValuesAlongSegments::segmentValues(std::size_t curve, std::size_t segment, int samplesPerSegment,
                                             float* out) const {
  const std::uint32_t points = pointsOf(curve);
  if (!drawable(curve, segment, samplesPerSegment, points, points, out)) return;
  const std::size_t count = segmentVertexCount(segment, samplesPerSegment);
  // drawable() has established that the curve has one value per point and that segment + 1 is
  // among them.
  const double a = values_->curve(curve)[segment];
  const double b = values_->curve(curve)[segment + 1];
  const int n = samplesPerSegment < 2 ? 2 : samplesPerSegment;
  const SegmentWeights& w = segmentWeights(n);
  for (std::size_t k = 0; k < count; ++k) {
    const double K = w.k[segment == 0 ? k : k + 1];
    out[k] = static_cast<float>(a * (1.0 - K) + b * K);
  }
}

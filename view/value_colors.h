#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "sample_values.h"

// Colour by value: a value along the curves, put on the colour scale (color_scale.h: the
// nearest of 256 steps over a range, clamped) and shown in its colormap.
//
// The source gives the values of the vertices a drawn segment emits, at whatever samples per
// segment the frame chose for it, so it decides itself whether it interpolates values stored
// per input point or computes exact ones at the samples. Vertex j of segment s, drawn at n
// samples per segment (n = 1: the chord between the segment's input points, as n = 2), lies at
// K = k / (n' - 1) along the smooth curve from point s to point s + 1, n' = max(n, 2):
//   segment 0 emits n' vertices, k = 0 .. n' - 1 (the first is point 0);
//   every later segment emits n' - 1, k = 1 .. n' - 1 (point s itself ended the segment before).
// A curve of one point has one segment with one vertex; of two points, one segment.
class SegmentValues {
 public:
  virtual ~SegmentValues() = default;
  // Writes segmentVertexCount(segment, samplesPerSegment) values to `out`. Called from several
  // drawing threads at once, for any curve and segment in any order: it must not change
  // shared state.
  virtual void segmentValues(std::size_t curve, std::size_t segment, int samplesPerSegment, float* out) const = 0;
};

// Vertices segment s emits at n samples per segment (see SegmentValues), for a curve of more
// than one point.
inline std::size_t segmentVertexCount(std::size_t segment, int samplesPerSegment) {
  const std::size_t n = samplesPerSegment < 2 ? 2 : static_cast<std::size_t>(samplesPerSegment);
  return segment == 0 ? n : n - 1;
}

using Rgb = std::array<float, 3>;  // red, green, blue in 0..1

// Values held with the curves they colour: the values, and each curve's count of input points
// to check them against. A curve whose values do not match its points in number gets NaN (no
// value) at every vertex; a one-point curve, its one value.
class StoredValuesAlongSegments : public SegmentValues {
 public:
  StoredValuesAlongSegments(std::shared_ptr<const SampleValues> values, std::vector<std::uint32_t> pointCounts);

 protected:
  // Whether segment `segment` of `curve` (of `points` points, whose values should be
  // `expected` in number) has values to carry along it; when not, fills `out` with what it
  // shows instead (a one-point curve's value, or NaN) and returns false.
  bool drawable(std::size_t curve, std::size_t segment, int samplesPerSegment, std::uint64_t expected,
                std::uint32_t points, float* out) const;
  std::uint32_t pointsOf(std::size_t curve) const { return curve < pointCounts_.size() ? pointCounts_[curve] : 0; }

  std::shared_ptr<const SampleValues> values_;
  std::vector<std::uint32_t> pointCounts_;
};

// The values of a wire's samples (geometry's SampleValues: one value per sample at the wire
// settings' 20 per segment) as the rasteriser asks for them. At n samples per segment, vertex
// k of segment s lies at K along the segment, that is at sample position 19 (s + K) of the
// curve; it takes the value there, linear between the two samples around it: exactly the
// sample's value at n = 20, and the joint's at every n.
class SampleValuesAlongSegments : public StoredValuesAlongSegments {
 public:
  using StoredValuesAlongSegments::StoredValuesAlongSegments;
  void segmentValues(std::size_t curve, std::size_t segment, int samplesPerSegment, float* out) const override;
};

// The values of a compact store's input points (NamedValues::points: one per point) as the
// rasteriser asks for them: vertex k of segment s, at K along it, takes
// v[s] (1 - K) + v[s + 1] K, in double and then rounded to float. That is the formula the
// model's samples take from the same values (interpolatePointValues), so at 20 samples per
// segment each vertex has the value of the model's sample there, bit for bit; at other
// densities the model interpolates again between its samples rounded to float, and the two
// differ by that rounding only.
class PointValuesAlongSegments : public StoredValuesAlongSegments {
 public:
  using StoredValuesAlongSegments::StoredValuesAlongSegments;
  void segmentValues(std::size_t curve, std::size_t segment, int samplesPerSegment, float* out) const override;
};

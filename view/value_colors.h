#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <vector>

// Colour by value: a value along the curves, mapped through a colormap over a range.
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

struct ValueColors {
  std::shared_ptr<const SegmentValues> source;  // null: no colour by value
  std::vector<Rgb> colormap;                    // low to high; empty: no colour by value
  // Values at or below `low` take the first entry, at or above `high` the last, in between
  // linearly; NaN takes the first.
  double low = 0.0;
  double high = 1.0;

  bool active() const { return source != nullptr && !colormap.empty(); }
};

// Where `value` falls in [low, high] as a fraction in [0, 1], clamped; 0 for NaN or an empty
// range at or below low, 1 above it.
double valueFraction(double value, double low, double high);

// The colormap entry of a fraction in [0, 1] among `entries` (entries > 0).
std::size_t colormapEntry(double fraction, std::size_t entries);

#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "sampler_piece.h"
#include "vec3.h"

// A box around the part of a smooth curve that one segment of its polyline yields.
//
// Segment s runs from P[s] to P[s+1]. It is the second half of the sampler's piece s - 1
// (when s >= 1) blended with the first half of piece s (when s <= m - 3), with weights
// cos^2 and sin^2 that sum to 1. Each half lies in the triangle of its end points and its
// piece's control point M, so the segment lies in the box of P[s], P[s+1] and those control
// points. The box is widened by a relative 1e-12 of its largest coordinate, far more than the
// rounding of any sample, so every sample of the segment, and the last sample of the segment
// before it, lie inside. A curve of two points is a straight segment; of one point, a point.
struct SegmentBox {
  Vec3d low;
  Vec3d high;
};

// `Points` gives P[i] as a Vec3d (see smooth_curve.h); m is the curve's point count, s < m - 1
// (or s == 0 for m == 1).
template <typename Points>
SegmentBox segmentBox(const Points& points, std::size_t m, std::size_t s) {
  SegmentBox box;
  const Vec3d a = points(s);
  box.low = a;
  box.high = a;
  const auto add = [&box](const Vec3d& p) {
    box.low = {std::min(box.low.x, p.x), std::min(box.low.y, p.y), std::min(box.low.z, p.z)};
    box.high = {std::max(box.high.x, p.x), std::max(box.high.y, p.y), std::max(box.high.z, p.z)};
  };
  const auto control = [&points](std::size_t j) { return controlPoint(points(j), points(j + 1), points(j + 2)); };
  if (m >= 2) add(points(s + 1));
  if (m >= 3) {
    if (s >= 1) add(control(s - 1));
    if (s + 3 <= m) add(control(s));
  }
  const double largest = std::max({std::fabs(box.low.x), std::fabs(box.low.y), std::fabs(box.low.z),
                                   std::fabs(box.high.x), std::fabs(box.high.y), std::fabs(box.high.z)});
  const double pad = largest * 1e-12 + 1e-300;
  box.low = {box.low.x - pad, box.low.y - pad, box.low.z - pad};
  box.high = {box.high.x + pad, box.high.y + pad, box.high.z + pad};
  return box;
}

// A box around segments [s0, s1) of a curve of m points, cheaper than the union of their
// segmentBox boxes and holding it: the segments' points, widened on each axis by the largest
// extent of a segment touching the block (s0 - 1 to s1). Each control point M of the pieces
// covering the segments is P[j+1] + ((P[j+1] - P[j]) + (P[j+1] - P[j+2])) / 2, so on every axis
// within that extent of a point of the block. Widened by the same relative 1e-12, and the
// extents by a part in a thousand for their own rounding.
template <typename Points>
SegmentBox blockBox(const Points& points, std::size_t m, std::size_t s0, std::size_t s1) {
  const std::size_t lastPoint = std::min(s1, m - 1);
  const Vec3d first = points(s0);
  double low[3] = {first.x, first.y, first.z};
  double high[3] = {first.x, first.y, first.z};
  double reach[3] = {0.0, 0.0, 0.0};
  for (std::size_t i = s0 + 1; i <= lastPoint; ++i) {
    const Vec3d p = points(i);
    const double v[3] = {p.x, p.y, p.z};
    for (int a = 0; a < 3; ++a) {
      low[a] = std::min(low[a], v[a]);
      high[a] = std::max(high[a], v[a]);
    }
  }
  if (m >= 3) {
    const std::size_t from = s0 == 0 ? 0 : s0 - 1;
    const std::size_t to = std::min(s1 + 1, m - 1);
    Vec3d previous = points(from);
    for (std::size_t i = from + 1; i <= to; ++i) {
      const Vec3d p = points(i);
      reach[0] = std::max(reach[0], std::fabs(p.x - previous.x));
      reach[1] = std::max(reach[1], std::fabs(p.y - previous.y));
      reach[2] = std::max(reach[2], std::fabs(p.z - previous.z));
      previous = p;
    }
  }
  double largest = 0.0;
  for (int a = 0; a < 3; ++a) {
    low[a] -= reach[a] * 1.001;
    high[a] += reach[a] * 1.001;
    largest = std::max({largest, std::fabs(low[a]), std::fabs(high[a])});
  }
  const double pad = largest * 1e-12 + 1e-300;
  SegmentBox box;
  box.low = {low[0] - pad, low[1] - pad, low[2] - pad};
  box.high = {high[0] + pad, high[1] + pad, high[2] + pad};
  return box;
}

// Whether two closed boxes share a point.
inline bool boxesOverlap(const Vec3d& lowA, const Vec3d& highA, const Vec3d& lowB, const Vec3d& highB) {
  return lowA.x <= highB.x && highA.x >= lowB.x && lowA.y <= highB.y && highA.y >= lowB.y && lowA.z <= highB.z &&
         highA.z >= lowB.z;
}

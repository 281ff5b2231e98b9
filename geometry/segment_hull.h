#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>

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
struct SegmentHull {
  Vec3d low;
  Vec3d high;
};

// `Points` gives P[i] as a Vec3d (see smooth_curve.h); m is the curve's point count, s < m - 1
// (or s == 0 for m == 1).
template <typename Points>
SegmentHull segmentHull(const Points& points, std::size_t m, std::size_t s) {
  SegmentHull hull;
  const Vec3d a = points(s);
  hull.low = a;
  hull.high = a;
  const auto add = [&hull](const Vec3d& p) {
    hull.low = {std::min(hull.low.x, p.x), std::min(hull.low.y, p.y), std::min(hull.low.z, p.z)};
    hull.high = {std::max(hull.high.x, p.x), std::max(hull.high.y, p.y), std::max(hull.high.z, p.z)};
  };
  const auto control = [&points](std::size_t j) {
    const Vec3d prev = points(j);
    const Vec3d mid = points(j + 1);
    const Vec3d next = points(j + 2);
    return Vec3d{(mid.x - (next.x * 0.25 + prev.x * 0.25)) / 0.5, (mid.y - (next.y * 0.25 + prev.y * 0.25)) / 0.5,
                 (mid.z - (next.z * 0.25 + prev.z * 0.25)) / 0.5};
  };
  if (m >= 2) add(points(s + 1));
  if (m >= 3) {
    if (s >= 1) add(control(s - 1));
    if (s + 3 <= m) add(control(s));
  }
  const double largest = std::max({std::fabs(hull.low.x), std::fabs(hull.low.y), std::fabs(hull.low.z),
                                   std::fabs(hull.high.x), std::fabs(hull.high.y), std::fabs(hull.high.z)});
  const double pad = largest * 1e-12 + 1e-300;
  hull.low = {hull.low.x - pad, hull.low.y - pad, hull.low.z - pad};
  hull.high = {hull.high.x + pad, hull.high.y + pad, hull.high.z + pad};
  return hull;
}

// Whether two closed boxes share a point.
inline bool boxesOverlap(const Vec3d& lowA, const Vec3d& highA, const Vec3d& lowB, const Vec3d& highB) {
  return lowA.x <= highB.x && highA.x >= lowB.x && lowA.y <= highB.y && highA.y >= lowB.y && lowA.z <= highB.z &&
         highA.z >= lowB.z;
}

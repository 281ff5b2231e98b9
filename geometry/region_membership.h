#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "curve_store.h"
#include "dissection.h"
#include "vec3.h"
#include "wire_settings.h"

// Whether a region holds part of a curve, decided on the curve that is drawn: the polyline
// through the sampler's samples, the segments between consecutive samples included. Input
// points alone are not enough: a curve can bend into a region between two of them, and a
// chord between two samples can cut a corner of a region that no sample lies in.
//
// The arithmetic is fixed (every sum in the order written, no fused multiply-add), so an
// independent computation in the same order gives the same answers:
//   sphere (centre c, radius r) and segment a-b: with d = b - a,
//     t = dot(c - a, d) / dot(d, d), clamped to [0, 1] (0 when dot(d, d) is 0),
//     e = (a + d * t) - c; touching when dot(e, e) <= r * r;
//   box [low, high] and segment a-b: the segment's parameter interval [0, 1] is cut by each
//     axis's pair of planes, (low - a) / d and (high - a) / d in ascending order; an axis with
//     d == 0 needs low <= a <= high; touching when the interval is not empty.
// dot(u, v) is (u.x * v.x + u.y * v.y) + u.z * v.z. Regions and segments are closed: a curve
// that only touches the surface is inside.

// Whether the closed segment from a to b has a point in the closed region.
bool segmentTouches(const Region& region, const Vec3d& a, const Vec3d& b);
// Whether p lies in the closed region.
bool pointInside(const Region& region, const Vec3d& p);

// Whether the drawn curve of `curve` in `store` touches the region, at n samples per
// segment. A curve without points touches nothing; a one-point curve is its point.
bool curveTouches(const Region& region, const CurveStore& store, std::size_t curve,
                  std::int32_t samplesPerSegment = kSamplesPerSegment);
// The same answers for each of `count` regions at once (touched[i] for *regions[i]), the
// curve's blocks of segments bounded once for all of them.
void curveTouchesEach(const Region* const* regions, std::size_t count, const CurveStore& store, std::size_t curve,
                      std::uint8_t* touched, std::int32_t samplesPerSegment = kSamplesPerSegment);
// Regions sorted into a uniform grid of cells by their bounds, so that the few near a box are
// found without looking at the others. Only valid regions are taken; the list is kept by
// pointer and must outlive the grid.
class RegionGrid {
 public:
  RegionGrid(const Region* const* regions, std::size_t count);
  std::size_t size() const { return regions_.size(); }
  const Region& region(std::size_t i) const { return *regions_[i]; }
  // The index given to the constructor of region i of the grid.
  std::size_t given(std::size_t i) const { return given_[i]; }
  const Vec3d& low(std::size_t i) const { return lows_[i]; }
  const Vec3d& high(std::size_t i) const { return highs_[i]; }
  // The regions listed in the cell of p: [first, last), among them every region whose bounds
  // hold p.
  void listedAt(const Vec3d& p, const std::uint32_t*& first, const std::uint32_t*& last) const;
  // The regions whose bounds meet the closed box (each once, ascending), into `out`.
  void near(const Vec3d& low, const Vec3d& high, std::vector<std::uint32_t>& out) const;

 private:
  std::vector<const Region*> regions_;
  std::vector<std::size_t> given_;
  std::vector<Vec3d> lows_, highs_;
  double origin_[3] = {0.0, 0.0, 0.0};
  double inverse_ = 0.0;
  int dims_[3] = {1, 1, 1};
  std::vector<std::uint32_t> starts_;   // per cell, into regionsOf_
  std::vector<std::uint32_t> regionsOf_;
  void cellsOf(const Vec3d& low, const Vec3d& high, int from[3], int to[3]) const;
};

// One region of the grid that the drawn curve touches (its index in the grid), or grid.size()
// when it touches none: whether it touches any of them, as curveTouches asked of each in turn
// would say, found in one walk along the curve that tests each segment against the regions
// whose bounds reach its box and stops at the first touch. Which one is told, when several are
// touched, is the first the walk meets.
std::size_t curveTouchesAny(const RegionGrid& grid, const CurveStore& store, std::size_t curve,
                            std::int32_t samplesPerSegment = kSamplesPerSegment);
// The same for a polyline.
bool polylineTouches(const Region& region, const Polyline& polyline,
                     std::int32_t samplesPerSegment = kSamplesPerSegment);

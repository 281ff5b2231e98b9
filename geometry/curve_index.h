#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "curve_store.h"
#include "vec3.h"

// A uniform grid over a store's curves, for finding the curves near a region without
// looking at the others: each cell lists, once and in ascending order, every curve whose
// smooth curve may pass through it (a segment's box from segment_hull.h, so no curve that
// reaches a cell is ever left out of it).
//
// The cell edge is four times the curves' mean input segment length (estimated from up to
// 4096 curves), widened until the grid has at most one cell per 8 input points and at most
// 2^21 cells, and widened again until the lists take at most 4 bytes per input point with the
// cell offsets. A store without points, or whose bounds are not finite, gets one cell that
// lists every curve.
//
// Memory: 4 bytes per list entry and 8 per cell; on tractograms of 0.5 mm steps about one
// entry per 2.5 input points, so about 1.7 bytes per point (see the README's figures).
// Building takes two passes over the points on up to `threads` threads, and for each thread
// 8 bytes per cell while it runs.
class CurveIndex {
 public:
  CurveIndex() = default;
  // Indexes every curve of the store; 0 threads means every usable core. A store of 2^32
  // curves or more is refused with std::length_error.
  static CurveIndex build(const CurveStore& store, unsigned threads = 0);

  std::size_t curveCount() const { return curveCount_; }
  // Sets, in `marks` (one bit per curve, at least curveCount() bits, bit c % 64 of word
  // c / 64), the bit of every curve listed in a cell that the closed box [low, high] reaches:
  // every curve that has a point in the box, and others near it. Returns the number of list
  // entries read; when the box reaches more entries than there are curves, every curve is
  // marked instead and curveCount() is returned.
  std::uint64_t markNear(const Vec3d& low, const Vec3d& high, std::vector<std::uint64_t>& marks) const;

  // The grid's shape, for tests and benchmarks.
  double cellEdge() const { return cell_; }
  std::uint64_t cellCount() const { return starts_.empty() ? 0 : starts_.size() - 1; }
  std::uint64_t entryCount() const { return curves_.size(); }
  // Memory held: the cell offsets and the lists.
  std::uint64_t heapBytes() const;

 private:
  struct CellRange {
    int from[3];
    int to[3];
  };
  CellRange cellsOf(const Vec3d& low, const Vec3d& high) const;
  std::uint64_t cellIndex(int x, int y, int z) const {
    return (static_cast<std::uint64_t>(z) * static_cast<std::uint64_t>(dims_[1]) + static_cast<std::uint64_t>(y)) *
               static_cast<std::uint64_t>(dims_[0]) +
           static_cast<std::uint64_t>(x);
  }
  template <typename Visit>
  void forEachCellOfCurve(const CurveStore& store, std::size_t curve, Visit&& visit) const;

  std::size_t curveCount_ = 0;
  double origin_[3] = {0.0, 0.0, 0.0};
  double cell_ = 1.0;
  double inverseCell_ = 1.0;
  int dims_[3] = {1, 1, 1};
  std::vector<std::uint64_t> starts_;  // cellCount() + 1 offsets into curves_
  std::vector<std::uint32_t> curves_;  // each cell's curves, ascending
};

#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "curve_store.h"
#include "vec3.h"

// A uniform grid over a store's curves, for finding the curves near a region before any of
// them is tested exactly: each curve lists the cells its smooth curve may pass through. It is
// listed by blocks of 16 consecutive segments, each in the cells of a box that holds its smooth
// curve (its points, widened by the largest extent of a segment touching it, which bounds where
// the sampler's control points lie), so no cell a curve reaches is ever left out of its list.
//
// The lists are kept curve by curve, in curve order: building them is one pass over the points
// that only appends, and a query reads every list once (one bit test per entry, on every
// core) instead of scattering curves into cells, which at millions of curves is cache misses
// all the way.
//
// The cell edge is the length of a block of the curves' mean input segment (estimated from up
// to 4096 curves), widened until the grid has at most one cell per 8 input points and at most
// 2^21 cells, and widened again until the lists take at most 4 bytes per input point with the
// cell offsets. A store without points, or whose bounds are not finite, gets one cell that
// lists every curve.
//
// Memory: 4 bytes per list entry and 4 per curve (see the README's figures for tractograms).
// Building reads the points once on up to `threads` threads; while it runs it holds the lists
// twice.
class CurveIndex {
 public:
  CurveIndex() = default;
  // Indexes every curve of the store; 0 threads means every usable core. A store of 2^32
  // curves or more is refused with std::length_error.
  static CurveIndex build(const CurveStore& store, unsigned threads = 0);

  std::size_t curveCount() const { return curveCount_; }
  // Sets, in `marks` (one bit per curve, at least curveCount() bits, bit c % 64 of word
  // c / 64), the bit of every curve that lists a cell the closed box [low, high] reaches:
  // every curve that has a point in the box, and others near it. Returns the number of list
  // entries there are to read; when the box reaches half the grid or more, every curve is
  // marked without reading them.
  std::uint64_t markNear(const Vec3d& low, const Vec3d& high, std::vector<std::uint64_t>& marks) const;
  // The same for many boxes at once, in one read of the lists: the bit of every curve that
  // lists a cell some box reaches (and of every curve once the boxes reach as many cells as
  // the grid has), which holds every curve that has a point in some box.
  void markNearAny(const std::vector<Vec3d>& lows, const std::vector<Vec3d>& highs, std::vector<std::uint64_t>& marks) const;
  // Whether the box reaches half the grid or more: markNear() then marks every curve.
  bool reachesMostOfGrid(const Vec3d& low, const Vec3d& high) const;

  // The same question for many boxes at once, in one read of the lists instead of one per
  // box: calls visit(part, curve, boxes) for every curve that markNear() would mark for some
  // box, with those boxes (ascending, each once), on the index's threads, the curves of one
  // part ascending (a part's curves all come before the next part's). Boxes are taken in batches whose cells add up to a few
  // million, one read of the lists per batch; a box that reaches most of the grid is left out
  // (ask markNear() for it). With `only` (one bit per curve, as markNear's marks), the curves
  // whose bit is clear are skipped without reading their lists.
  using NearVisit =
      std::function<void(std::size_t part, std::size_t curve, const std::vector<std::uint32_t>& boxes)>;
  void forEachNear(const std::vector<Vec3d>& lows, const std::vector<Vec3d>& highs, const NearVisit& visit,
                   const std::vector<std::uint64_t>* only = nullptr) const;
  // The number of parts forEachNear() passes to its visit.
  std::size_t partCount() const { return parts_; }

  // The grid's shape, for tests and benchmarks.
  double cellEdge() const { return cell_; }
  std::uint64_t cellCount() const {
    return static_cast<std::uint64_t>(dims_[0]) * static_cast<std::uint64_t>(dims_[1]) * static_cast<std::uint64_t>(dims_[2]);
  }
  std::uint64_t entryCount() const { return cells_.size(); }
  // Memory held: the cell offsets and the lists.
  std::uint64_t heapBytes() const;

 private:
  struct CellRange {
    int from[3];
    int to[3];
  };
  CellRange cellsOf(const Vec3d& low, const Vec3d& high) const;
  static std::uint64_t cellsIn(const CellRange& r);
  // Marks every curve (as a box reaching most of the grid does).
  void markEvery(std::vector<std::uint64_t>& marks) const;
  // Sets the bits of the range's cells.
  void setCells(const CellRange& r, std::vector<std::uint64_t>& bits) const;
  // Marks every curve that lists a cell whose bit is set in `cells`.
  void markListing(const std::vector<std::uint64_t>& cells, std::vector<std::uint64_t>& marks) const;
  std::uint64_t cellIndex(int x, int y, int z) const {
    return (static_cast<std::uint64_t>(z) * static_cast<std::uint64_t>(dims_[1]) + static_cast<std::uint64_t>(y)) *
               static_cast<std::uint64_t>(dims_[0]) +
           static_cast<std::uint64_t>(x);
  }
  // Calls visit(cells) for the cells of each block of the curve (not twice in a row the same).
  template <typename Visit>
  void forEachCellOfCurve(const CurveStore& store, std::size_t curve, Visit&& visit) const;
  // Calls run(part, from, to) for each of parts_ parts of the curves [from, to), whole 64-curve
  // words each (the last takes the rest), on threads_ threads.
  template <typename Run>
  void forEachPart(Run&& run) const;
  // The steps of build: the grid of cells of this edge over the store's box (one cell when
  // not finite); each curve's cells, listed by parts of the curves, with their count; the
  // parts' lists joined into cells_ behind their offsets.
  void placeGrid(bool finite, double edge, const double extent[3], const Box3f& box);
  std::uint64_t listCells(const CurveStore& store, std::vector<std::vector<std::uint32_t>>& cellsOfPart,
                          std::vector<std::uint32_t>& perCurve) const;
  void joinLists(std::vector<std::vector<std::uint32_t>>& cellsOfPart, const std::vector<std::uint32_t>& perCurve);

  std::size_t curveCount_ = 0;
  double origin_[3] = {0.0, 0.0, 0.0};
  double cell_ = 1.0;
  double inverseCell_ = 1.0;
  int dims_[3] = {1, 1, 1};
  std::vector<std::uint32_t> starts_;  // curveCount() + 1 offsets into cells_ (fewer than 2^32 entries)
  std::vector<std::uint32_t> cells_;   // each curve's cells
  std::size_t parts_ = 1;              // the curves in this many parts of whole 64-curve words
  unsigned threads_ = 1;
};

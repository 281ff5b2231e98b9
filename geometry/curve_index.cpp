/*
 * Finds the curves near given boxes through a uniform grid over the store's bounds. build plans a
 * cell edge, lists the cells each curve passes, and repeats with larger cells until the lists fit
 * their memory budget; joinLists then packs them so that cells_[starts_[c]] up to cells_[starts_[c
 * + 1]] belong to curve c. The queries turn boxes into cells and scan the curves' lists in
 * parallel parts. The answer is coarse: a curve is near when it shares a cell with a box, even if
 * it does not touch the box itself.
 */
#include "curve_index.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "segment_box.h"
#include "smooth_curve.h"
#include "thread_runner.h"
#include "uniform_grid.h"

namespace {

constexpr std::uint64_t kMaxCells = std::uint64_t{1} << 21;
constexpr std::uint64_t kPointsPerCell = 8;
constexpr double kBytesPerPoint = 4.0;
constexpr std::uint32_t kNoCurve = std::numeric_limits<std::uint32_t>::max();

// Mean distance between consecutive input points over up to 4096 curves spread over the store.
double meanSegmentLength(const CurveStore& store) {
  const std::size_t curves = store.curveCount();
  // Strides through the store instead of reading its start alone: 1,000,000 curves give a step of
  // 244.
  const std::size_t step = std::max<std::size_t>(1, curves / 4096);
  double length = 0.0;
  std::uint64_t segments = 0;
  for (std::size_t c = 0; c < curves; c += step) {
    if (!store.curveAvailable(c)) continue;
    const std::uint32_t m = store.pointCount(c);
    for (std::uint32_t i = 1; i < m; ++i) {
      const Vec3d a = store.point(c, i - 1);
      const Vec3d b = store.point(c, i);
      const double d = std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y) + (b.z - a.z) * (b.z - a.z));
      // A point that is not finite would turn the whole mean into NaN or infinity, so its segments
      // are left out.
      if (std::isfinite(d)) {
        length += d;
        ++segments;
      }
    }
  }
  return segments > 0 ? length / static_cast<double>(segments) : 0.0;
}

}  // namespace

CurveIndex::CellRange CurveIndex::cellsOf(const Vec3d& low, const Vec3d& high) const {
  CellRange range;
  const double lows[3] = {low.x, low.y, low.z};
  const double highs[3] = {high.x, high.y, high.z};
  for (int a = 0; a < 3; ++a) {
    range.from[a] = clampedCell(lows[a], origin_[a], inverseCell_, dims_[a]);
    range.to[a] = clampedCell(highs[a], origin_[a], inverseCell_, dims_[a]);
    // Both ends are inclusive. Keeping `to` at or above `from` means each range holds at least one
    // cell, so the products in cellsIn stay positive even for a box given upside down.
    if (range.to[a] < range.from[a]) range.to[a] = range.from[a];
  }
  return range;
}

namespace {

// Consecutive segments of a curve listed as one: the cells of their common box.
constexpr std::size_t kSegmentsPerBlock = 16;

}  // namespace

template <typename Visit>
void CurveIndex::forEachCellOfCurve(const CurveStore& store, std::size_t curve, Visit&& visit) const {
  // Such a curve gets an empty list, as does one without points, so the list scans never report
  // it.
  if (!store.curveAvailable(curve)) return;
  const std::size_t m = store.pointCount(curve);
  if (m == 0) return;
  const std::uint64_t first = store.firstTriplet(curve);
  store.withPoints([&](auto triplets) {
    using Scalar = typename decltype(triplets)::value_type;
    const TripletPoints<Scalar> points{triplets + 3 * first};
    // A lone point counts as one segment, so that it still gets a box and a cell.
    const std::size_t segments = m == 1 ? 1 : m - 1;
    // Real cells start at 0, so -1 matches no first block.
    CellRange previous{{-1, -1, -1}, {-1, -1, -1}};
    for (std::size_t s0 = 0; s0 < segments; s0 += kSegmentsPerBlock) {
      // 40 points make 39 segments, in blocks 0-16, 16-32 and 32-39, the end excluded.
      const std::size_t s1 = std::min(segments, s0 + kSegmentsPerBlock);
      const SegmentBox box = blockBox(points, m, s0, s1);
      const CellRange r = cellsOf(box.low, box.high);
      // Neighbouring blocks often share their cells; those are listed once anyway.
      if (std::equal(r.from, r.from + 3, previous.from) && std::equal(r.to, r.to + 3, previous.to)) continue;
      previous = r;
      visit(r);
    }
  });
}

namespace {

// The grid's cell edge before the lists are counted: about as long as a block of segments, at
// most maxCells cells (a flat set has one layer of them). A store without points or with
// bounds that are not finite gets no grid: one cell that lists every curve.
struct GridPlan {
  bool finite = false;
  double extent[3] = {0.0, 0.0, 0.0};
  double edge = 0.0;
};

GridPlan planGrid(const CurveStore& store, double maxCells) {
  GridPlan plan;
  const Box3f& box = store.bounds();
  plan.finite = !box.empty();
  for (int a = 0; a < 3 && plan.finite; ++a) {
    plan.finite = std::isfinite(box.min[a]) && std::isfinite(box.max[a]);
    plan.extent[a] = plan.finite ? static_cast<double>(box.max[a]) - static_cast<double>(box.min[a]) : 0.0;
  }
  // A mean segment of 0.5 gives an edge of 8.
  plan.edge = plan.finite ? static_cast<double>(kSegmentsPerBlock) * meanSegmentLength(store) : 0.0;
  if (!plan.finite) return plan;
  const double* extent = plan.extent;
  const double largest = std::max({extent[0], extent[1], extent[2]});
  // With all points in one place there is nothing to divide. The edge may then be 0, and 0 / 0
  // below gives NaN, which compares false and ends the loop.
  if (!(largest > 0.0)) plan.finite = false;
  // Keeps the edge above zero when the mean length is 0 or tiny, so the divisions below stay
  // bounded at about a million cells an axis.
  plan.edge = std::max(plan.edge, largest / 1e6);
  // Extents of 100, 50 and 0 with an edge of 10 give 11 * 6 * 1 = 66 cells. The product is a
  // double because it could overflow an integer before the edge has grown.
  const auto cellsFor = [extent](double e) {
    double product = 1.0;
    for (int a = 0; a < 3; ++a) product *= std::floor(extent[a] / e) + 1.0;
    return product;
  };
  while (cellsFor(plan.edge) > maxCells) plan.edge *= 1.25;
  return plan;
}

}  // namespace

CurveIndex CurveIndex::build(const CurveStore& store, unsigned threads) {
  if (store.curveCount() >= kNoCurve) throw std::length_error("too many curves for the curve index");
  CurveIndex index;
  index.curveCount_ = store.curveCount();
  const double points = static_cast<double>(std::max<std::uint64_t>(1, store.pointCount()));
  // One cell for every 8 points, between 1 and 2^21: 8000 points allow 1000 cells.
  const double maxCells =
      std::max(1.0, std::min(static_cast<double>(kMaxCells), std::floor(points / static_cast<double>(kPointsPerCell))));
  GridPlan plan = planGrid(store, maxCells);

  index.threads_ = threads == 0 ? usableCores() : threads;
  // Parts of whole 64-curve words, so a query's parts never share a word of its marks.
  index.parts_ = std::max<std::size_t>(1, std::min<std::size_t>(4 * index.threads_, store.curveCount() / 4096 + 1));
  for (;;) {
    index.placeGrid(plan.finite, plan.edge, plan.extent, store.bounds());
    std::vector<std::vector<std::uint32_t>> cellsOfPart;
    std::vector<std::uint32_t> perCurve;
    const std::uint64_t entries = index.listCells(store, cellsOfPart, perCurve);
    // Four bytes an entry and four a curve's start, held against four bytes a point: 1,000,000
    // points in 10,000 curves leave room for 989,999 entries.
    const double bytes = static_cast<double>(entries) * 4.0 + static_cast<double>(index.curveCount_ + 1) * 4.0;
    // The single cell of a set without a grid cannot grow, so it is taken as it is. The entry
    // limit is there because starts_ holds 32-bit offsets, and the limit on the edge ends the loop
    // when no size meets the budget.
    if (plan.finite && (bytes > kBytesPerPoint * points || entries >= kNoCurve) && plan.edge < 1e300) {
      plan.edge *= 1.5;  // larger cells: fewer of them per curve
      continue;
    }
    index.joinLists(cellsOfPart, perCurve);
    return index;
  }
}

void CurveIndex::placeGrid(bool finite, double edge, const double extent[3], const Box3f& box) {
  if (finite) {
    cell_ = edge;
    inverseCell_ = 1.0 / edge;
    for (int a = 0; a < 3; ++a) {
      origin_[a] = static_cast<double>(box.min[a]);
      // The same floor + 1 as in planGrid, so the grid has no more cells than were planned; the
      // cap applies before the cast to int.
      dims_[a] = static_cast<int>(std::min(1e6, std::floor(extent[a] / edge) + 1.0));
    }
  } else {
    cell_ = 1.0;
    inverseCell_ = 0.0;  // every coordinate lands in cell 0
    dims_[0] = dims_[1] = dims_[2] = 1;
  }
}

// Runs `run(part, from, to)` over the curves on several threads, so `run` may write only what
// belongs to its own part or curves.
template <typename Run>
void CurveIndex::forEachPart(Run&& run) const {
  RunOptions options;
  options.threads = threads_;
  runParts(
      parts_,
      [&](std::size_t part) {
        // Both bounds round down to a multiple of 64 by the same formula, so parts meet without
        // gap or overlap, and the last one takes the rest. 10,000 curves in 3 parts give 0-3328,
        // 3328-6656 and 6656-10,000.
        const std::size_t from = ((curveCount_ * part / parts_) / 64) * 64;
        const std::size_t to = part + 1 == parts_ ? curveCount_ : ((curveCount_ * (part + 1) / parts_) / 64) * 64;
        run(part, from, to);
      },
      options);
}

std::uint64_t CurveIndex::listCells(const CurveStore& store, std::vector<std::vector<std::uint32_t>>& cellsOfPart,
                                    std::vector<std::uint32_t>& perCurve) const {
  // One pass over the points: each curve's cells, appended in curve order (a cell that the
  // curve reached among its last few is not listed again).
  const std::size_t curves = curveCount_;
  const std::size_t parts = parts_;
  cellsOfPart.assign(parts, {});
  perCurve.assign(curves, 0);
  forEachPart([&](std::size_t part, std::size_t from, std::size_t to) {
    // Filled here and moved in at the end: the parts' vectors lie side by side, and
    // appending to them in place would write one cache line from every thread.
    std::vector<std::uint32_t> out;
    for (std::size_t c = from; c < to; ++c) {
      const std::size_t before = out.size();
      // A ring of the last 8 cells, filled with a number no cell has, since cells stop at 2^21. A
      // curve that comes back to a cell later may list it twice: this costs an entry but changes
      // no answer, as the queries stop at the first hit or drop duplicates.
      std::uint32_t recent[8] = {kNoCurve, kNoCurve, kNoCurve, kNoCurve, kNoCurve, kNoCurve, kNoCurve, kNoCurve};
      std::size_t next = 0;
      forEachCellOfCurve(store, c, [&](const CellRange& r) {
        for (int z = r.from[2]; z <= r.to[2]; ++z) {
          for (int y = r.from[1]; y <= r.to[1]; ++y) {
            for (int x = r.from[0]; x <= r.to[0]; ++x) {
              const auto cell = static_cast<std::uint32_t>(cellIndex(x, y, z));
              if (std::find(std::begin(recent), std::end(recent), cell) != std::end(recent)) continue;
              recent[next++ % 8] = cell;
              out.push_back(cell);
            }
          }
        }
      });
      // Each curve has its own slot and belongs to one part, so this needs no lock.
      perCurve[c] = static_cast<std::uint32_t>(out.size() - before);
    }
    cellsOfPart[part] = std::move(out);
  });
  std::uint64_t entries = 0;
  for (const auto& part : cellsOfPart) entries += part.size();
  return entries;
}

void CurveIndex::joinLists(std::vector<std::vector<std::uint32_t>>& cellsOfPart, const std::vector<std::uint32_t>& perCurve) {
  const std::size_t curves = curveCount_;
  starts_.assign(curves + 1, 0);
  std::uint64_t running = 0;
  for (std::size_t c = 0; c < curves; ++c) {
    // Counts of 2, 0 and 3 give starts 0, 2, 2, 5; equal neighbours mean an empty list.
    starts_[c] = static_cast<std::uint32_t>(running);
    running += perCurve[c];
  }
  starts_[curves] = static_cast<std::uint32_t>(running);
  cells_.resize(running);
  // Parts hold ascending curves and list them in order, so laying the parts end to end gives the
  // order starts_ expects, and each can be copied on its own.
  std::vector<std::uint64_t> partStart(cellsOfPart.size() + 1, 0);
  for (std::size_t part = 0; part < cellsOfPart.size(); ++part)
    partStart[part + 1] = partStart[part] + cellsOfPart[part].size();
  RunOptions options;
  options.threads = threads_;
  runParts(
      cellsOfPart.size(),
      [&](std::size_t part) {
        std::copy(cellsOfPart[part].begin(), cellsOfPart[part].end(),
                  cells_.begin() + static_cast<std::ptrdiff_t>(partStart[part]));
        // Swapping with an empty vector frees the memory at once, where clear() would keep it, so
        // the lists are not held twice for longer than needed.
        std::vector<std::uint32_t>().swap(cellsOfPart[part]);
      },
      options);
}

std::uint64_t CurveIndex::cellsIn(const CellRange& r) {
  std::uint64_t reached = 1;
  // The ends are inclusive: from 2 to 4 is 3 cells.
  for (int a = 0; a < 3; ++a) reached *= static_cast<std::uint64_t>(r.to[a] - r.from[a] + 1);
  return reached;
}

// The test by which markNear marks every curve and forEachNear passes over a box. Exactly half
// does not count as most, and in a grid of one cell every box does.
bool CurveIndex::reachesMostOfGrid(const Vec3d& low, const Vec3d& high) const {
  return cellsIn(cellsOf(low, high)) * 2 > cellCount();
}

// Overwrites the words instead of adding to them, and includes curves whose lists are empty. With
// 70 curves, word 1 becomes 63, so no bit stands past the last curve.
void CurveIndex::markEvery(std::vector<std::uint64_t>& marks) const {
  const std::size_t words = (curveCount_ + 63) / 64;
  std::fill(marks.begin(), marks.begin() + static_cast<std::ptrdiff_t>(words), ~std::uint64_t{0});
  if (curveCount_ % 64 != 0) marks[words - 1] = (std::uint64_t{1} << (curveCount_ % 64)) - 1;
}

void CurveIndex::setCells(const CellRange& r, std::vector<std::uint64_t>& bits) const {
  for (int z = r.from[2]; z <= r.to[2]; ++z) {
    for (int y = r.from[1]; y <= r.to[1]; ++y) {
      for (int x = r.from[0]; x <= r.to[0]; ++x) {
        const std::uint64_t cell = cellIndex(x, y, z);
        // Cell 70 is bit 6 of word 1. Bits are only added, so calling this for several boxes gives
        // their union.
        bits[cell >> 6] |= std::uint64_t{1} << (cell & 63);
      }
    }
  }
}

// Adds to `marks` and clears nothing, so marks from earlier queries stay.
void CurveIndex::markListing(const std::vector<std::uint64_t>& cells, std::vector<std::uint64_t>& marks) const {
  // Every curve's cells against the boxes', on whole words of marks per part.
  forEachPart([&](std::size_t, std::size_t from, std::size_t to) {
    for (std::size_t c = from; c < to; ++c) {
      for (std::uint32_t e = starts_[c]; e < starts_[c + 1]; ++e) {
        const std::uint32_t cell = cells_[e];
        if ((cells[cell >> 6] >> (cell & 63)) & 1) {
          marks[c >> 6] |= std::uint64_t{1} << (c & 63);
          // One shared cell is enough, so the rest of the list need not be read.
          break;
        }
      }
    }
  });
}

// `marks` must already have a word for every 64 curves, begun or full. The return value is the
// number of entries in the index, also when the lists were not read, and 0 for an empty index.
std::uint64_t CurveIndex::markNear(const Vec3d& low, const Vec3d& high, std::vector<std::uint64_t>& marks) const {
  if (curveCount_ == 0 || starts_.empty()) return 0;
  const CellRange r = cellsOf(low, high);
  const std::uint64_t cells = cellCount();
  if (cellsIn(r) * 2 > cells) {
    // Most of the grid: every curve is near.
    markEvery(marks);
    return cells_.size();
  }
  std::vector<std::uint64_t> inBox((cells + 63) / 64, 0);
  setCells(r, inBox);
  markListing(inBox, marks);
  return cells_.size();
}

void CurveIndex::markNearAny(const std::vector<Vec3d>& lows, const std::vector<Vec3d>& highs,
                             std::vector<std::uint64_t>& marks) const {
  if (curveCount_ == 0 || starts_.empty()) return;
  const std::uint64_t cells = cellCount();
  std::vector<CellRange> ranges;
  std::uint64_t listed = 0;
  // Stops at the first box that takes the sum past the grid's size. Overlaps count twice: in 1000
  // cells, three boxes of 400 reach 1200 and mark every curve, even if they lie on each other.
  for (std::size_t b = 0; b < lows.size() && listed <= cells; ++b) {
    ranges.push_back(cellsOf(lows[b], highs[b]));
    listed += cellsIn(ranges.back());
  }
  if (listed > cells) {
    // Marking every cell box by box would take longer than reading every list.
    markEvery(marks);
    return;
  }
  std::vector<std::uint64_t> inBoxes((cells + 63) / 64, 0);
  for (const CellRange& r : ranges) setCells(r, inBoxes);
  markListing(inBoxes, marks);
}

// Calls `visit` from several threads with the part, the curve and the ascending indices of its
// boxes. The list is reused for the next curve, so it holds only during the call. Boxes go in
// batches, and a curve near boxes of two batches is visited once for each.
void CurveIndex::forEachNear(const std::vector<Vec3d>& lows, const std::vector<Vec3d>& highs, const NearVisit& visit,
                             const std::vector<std::uint64_t>* only) const {
  if (curveCount_ == 0 || starts_.empty()) return;
  constexpr std::uint64_t kCellsPerBatch = std::uint64_t{1} << 22;
  const std::uint64_t cells = cellCount();
  std::size_t next = 0;
  while (next < lows.size()) {
    // The batch's boxes listed by cell: boxesOf[cellStart[cell] .. cellStart[cell + 1]).
    std::vector<std::uint32_t> batch;
    std::vector<CellRange> ranges;
    std::uint64_t listed = 0;
    for (; next < lows.size(); ++next) {
      const CellRange r = cellsOf(lows[next], highs[next]);
      const std::uint64_t reached = cellsIn(r);
      // Left out without a call to `visit`; a caller finds such boxes with reachesMostOfGrid.
      if (reached * 2 > cells) continue;
      // `next` is not advanced here, so this box opens the next batch. The first box of a batch is
      // taken whatever its size, which keeps the outer loop moving.
      if (!batch.empty() && listed + reached > kCellsPerBatch) break;
      batch.push_back(static_cast<std::uint32_t>(next));
      ranges.push_back(r);
      listed += reached;
    }
    // Happens only when every box left was passed over, so nothing remains to do.
    if (batch.empty()) return;
    std::vector<std::uint32_t> cellStart(cells + 1, 0);
    const auto forEachCell = [this](const CellRange& r, auto&& f) {
      for (int z = r.from[2]; z <= r.to[2]; ++z)
        for (int y = r.from[1]; y <= r.to[1]; ++y)
          for (int x = r.from[0]; x <= r.to[0]; ++x) f(cellIndex(x, y, z));
    };
    // Counting sort: counts go one place up, so the running sum turns them into starts. Boxes over
    // cells {0, 1} and {1} count as 0, 1, 2 and become 0, 1, 3.
    for (const CellRange& r : ranges) forEachCell(r, [&](std::uint64_t cell) { ++cellStart[cell + 1]; });
    for (std::uint64_t c = 0; c < cells; ++c) cellStart[c + 1] += cellStart[c];
    std::vector<std::uint32_t> boxesOf(listed);
    // A moving write position for each cell; cellStart itself must stay as it is for the lookups
    // below.
    std::vector<std::uint32_t> fill(cellStart.begin(), cellStart.end() - 1);
    for (std::size_t b = 0; b < batch.size(); ++b)
      forEachCell(ranges[b], [&](std::uint64_t cell) { boxesOf[fill[cell]++] = batch[b]; });
    std::vector<std::uint32_t>().swap(fill);

    forEachPart([&](std::size_t part, std::size_t from, std::size_t to) {
      std::vector<std::uint32_t> near;
      for (std::size_t c = from; c < to; ++c) {
        if (only != nullptr) {
          // Straight to the next curve asked for: past a word's clear bits at once.
          const std::uint64_t ahead = (*only)[c >> 6] >> (c & 63);
          if (ahead == 0) {
            // Goes to the word's last curve, and the loop's ++c then enters the next word: from 70
            // to 127, then 128.
            c |= 63;
            continue;
          }
          c += static_cast<std::size_t>(__builtin_ctzll(ahead));
          // The last part can end inside a word, and `only` may have bits set past the last curve,
          // as groupBits gives for an inactive choice.
          if (c >= to) break;
        }
        near.clear();
        for (std::uint32_t e = starts_[c]; e < starts_[c + 1]; ++e) {
          const std::uint32_t cell = cells_[e];
          near.insert(near.end(), boxesOf.begin() + cellStart[cell], boxesOf.begin() + cellStart[cell + 1]);
        }
        // A box that shares several cells with the curve was added once for each; sorting puts the
        // copies together so that unique can drop them.
        std::sort(near.begin(), near.end());
        near.erase(std::unique(near.begin(), near.end()), near.end());
        if (!near.empty()) visit(part, c, near);
      }
    });
  }
}

std::uint64_t CurveIndex::heapBytes() const {
  // Counts capacity, not size, since that is what the vectors hold on the heap.
  return starts_.capacity() * sizeof(std::uint32_t) + cells_.capacity() * sizeof(std::uint32_t);
}

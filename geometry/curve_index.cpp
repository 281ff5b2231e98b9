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

namespace {

constexpr std::uint64_t kMaxCells = std::uint64_t{1} << 21;
constexpr std::uint64_t kPointsPerCell = 8;
constexpr double kBytesPerPoint = 4.0;
constexpr std::uint32_t kNoCurve = std::numeric_limits<std::uint32_t>::max();

// Mean distance between consecutive input points over up to 4096 curves spread over the store.
double meanSegmentLength(const CurveStore& store) {
  const std::size_t curves = store.curveCount();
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
    // Monotone in the coordinate, so a point of the box always lands in the range; NaN
    // goes to cell 0 and anything beyond the grid to its last cell.
    const auto cellOf = [&](double v) {
      double f = std::floor((v - origin_[a]) * inverseCell_);
      if (!(f >= 0.0)) f = 0.0;
      const double last = static_cast<double>(dims_[a] - 1);
      if (f > last) f = last;
      return static_cast<int>(f);
    };
    range.from[a] = cellOf(lows[a]);
    range.to[a] = cellOf(highs[a]);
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
  if (!store.curveAvailable(curve)) return;
  const std::size_t m = store.pointCount(curve);
  if (m == 0) return;
  const std::uint64_t first = store.firstTriplet(curve);
  store.withPoints([&](auto triplets) {
    using Scalar = typename decltype(triplets)::value_type;
    const TripletPoints<Scalar> points{triplets + 3 * first};
    const std::size_t segments = m == 1 ? 1 : m - 1;
    CellRange previous{{-1, -1, -1}, {-1, -1, -1}};
    for (std::size_t s0 = 0; s0 < segments; s0 += kSegmentsPerBlock) {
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

CurveIndex CurveIndex::build(const CurveStore& store, unsigned threads) {
  if (store.curveCount() >= kNoCurve) throw std::length_error("too many curves for the curve index");
  CurveIndex index;
  index.curveCount_ = store.curveCount();
  const Box3f& box = store.bounds();
  const double points = static_cast<double>(std::max<std::uint64_t>(1, store.pointCount()));
  const double maxCells =
      std::max(1.0, std::min(static_cast<double>(kMaxCells), std::floor(points / static_cast<double>(kPointsPerCell))));

  bool finiteBox = !box.empty();
  double extent[3] = {0.0, 0.0, 0.0};
  for (int a = 0; a < 3 && finiteBox; ++a) {
    finiteBox = std::isfinite(box.min[a]) && std::isfinite(box.max[a]);
    extent[a] = finiteBox ? static_cast<double>(box.max[a]) - static_cast<double>(box.min[a]) : 0.0;
  }
  // A cell about as long as a block of segments.
  double edge = finiteBox ? static_cast<double>(kSegmentsPerBlock) * meanSegmentLength(store) : 0.0;
  if (finiteBox) {
    const double largest = std::max({extent[0], extent[1], extent[2]});
    if (!(largest > 0.0)) finiteBox = false;
    edge = std::max(edge, largest / 1e6);
    // Never more cells than allowed (a flat set has one layer of cells).
    const auto cellsFor = [&extent](double e) {
      double product = 1.0;
      for (const double x : extent) product *= std::floor(x / e) + 1.0;
      return product;
    };
    while (cellsFor(edge) > maxCells) edge *= 1.25;
  }

  const unsigned usable = threads == 0 ? usableCores() : threads;
  // Parts of whole 64-curve words, so a query's parts never share a word of its marks.
  const std::size_t parts = std::max<std::size_t>(1, std::min<std::size_t>(4 * usable, store.curveCount() / 4096 + 1));
  RunOptions options;
  options.threads = usable;

  for (;;) {
    if (finiteBox) {
      index.cell_ = edge;
      index.inverseCell_ = 1.0 / edge;
      for (int a = 0; a < 3; ++a) {
        index.origin_[a] = static_cast<double>(box.min[a]);
        index.dims_[a] = static_cast<int>(std::min(1e6, std::floor(extent[a] / edge) + 1.0));
      }
    } else {
      index.cell_ = 1.0;
      index.inverseCell_ = 0.0;  // every coordinate lands in cell 0
      index.dims_[0] = index.dims_[1] = index.dims_[2] = 1;
    }

    // One pass over the points: each curve's cells, appended in curve order (a cell that the
    // curve reached among its last few is not listed again).
    const std::size_t curves = store.curveCount();
    std::vector<std::vector<std::uint32_t>> cellsOfPart(parts);
    std::vector<std::uint32_t> perCurve(curves, 0);
    runParts(
        parts,
        [&](std::size_t part) {
          const std::size_t from = ((curves * part / parts) / 64) * 64;
          const std::size_t to = part + 1 == parts ? curves : ((curves * (part + 1) / parts) / 64) * 64;
          // Filled here and moved in at the end: the parts' vectors lie side by side, and
          // appending to them in place would write one cache line from every thread.
          std::vector<std::uint32_t> out;
          for (std::size_t c = from; c < to; ++c) {
            const std::size_t before = out.size();
            std::uint32_t recent[8] = {kNoCurve, kNoCurve, kNoCurve, kNoCurve, kNoCurve, kNoCurve, kNoCurve, kNoCurve};
            std::size_t next = 0;
            index.forEachCellOfCurve(store, c, [&](const CellRange& r) {
              for (int z = r.from[2]; z <= r.to[2]; ++z) {
                for (int y = r.from[1]; y <= r.to[1]; ++y) {
                  for (int x = r.from[0]; x <= r.to[0]; ++x) {
                    const auto cell = static_cast<std::uint32_t>(index.cellIndex(x, y, z));
                    if (std::find(std::begin(recent), std::end(recent), cell) != std::end(recent)) continue;
                    recent[next++ % 8] = cell;
                    out.push_back(cell);
                  }
                }
              }
            });
            perCurve[c] = static_cast<std::uint32_t>(out.size() - before);
          }
          cellsOfPart[part] = std::move(out);
        },
        options);

    std::uint64_t entries = 0;
    for (const auto& part : cellsOfPart) entries += part.size();
    const double bytes = static_cast<double>(entries) * 4.0 + static_cast<double>(curves + 1) * 4.0;
    if (finiteBox && (bytes > kBytesPerPoint * points || entries >= kNoCurve) && edge < 1e300) {
      edge *= 1.5;  // larger cells: fewer of them per curve
      continue;
    }

    index.starts_.assign(curves + 1, 0);
    std::uint64_t running = 0;
    for (std::size_t c = 0; c < curves; ++c) {
      index.starts_[c] = static_cast<std::uint32_t>(running);
      running += perCurve[c];
    }
    index.starts_[curves] = static_cast<std::uint32_t>(running);
    index.cells_.resize(running);
    std::vector<std::uint64_t> partStart(parts + 1, 0);
    for (std::size_t part = 0; part < parts; ++part) partStart[part + 1] = partStart[part] + cellsOfPart[part].size();
    runParts(
        parts,
        [&](std::size_t part) {
          std::copy(cellsOfPart[part].begin(), cellsOfPart[part].end(),
                    index.cells_.begin() + static_cast<std::ptrdiff_t>(partStart[part]));
          std::vector<std::uint32_t>().swap(cellsOfPart[part]);
        },
        options);
    index.parts_ = parts;
    index.threads_ = usable;
    return index;
  }
}

std::uint64_t CurveIndex::markNear(const Vec3d& low, const Vec3d& high, std::vector<std::uint64_t>& marks) const {
  if (curveCount_ == 0 || starts_.empty()) return 0;
  const CellRange r = cellsOf(low, high);
  const std::uint64_t cells = cellCount();
  std::uint64_t reached = 1;
  for (int a = 0; a < 3; ++a) reached *= static_cast<std::uint64_t>(r.to[a] - r.from[a] + 1);
  if (reached * 2 > cells) {
    // Most of the grid: every curve is near.
    const std::size_t words = (curveCount_ + 63) / 64;
    std::fill(marks.begin(), marks.begin() + static_cast<std::ptrdiff_t>(words), ~std::uint64_t{0});
    if (curveCount_ % 64 != 0) marks[words - 1] = (std::uint64_t{1} << (curveCount_ % 64)) - 1;
    return cells_.size();
  }
  std::vector<std::uint64_t> inBox((cells + 63) / 64, 0);
  for (int z = r.from[2]; z <= r.to[2]; ++z) {
    for (int y = r.from[1]; y <= r.to[1]; ++y) {
      for (int x = r.from[0]; x <= r.to[0]; ++x) {
        const std::uint64_t cell = cellIndex(x, y, z);
        inBox[cell >> 6] |= std::uint64_t{1} << (cell & 63);
      }
    }
  }
  // Every curve's cells against the box's, on whole words of marks per part.
  RunOptions options;
  options.threads = threads_;
  runParts(
      parts_,
      [&](std::size_t part) {
        const std::size_t from = ((curveCount_ * part / parts_) / 64) * 64;
        const std::size_t to = part + 1 == parts_ ? curveCount_ : ((curveCount_ * (part + 1) / parts_) / 64) * 64;
        for (std::size_t c = from; c < to; ++c) {
          for (std::uint32_t e = starts_[c]; e < starts_[c + 1]; ++e) {
            const std::uint32_t cell = cells_[e];
            if ((inBox[cell >> 6] >> (cell & 63)) & 1) {
              marks[c >> 6] |= std::uint64_t{1} << (c & 63);
              break;
            }
          }
        }
      },
      options);
  return cells_.size();
}

std::uint64_t CurveIndex::heapBytes() const {
  return starts_.capacity() * sizeof(std::uint32_t) + cells_.capacity() * sizeof(std::uint32_t);
}

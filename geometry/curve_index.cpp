#include "curve_index.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <type_traits>

#include "segment_hull.h"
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

// Contiguous curve ranges of about equal point counts, one per part.
std::vector<std::size_t> partBounds(const CurveStore& store, std::size_t parts) {
  std::vector<std::size_t> bounds{0};
  const std::uint64_t total = store.pointCount();
  std::uint64_t seen = 0;
  std::size_t next = 1;
  for (std::size_t c = 0; c < store.curveCount() && next < parts; ++c) {
    seen += store.pointCount(c);
    if (seen * parts >= total * next) {
      bounds.push_back(c + 1);
      ++next;
    }
  }
  while (bounds.size() < parts + 1) bounds.push_back(store.curveCount());
  bounds.back() = store.curveCount();
  return bounds;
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

template <typename Visit>
void CurveIndex::forEachCellOfCurve(const CurveStore& store, std::size_t curve, Visit&& visit) const {
  if (!store.curveAvailable(curve)) return;
  const std::size_t m = store.pointCount(curve);
  if (m == 0) return;
  const std::uint64_t first = store.firstTriplet(curve);
  store.withPoints([&](const auto* triplets) {
    using Scalar = std::remove_const_t<std::remove_pointer_t<decltype(triplets)>>;
    const TripletPoints<Scalar> points{triplets + 3 * first};
    const std::size_t segments = m == 1 ? 1 : m - 1;
    CellRange previous{{-1, -1, -1}, {-1, -1, -1}};
    for (std::size_t s = 0; s < segments; ++s) {
      const SegmentHull hull = segmentHull(points, m, s);
      const CellRange r = cellsOf(hull.low, hull.high);
      // Consecutive segments mostly share their cells; those are listed once anyway.
      if (std::equal(r.from, r.from + 3, previous.from) && std::equal(r.to, r.to + 3, previous.to)) continue;
      previous = r;
      for (int z = r.from[2]; z <= r.to[2]; ++z) {
        for (int y = r.from[1]; y <= r.to[1]; ++y) {
          for (int x = r.from[0]; x <= r.to[0]; ++x) visit(cellIndex(x, y, z));
        }
      }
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
  double edge = finiteBox ? 4.0 * meanSegmentLength(store) : 0.0;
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
  const std::size_t parts = std::max<std::size_t>(1, std::min<std::size_t>(usable, store.curveCount() / 256 + 1));
  const std::vector<std::size_t> bounds = partBounds(store, parts);
  RunOptions options;
  options.threads = static_cast<unsigned>(parts);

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
    const std::uint64_t cells = static_cast<std::uint64_t>(index.dims_[0]) * static_cast<std::uint64_t>(index.dims_[1]) *
                                static_cast<std::uint64_t>(index.dims_[2]);

    // Pass 1: how many curves each part lists in each cell.
    std::vector<std::vector<std::uint32_t>> counts(parts);
    std::vector<std::vector<std::uint32_t>> last(parts);
    runParts(
        parts,
        [&](std::size_t part) {
          counts[part].assign(cells, 0);
          last[part].assign(cells, kNoCurve);
          std::uint32_t* count = counts[part].data();
          std::uint32_t* seen = last[part].data();
          for (std::size_t c = bounds[part]; c < bounds[part + 1]; ++c) {
            const auto id = static_cast<std::uint32_t>(c);
            index.forEachCellOfCurve(store, c, [&](std::uint64_t cell) {
              if (seen[cell] == id) return;
              seen[cell] = id;
              ++count[cell];
            });
          }
        },
        options);

    std::uint64_t entries = 0;
    for (const auto& partCounts : counts) {
      for (const std::uint32_t n : partCounts) entries += n;
    }
    const double bytes = static_cast<double>(entries) * 4.0 + static_cast<double>(cells + 1) * 8.0;
    if (finiteBox && cells > 1 && (bytes > kBytesPerPoint * points || entries >= kNoCurve)) {
      edge *= 1.5;  // fewer, larger cells: fewer curves listed twice
      continue;
    }

    // Offsets, and each part's place in every cell (its counts become its write cursors).
    index.starts_.assign(cells + 1, 0);
    std::uint64_t running = 0;
    for (std::uint64_t cell = 0; cell < cells; ++cell) {
      index.starts_[cell] = running;
      for (std::size_t part = 0; part < parts; ++part) {
        const std::uint32_t n = counts[part][cell];
        counts[part][cell] = static_cast<std::uint32_t>(running);
        running += n;
      }
    }
    index.starts_[cells] = running;
    index.curves_.assign(running, 0);

    // Pass 2: the same walk writes the curves, ascending within each cell.
    runParts(
        parts,
        [&](std::size_t part) {
          std::uint32_t* cursor = counts[part].data();
          std::uint32_t* seen = last[part].data();
          std::fill(last[part].begin(), last[part].end(), kNoCurve);
          std::uint32_t* out = index.curves_.data();
          for (std::size_t c = bounds[part]; c < bounds[part + 1]; ++c) {
            const auto id = static_cast<std::uint32_t>(c);
            index.forEachCellOfCurve(store, c, [&](std::uint64_t cell) {
              if (seen[cell] == id) return;
              seen[cell] = id;
              out[cursor[cell]++] = id;
            });
          }
        },
        options);
    return index;
  }
}

std::uint64_t CurveIndex::markNear(const Vec3d& low, const Vec3d& high, std::vector<std::uint64_t>& marks) const {
  if (curveCount_ == 0 || starts_.empty()) return 0;
  const CellRange r = cellsOf(low, high);
  std::uint64_t reached = 0;
  for (int z = r.from[2]; z <= r.to[2]; ++z) {
    for (int y = r.from[1]; y <= r.to[1]; ++y) {
      reached += starts_[cellIndex(r.to[0], y, z) + 1] - starts_[cellIndex(r.from[0], y, z)];
    }
  }
  if (reached > curveCount_) {
    const std::size_t words = (curveCount_ + 63) / 64;
    std::fill(marks.begin(), marks.begin() + static_cast<std::ptrdiff_t>(words), ~std::uint64_t{0});
    if (curveCount_ % 64 != 0) marks[words - 1] = (std::uint64_t{1} << (curveCount_ % 64)) - 1;
    return curveCount_;
  }
  for (int z = r.from[2]; z <= r.to[2]; ++z) {
    for (int y = r.from[1]; y <= r.to[1]; ++y) {
      const std::uint64_t begin = starts_[cellIndex(r.from[0], y, z)];
      const std::uint64_t end = starts_[cellIndex(r.to[0], y, z) + 1];
      for (std::uint64_t e = begin; e < end; ++e) {
        const std::uint32_t c = curves_[e];
        marks[c >> 6] |= std::uint64_t{1} << (c & 63);
      }
    }
  }
  return reached;
}

std::uint64_t CurveIndex::heapBytes() const {
  return starts_.capacity() * sizeof(std::uint64_t) + curves_.capacity() * sizeof(std::uint32_t);
}

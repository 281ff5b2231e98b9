#include "sample_grid.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

#include "float_rounding.h"
#include "smooth_curve.h"
#include "thread_runner.h"

namespace {

constexpr std::size_t kCurvesPerPart = 256;
// About this many samples per cell on average over the box (samples lie along curves, so an
// occupied cell holds more; 16 was quicker than 1, 4 or 64 on tractograms).
constexpr double kSamplesPerCell = 16.0;
constexpr int kMaxCellsPerAxis = 2048;

template <typename F>
void forEachCurvePart(std::size_t curves, unsigned threads, F&& work) {
  RunOptions options;
  options.threads = threads;
  const std::size_t parts = (curves + kCurvesPerPart - 1) / kCurvesPerPart;
  runParts(
      parts,
      [&](std::size_t part) {
        const std::size_t end = std::min(curves, (part + 1) * kCurvesPerPart);
        for (std::size_t c = part * kCurvesPerPart; c < end; ++c) work(c);
      },
      options);
}

// Calls out(sample) for every sample of curve c of the store.
template <typename Out>
void samplesOf(const CurveStore& curves, std::size_t c, int n, Out&& out) {
  curves.withPoints([&](auto triplets) {
    using T = typename decltype(triplets)::value_type;
    const TripletPoints<T> points{triplets + 3 * curves.firstTriplet(c)};
    const SmoothCurve<TripletPoints<T>> curve(points, curves.pointCount(c));
    curve.samples(n, out);
  });
}

bool finite(const Vec3d& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// The sample as it is held: each coordinate the nearest float.
Vec3d held(const Vec3d& p) { return {roundedToFloat(p.x), roundedToFloat(p.y), roundedToFloat(p.z)}; }

}  // namespace

bool SampleGrid::cellOf(double x, double y, double z, int cell[3]) const {
  const double v[3] = {x, y, z};
  for (int a = 0; a < 3; ++a) {
    if (!std::isfinite(v[a])) return false;
    const double at = std::floor((v[a] - origin_[a]) * inverse_);
    cell[a] = at < 0.0 ? 0 : (at >= dims_[a] ? dims_[a] - 1 : static_cast<int>(at));
  }
  return true;
}

SampleGrid SampleGrid::build(const CurveStore& curves, int n, unsigned threads) {
  SampleGrid grid;
  const Box3f& box = curves.bounds();
  std::uint64_t samples = 0;
  for (std::size_t c = 0; c < curves.curveCount(); ++c) samples += samplesOfCurve(curves.pointCount(c), n);
  if (box.empty() || samples == 0) return grid;

  // The store's box holds every sample (it holds the pieces' control points).
  double extent[3];
  double widest = 0.0;
  for (int a = 0; a < 3; ++a) {
    extent[a] = static_cast<double>(box.max[a]) - static_cast<double>(box.min[a]);
    widest = std::max(widest, extent[a]);
  }
  if (!(widest > 0.0)) widest = 1.0;
  for (int a = 0; a < 3; ++a) extent[a] = std::max(extent[a], widest * 1e-3);
  const double cells = std::max(1.0, static_cast<double>(samples) / kSamplesPerCell);
  grid.size_ = std::cbrt(extent[0] * extent[1] * extent[2] / cells);
  for (int a = 0; a < 3; ++a) {
    grid.dims_[a] = static_cast<int>(std::clamp(std::ceil(extent[a] / grid.size_), 1.0, double(kMaxCellsPerAxis)));
  }
  // A clamped axis gets larger cells on all axes, so the cells stay cubes; and a thin box,
  // whose thin axes still take one cell each, gets larger cells until there are not more
  // than about twice as many as asked for.
  for (int a = 0; a < 3; ++a) grid.size_ = std::max(grid.size_, extent[a] / grid.dims_[a]);
  while (double(grid.dims_[0]) * grid.dims_[1] * grid.dims_[2] > 2.0 * cells) {
    grid.size_ *= 1.25;
    for (int a = 0; a < 3; ++a) grid.dims_[a] = std::max(1, static_cast<int>(std::ceil(extent[a] / grid.size_)));
  }
  grid.inverse_ = 1.0 / grid.size_;
  for (int a = 0; a < 3; ++a) grid.origin_[a] = static_cast<double>(box.min[a]);
  const std::uint64_t cellCount =
      static_cast<std::uint64_t>(grid.dims_[0]) * static_cast<std::uint64_t>(grid.dims_[1]) * static_cast<std::uint64_t>(grid.dims_[2]);

  // Count per cell (into start_[cell + 1]), sum up, then place each sample at its cell's cursor.
  grid.start_.assign(cellCount + 1, 0);
  std::uint64_t* const counts = grid.start_.data() + 1;
  forEachCurvePart(curves.curveCount(), threads, [&](std::size_t c) {
    samplesOf(curves, c, n, [&](const Vec3d& p) {
      const Vec3d h = held(p);
      int cell[3];
      if (grid.cellOf(h.x, h.y, h.z, cell)) __atomic_fetch_add(&counts[grid.indexOf(cell)], 1, __ATOMIC_RELAXED);
    });
  });
  for (std::uint64_t i = 0; i < cellCount; ++i) grid.start_[i + 1] += grid.start_[i];
  std::vector<std::uint64_t> cursor(grid.start_.begin(), grid.start_.end() - 1);
  grid.xyz_.resize(3 * grid.start_.back());
  float* const xyz = grid.xyz_.data();
  forEachCurvePart(curves.curveCount(), threads, [&](std::size_t c) {
    samplesOf(curves, c, n, [&](const Vec3d& p) {
      const Vec3d h = held(p);
      int cell[3];
      if (!grid.cellOf(h.x, h.y, h.z, cell)) return;
      const std::uint64_t at = __atomic_fetch_add(&cursor[grid.indexOf(cell)], 1, __ATOMIC_RELAXED);
      xyz[3 * at] = static_cast<float>(h.x);
      xyz[3 * at + 1] = static_cast<float>(h.y);
      xyz[3 * at + 2] = static_cast<float>(h.z);
    });
  });
  return grid;
}

double SampleGrid::nearestSquared(const Vec3d& q, double boundSquared) const {
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  int home[3];
  if (empty() || !cellOf(q.x, q.y, q.z, home)) return kInfinity;
  // Sample positions were put into cells with rounding, so a cell's box is widened by a
  // hair before it is ruled out.
  const double slack = size_ * 1e-6;
  const double at[3] = {q.x, q.y, q.z};
  double best = boundSquared;
  bool found = false;
  const auto visit = [&](const int cell[3]) {
    double gap = 0.0;
    for (int a = 0; a < 3; ++a) {
      const double lo = origin_[a] + cell[a] * size_ - slack;
      const double hi = lo + size_ + 2.0 * slack;
      const double v = at[a];
      const double d = v < lo ? lo - v : (v > hi ? v - hi : 0.0);
      gap += d * d;
    }
    if (gap > best) return;
    const std::uint64_t index = indexOf(cell);
    const float* p = xyz_.data() + 3 * start_[index];
    const float* const end = xyz_.data() + 3 * start_[index + 1];
    for (; p != end; p += 3) {
      const double dx = q.x - static_cast<double>(p[0]);
      const double dy = q.y - static_cast<double>(p[1]);
      const double dz = q.z - static_cast<double>(p[2]);
      const double d = dx * dx + dy * dy + dz * dz;
      if (d <= best) {
        best = d;
        found = true;
      }
    }
  };
  const int maxRing = std::max({dims_[0], dims_[1], dims_[2]});
  for (int ring = 0; ring <= maxRing; ++ring) {
    // Cells beyond this ring's block lie past one of its faces that is not the grid's edge.
    if (ring > 0) {
      double beyond = kInfinity;
      for (int a = 0; a < 3; ++a) {
        const double v = at[a];
        if (home[a] - (ring - 1) > 0) {
          const double face = origin_[a] + (home[a] - (ring - 1)) * size_ - slack;
          beyond = std::min(beyond, v > face ? v - face : 0.0);
        }
        if (home[a] + (ring - 1) < dims_[a] - 1) {
          const double face = origin_[a] + (home[a] + ring) * size_ + slack;
          beyond = std::min(beyond, v < face ? face - v : 0.0);
        }
      }
      if (beyond == kInfinity || beyond * beyond > best) break;
    }
    int lo[3];
    int hi[3];
    for (int a = 0; a < 3; ++a) {
      lo[a] = std::max(0, home[a] - ring);
      hi[a] = std::min(dims_[a] - 1, home[a] + ring);
    }
    int cell[3];
    for (cell[2] = lo[2]; cell[2] <= hi[2]; ++cell[2]) {
      const bool zEdge = cell[2] == home[2] - ring || cell[2] == home[2] + ring;
      for (cell[1] = lo[1]; cell[1] <= hi[1]; ++cell[1]) {
        const bool yEdge = zEdge || cell[1] == home[1] - ring || cell[1] == home[1] + ring;
        if (yEdge) {
          for (cell[0] = lo[0]; cell[0] <= hi[0]; ++cell[0]) visit(cell);
        } else {
          // Only the two cells of this row on the ring.
          for (const int x : {home[0] - ring, home[0] + ring}) {
            if (x < lo[0] || x > hi[0]) continue;
            cell[0] = x;
            visit(cell);
            if (ring == 0) break;
          }
        }
      }
    }
  }
  return found ? best : kInfinity;
}

double SampleGrid::nearest(const Vec3d& q) const {
  if (!finite(q)) return std::numeric_limits<double>::quiet_NaN();
  return std::sqrt(nearestSquared(q, std::numeric_limits<double>::infinity()));
}

SampleValues distancesToSamples(const CurveStore& from, const SampleGrid& to, int n, unsigned threads) {
  std::vector<std::uint32_t> counts(from.curveCount());
  for (std::size_t c = 0; c < counts.size(); ++c) counts[c] = from.pointCount(c);
  SampleValues result = sampleLayout(counts, n);
  result.values.resize(result.first.back());
  forEachCurvePart(from.curveCount(), threads, [&](std::size_t c) {
    float* out = result.values.data() + result.first[c];
    bool havePrevious = false;
    Vec3d previous;
    double previousDistance = 0.0;
    samplesOf(from, c, n, [&](const Vec3d& sample) {
      // Both sides as held, so a wire is at distance 0 from itself.
      const Vec3d q = held(sample);
      double distance;
      if (!finite(q)) {
        distance = std::numeric_limits<double>::quiet_NaN();
        havePrevious = false;
      } else {
        double squared = std::numeric_limits<double>::infinity();
        if (havePrevious) {
          const double dx = q.x - previous.x;
          const double dy = q.y - previous.y;
          const double dz = q.z - previous.z;
          // Widened a little against rounding; any bound at least the answer is exact.
          const double bound = (previousDistance + std::sqrt(dx * dx + dy * dy + dz * dz)) * (1.0 + 1e-9) + 1e-300;
          squared = to.nearestSquared(q, bound * bound);
        }
        if (squared == std::numeric_limits<double>::infinity()) {
          squared = to.nearestSquared(q, std::numeric_limits<double>::infinity());
        }
        distance = std::sqrt(squared);
        havePrevious = std::isfinite(distance);
        previous = q;
        previousDistance = distance;
      }
      *out++ = static_cast<float>(distance);
    });
  });
  return result;
}

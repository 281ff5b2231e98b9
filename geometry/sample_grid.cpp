#include "sample_grid.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

#include "curve_parts.h"
#include "float_rounding.h"

namespace {

// About this many samples per cell on average over the box (samples lie along curves, so an
// occupied cell holds more; 16 was quicker than 1, 4 or 64 on tractograms).
constexpr double kSamplesPerCell = 16.0;

// Calls out(sample) for every sample of curve c of the store.
template <typename Out>
void samplesOf(const CurveStore& curves, std::size_t c, int n, Out&& out) {
  withSmoothCurve(curves, c, [&](const auto& curve) { curve.samples(n, out); });
}

bool finite(const Vec3d& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// The sample as it is held: each coordinate the nearest float.
Vec3d held(const Vec3d& p) { return {roundedToFloat(p.x), roundedToFloat(p.y), roundedToFloat(p.z)}; }

}  // namespace

SampleGrid SampleGrid::build(const CurveStore& curves, int n, unsigned threads) {
  SampleGrid grid;
  const Box3f& box = curves.bounds();
  std::uint64_t samples = 0;
  for (std::size_t c = 0; c < curves.curveCount(); ++c) samples += samplesOfCurve(curves.pointCount(c), n);
  if (box.empty() || samples == 0) return grid;
  // The store's box holds every sample (it holds the pieces' control points).
  grid.grid_ = UniformGrid::over(box, samples, kSamplesPerCell);
  const UniformGrid& cells = grid.grid_;
  const std::uint64_t cellCount = cells.cellCount();

  // Count per cell (into start_[cell + 1]), sum up, then place each sample at its cell's cursor.
  grid.start_.assign(cellCount + 1, 0);
  std::uint64_t* const counts = grid.start_.data() + 1;
  forEachCurvePart(curves.curveCount(), threads, [&](std::size_t c) {
    samplesOf(curves, c, n, [&](const Vec3d& p) {
      const Vec3d h = held(p);
      int cell[3];
      if (cells.cellOf(h.x, h.y, h.z, cell)) __atomic_fetch_add(&counts[cells.indexOf(cell)], 1, __ATOMIC_RELAXED);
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
      if (!cells.cellOf(h.x, h.y, h.z, cell)) return;
      const std::uint64_t at = __atomic_fetch_add(&cursor[cells.indexOf(cell)], 1, __ATOMIC_RELAXED);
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
  if (empty() || !grid_.cellOf(q.x, q.y, q.z, home)) return kInfinity;
  // Sample positions were put into cells with rounding, so a cell's box is widened by a
  // hair before it is ruled out.
  const double slack = grid_.size * 1e-6;
  const double at[3] = {q.x, q.y, q.z};
  double best = boundSquared;
  bool found = false;
  const auto visit = [&](const int* cell) {
    double gap = 0.0;
    for (int a = 0; a < 3; ++a) {
      const double lo = grid_.origin[a] + cell[a] * grid_.size - slack;
      const double hi = lo + grid_.size + 2.0 * slack;
      const double v = at[a];
      const double d = v < lo ? lo - v : (v > hi ? v - hi : 0.0);
      gap += d * d;
    }
    if (gap > best) return;
    const std::uint64_t index = grid_.indexOf(cell);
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
  const int maxRing = std::max({grid_.dims[0], grid_.dims[1], grid_.dims[2]});
  for (int ring = 0; ring <= maxRing; ++ring) {
    // Cells beyond this ring's block lie past one of its faces that is not the grid's edge.
    if (ring > 0) {
      double beyond = kInfinity;
      for (int a = 0; a < 3; ++a) {
        const double v = at[a];
        if (home[a] - (ring - 1) > 0) {
          const double face = grid_.origin[a] + (home[a] - (ring - 1)) * grid_.size - slack;
          beyond = std::min(beyond, v > face ? v - face : 0.0);
        }
        if (home[a] + (ring - 1) < grid_.dims[a] - 1) {
          const double face = grid_.origin[a] + (home[a] + ring) * grid_.size + slack;
          beyond = std::min(beyond, v < face ? face - v : 0.0);
        }
      }
      if (beyond == kInfinity || beyond * beyond > best) break;
    }
    grid_.forEachCellOfRing(home, ring, visit);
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

#include "segment_index.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include "curve_parts.h"
#include "float_rounding.h"
#include "sampler_piece.h"
#include "thread_runner.h"

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr std::size_t kCurvesPerPart = 256;
// About this many segments per cell on average over the box (segments lie along curves, so
// an occupied cell holds more; 8 was as quick as any of 1 to 32 on tractograms, the cells'
// own work against the segments' that a larger cell passes on).
constexpr double kSegmentsPerCell = 8.0;
// Comparisons that rule something out are widened by this share, far more than the rounding
// of the doubles they are worked out in.
constexpr double kWiden = 1.0 + 1e-9;
// A segment's samples are tested in groups of this many, each with its own sphere.
constexpr int kGroup = 5;
constexpr int kMaxGroups = (kMaxSamplesPerSegment + kGroup - 1) / kGroup;

double squared(double v) { return v * v; }

double squaredDistance(const Vec3d& a, const Vec3d& b) {
  const double dx = a.x - b.x;
  const double dy = a.y - b.y;
  const double dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}

bool finite(const Vec3d& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// The sample as it is held: each coordinate the nearest float.
Vec3d held(const Vec3d& p) { return {roundedToFloat(p.x), roundedToFloat(p.y), roundedToFloat(p.z)}; }

// The float at or above v.
float floatAtLeast(double v) {
  float f = static_cast<float>(v);
  if (static_cast<double>(f) < v) f = std::nextafter(f, std::numeric_limits<float>::infinity());
  return f;
}

// The held samples of segment s that are finite, into out (at most kMaxSamplesPerSegment); their count.
template <typename Curve>
int heldSamples(const Curve& curve, std::size_t s, int n, Vec3d* out) {
  int count = 0;
  curve.segment(s, n, [&](const Vec3d& p) {
    const Vec3d h = held(p);
    if (finite(h)) out[count++] = h;
  });
  return count;
}

// A sphere around points: the middle of their box, as a float, and the farthest of them from it.
struct Sphere {
  float centre[3];
  float radius;
};
Sphere sphereAround(const Vec3d* points, int count, double pad) {
  Vec3d low = points[0];
  Vec3d high = points[0];
  for (int i = 1; i < count; ++i) {
    low = {std::min(low.x, points[i].x), std::min(low.y, points[i].y), std::min(low.z, points[i].z)};
    high = {std::max(high.x, points[i].x), std::max(high.y, points[i].y), std::max(high.z, points[i].z)};
  }
  Sphere sphere;
  sphere.centre[0] = static_cast<float>(low.x * 0.5 + high.x * 0.5);
  sphere.centre[1] = static_cast<float>(low.y * 0.5 + high.y * 0.5);
  sphere.centre[2] = static_cast<float>(low.z * 0.5 + high.z * 0.5);
  const Vec3d c{sphere.centre[0], sphere.centre[1], sphere.centre[2]};
  double farthest = 0.0;
  for (int i = 0; i < count; ++i) farthest = std::max(farthest, squaredDistance(points[i], c));
  sphere.radius = floatAtLeast((std::sqrt(farthest) + pad) * kWiden);
  return sphere;
}

// The sphere around segment s's held samples, from the hull that holds the smooth curve there:
// the segment's end points and the control points of the halves of the pieces blended over it
// (c1 from the piece around its start, c2 from the one around its end). The samples are
// worked out with a rounding far below a 2^-22 share of the largest coordinate involved, and
// held to the nearest float, so that much more radius holds them. Where the hull would not
// do (points that are not finite or near the float's limit), the samples themselves are
// evaluated; false when none of them is finite.
template <typename Curve>
bool segmentSphere(const Curve& curve, std::size_t s, int n, Sphere& sphere) {
  const std::size_t m = curve.pointCount();
  Vec3d hull[4];
  int count = 0;
  double largest = 0.0;
  const auto note = [&largest](const Vec3d& p) {
    largest = std::max({largest, std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)});
  };
  const auto add = [&](const Vec3d& p) {
    note(p);
    hull[count++] = p;
  };
  add(curve.point(s));
  if (m >= 2) add(curve.point(s + 1));
  if (m >= 3) {
    if (s >= 1) {
      const Vec3d control = controlPoint(curve.point(s - 1), curve.point(s), curve.point(s + 1));
      note(control);
      note(curve.point(s - 1));
      const Vec3d end = curve.point(s + 1);
      add({(control.x + end.x) * 0.5, (control.y + end.y) * 0.5, (control.z + end.z) * 0.5});
    }
    if (s + 2 < m) {
      const Vec3d control = controlPoint(curve.point(s), curve.point(s + 1), curve.point(s + 2));
      note(control);
      note(curve.point(s + 2));
      const Vec3d start = curve.point(s);
      add({(start.x + control.x) * 0.5, (start.y + control.y) * 0.5, (start.z + control.z) * 0.5});
    }
  }
  if (std::isfinite(largest) && largest < 1e37) {
    sphere = sphereAround(hull, count, largest * 0x1p-22 + 1e-300);
    return true;
  }
  Vec3d samples[kMaxSamplesPerSegment];
  const int finiteCount = heldSamples(curve, s, n, samples);
  if (finiteCount == 0) return false;
  sphere = sphereAround(samples, finiteCount, 0.0);
  return true;
}

std::size_t segmentsOf(std::size_t m) { return m == 0 ? 0 : (m == 1 ? 1 : m - 1); }

void atomicMax(float* at, float value) {
  // Radii are never negative, so their bits order as the floats do.
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  auto* word = reinterpret_cast<std::uint32_t*>(at);
  std::uint32_t seen = __atomic_load_n(word, __ATOMIC_RELAXED);
  while (seen < bits && !__atomic_compare_exchange_n(word, &seen, bits, true, __ATOMIC_RELAXED, __ATOMIC_RELAXED)) {
  }
}

}  // namespace

struct SegmentIndex::SampleCache::Slot {
  std::uint64_t key = 0;  // curve << 32 | segment, plus one; 0 for none
  int count = 0;
  int groups = 0;
  float xyz[3 * kMaxSamplesPerSegment];
  double groupCentre[kMaxGroups][3];
  double groupRadius[kMaxGroups];
};

// Fills `slot` with the samples of entry e's segment, held as floats, and the spheres of their
// groups; none for a curve the store no longer holds.
void evaluateSlot(std::uint64_t key, const SegmentIndex::Entry& e, const CurveStore& curves, int n,
                  SegmentIndex::SampleCache::Slot& slot) {
  slot.key = key;
  slot.count = 0;
  slot.groups = 0;
  if (!curves.curveAvailable(e.curve)) return;
  Vec3d samples[kMaxSamplesPerSegment];
  withSmoothCurve(curves, e.curve, [&](const auto& curve) { slot.count = heldSamples(curve, e.segment, n, samples); });
  for (int k = 0; k < slot.count; ++k) {
    slot.xyz[3 * k] = static_cast<float>(samples[k].x);
    slot.xyz[3 * k + 1] = static_cast<float>(samples[k].y);
    slot.xyz[3 * k + 2] = static_cast<float>(samples[k].z);
  }
  for (int g = 0; g * kGroup < slot.count; ++g) {
    const int first = g * kGroup;
    const int size = std::min(kGroup, slot.count - first);
    Vec3d gl = samples[first];
    Vec3d gh = samples[first];
    for (int k = first + 1; k < first + size; ++k) {
      gl = {std::min(gl.x, samples[k].x), std::min(gl.y, samples[k].y), std::min(gl.z, samples[k].z)};
      gh = {std::max(gh.x, samples[k].x), std::max(gh.y, samples[k].y), std::max(gh.z, samples[k].z)};
    }
    const Vec3d gc{gl.x * 0.5 + gh.x * 0.5, gl.y * 0.5 + gh.y * 0.5, gl.z * 0.5 + gh.z * 0.5};
    double far = 0.0;
    for (int k = first; k < first + size; ++k) far = std::max(far, squaredDistance(samples[k], gc));
    slot.groupCentre[g][0] = gc.x;
    slot.groupCentre[g][1] = gc.y;
    slot.groupCentre[g][2] = gc.z;
    slot.groupRadius[g] = std::sqrt(far) * kWiden;
    slot.groups = g + 1;
  }
}


SegmentIndex::SampleCache::SampleCache() : slots_(512) {}
SegmentIndex::SampleCache::~SampleCache() = default;

std::uint64_t SegmentIndex::heapBytes() const {
  return entries_.capacity() * sizeof(Entry) + start_.capacity() * sizeof(std::uint32_t);
}

SegmentIndex SegmentIndex::build(const CurveStore& curves, int n, unsigned threads) {
  SegmentIndex index;
  index.curves_ = curves;
  index.n_ = n < 2 ? 2 : std::min(n, kMaxSamplesPerSegment);
  const Box3f& box = curves.bounds();
  std::uint64_t segments = 0;
  for (std::size_t c = 0; c < curves.curveCount(); ++c) segments += segmentsOf(curves.pointCount(c));
  // Entries are counted in 32 bits: 2^32 - 1 segments at most (about 100 GB of them).
  if (box.empty() || segments == 0 || segments >= UINT32_MAX) return index;

  // The store's box holds every segment's hull (it holds the pieces' control points).
  index.grid_ = UniformGrid::over(box, segments, kSegmentsPerCell);
  const UniformGrid& grid = index.grid_;
  const std::uint64_t cellCount = grid.cellCount();
  const std::uint64_t longCell = cellCount;  // the long segments count as one more cell, after the grid's

  // Count per cell (into start_[cell + 1]), sum up, then place each segment at its cell's cursor.
  const auto placeOf = [&grid, longCell](const Sphere& sphere) {
    int cell[3];
    if (!(static_cast<double>(sphere.radius) <= grid.size) ||
        !grid.cellOf(sphere.centre[0], sphere.centre[1], sphere.centre[2], cell))
      return longCell;
    return grid.indexOf(cell);
  };
  const auto eachSegment = [&](auto&& visit) {
    forEachCurvePart(curves.curveCount(), threads, [&](std::size_t c) {
      if (!curves.curveAvailable(c)) return;
      withSmoothCurve(curves, c, [&](const auto& curve) {
        for (std::size_t s = 0; s < curve.segmentCount(); ++s) {
          Sphere sphere;
          if (segmentSphere(curve, s, index.n_, sphere)) visit(c, s, sphere);
        }
      });
    });
  };
  index.start_.assign(cellCount + 2, 0);
  std::uint32_t* const counts = index.start_.data() + 1;
  eachSegment([&](std::size_t, std::size_t, const Sphere& sphere) {
    __atomic_fetch_add(&counts[placeOf(sphere)], 1, __ATOMIC_RELAXED);
  });
  for (std::uint64_t i = 0; i <= cellCount; ++i) index.start_[i + 1] += index.start_[i];
  std::vector<std::uint32_t> cursor(index.start_.begin(), index.start_.end() - 1);
  index.entries_.resize(index.start_.back());
  index.longFirst_ = index.start_[longCell];
  Entry* const entries = index.entries_.data();
  eachSegment([&](std::size_t c, std::size_t s, const Sphere& sphere) {
    const std::uint64_t place = placeOf(sphere);
    const std::uint32_t at = __atomic_fetch_add(&cursor[place], 1, __ATOMIC_RELAXED);
    Entry& e = entries[at];
    std::memcpy(e.centre, sphere.centre, sizeof e.centre);
    e.radius = sphere.radius;
    e.curve = static_cast<std::uint32_t>(c);
    e.segment = static_cast<std::uint32_t>(s);
    if (place != longCell) atomicMax(&index.reachMost_, sphere.radius);
  });
  // The long segments' cell start stays as the end of the grid's entries; the last start goes.
  index.start_.pop_back();
  index.start_.shrink_to_fit();
  return index;
}

double SegmentIndex::boundNear(const Vec3d& q) const {
  int home[3];
  if (empty() || !grid_.cellOf(q.x, q.y, q.z, home)) return kInfinity;
  double best = kInfinity;
  const auto consider = [&](const Entry& e) {
    const Vec3d c{e.centre[0], e.centre[1], e.centre[2]};
    best = std::min(best, std::sqrt(squaredDistance(q, c)) + static_cast<double>(e.radius));
  };
  const auto visit = [&](const int* cell) {
    const std::uint64_t i = grid_.indexOf(cell);
    for (std::uint64_t k = start_[i]; k < start_[i + 1]; ++k) consider(entries_[k]);
  };
  // The cells around q ring by ring, until one holds a segment.
  const int maxRing = std::max({grid_.dims[0], grid_.dims[1], grid_.dims[2]});
  for (int ring = 0; ring <= maxRing && best == kInfinity; ++ring) grid_.forEachCellOfRing(home, ring, visit);
  for (std::uint64_t k = longFirst_; k < entries_.size(); ++k) consider(entries_[k]);
  return best * kWiden;
}

void SegmentIndex::nearestOfRun(const Vec3d* q, const double* bound, std::size_t count, double* best,
                                SampleCache& cache) const {
  for (std::size_t i = 0; i < count; ++i) best[i] = kInfinity;
  if (empty() || count == 0) return;
  // How far each query still looks: its bound, then its best distance so far, each widened.
  double reach[kMaxSamplesPerSegment];
  Vec3d low = q[0];
  Vec3d high = q[0];
  double farthest = 0.0;
  for (std::size_t i = 0; i < count; ++i) {
    reach[i] = bound[i] * kWiden;
    farthest = std::max(farthest, reach[i]);
    low = {std::min(low.x, q[i].x), std::min(low.y, q[i].y), std::min(low.z, q[i].z)};
    high = {std::max(high.x, q[i].x), std::max(high.y, q[i].y), std::max(high.z, q[i].z)};
  }
  const Vec3d centre{low.x * 0.5 + high.x * 0.5, low.y * 0.5 + high.y * 0.5, low.z * 0.5 + high.z * 0.5};
  double spread = 0.0;
  for (std::size_t i = 0; i < count; ++i) spread = std::max(spread, squaredDistance(q[i], centre));
  // Every sample that matters lies within `around` of the run's centre.
  const double around = (std::sqrt(spread) + farthest) * kWiden;

  bool marked[kMaxSamplesPerSegment];
  const auto consider = [&](const Entry& e) {
    const Vec3d c{e.centre[0], e.centre[1], e.centre[2]};
    const double r = e.radius;
    if (squaredDistance(c, centre) > squared(around + r) * kWiden) return;
    bool any = false;
    for (std::size_t i = 0; i < count; ++i) {
      marked[i] = squaredDistance(c, q[i]) <= squared(reach[i] + r) * kWiden;
      any = any || marked[i];
    }
    if (!any) return;
    // The segment's samples, from the cache or evaluated now.
    const std::uint64_t key = ((static_cast<std::uint64_t>(e.curve) << 32) | e.segment) + 1;
    SampleCache::Slot& slot = cache.slots_[(key * 0x9E3779B97F4A7C15ull) >> 55];
    if (slot.key != key) evaluateSlot(key, e, curves_, n_, slot);
    for (std::size_t i = 0; i < count; ++i) {
      if (!marked[i]) continue;
      const Vec3d& p = q[i];
      for (int g = 0; g < slot.groups; ++g) {
        const Vec3d gc{slot.groupCentre[g][0], slot.groupCentre[g][1], slot.groupCentre[g][2]};
        if (squaredDistance(gc, p) > squared(reach[i] + slot.groupRadius[g]) * kWiden) continue;
        const int end = std::min(slot.count, (g + 1) * kGroup);
        for (int k = g * kGroup; k < end; ++k) {
          const double dx = p.x - static_cast<double>(slot.xyz[3 * k]);
          const double dy = p.y - static_cast<double>(slot.xyz[3 * k + 1]);
          const double dz = p.z - static_cast<double>(slot.xyz[3 * k + 2]);
          const double d = dx * dx + dy * dy + dz * dz;
          if (d < best[i]) {
            best[i] = d;
            reach[i] = std::min(reach[i], std::sqrt(d) * kWiden);
          }
        }
      }
    }
  };

  forEntriesNear(centre, around, consider);
}

template <class Consider>
void SegmentIndex::forEntriesNear(const Vec3d& centre, double around, const Consider& consider) const {
  int lo[3] = {0, 0, 0};
  int hi[3] = {grid_.dims[0] - 1, grid_.dims[1] - 1, grid_.dims[2] - 1};
  // A cell's entries lie within its reach of it, and no reach is larger than the largest.
  const double span = (around + static_cast<double>(reachMost_)) * kWiden;
  if (std::isfinite(span)) {
    grid_.cellOf(centre.x - span, centre.y - span, centre.z - span, lo);
    grid_.cellOf(centre.x + span, centre.y + span, centre.z + span, hi);
  }
  // Cells are placed with rounding, so each cell's box is widened by a hair before it is ruled out.
  const double slack = grid_.size * 1e-6;
  const double at[3] = {centre.x, centre.y, centre.z};
  int cell[3];
  for (cell[2] = lo[2]; cell[2] <= hi[2]; ++cell[2]) {
    for (cell[1] = lo[1]; cell[1] <= hi[1]; ++cell[1]) {
      for (cell[0] = lo[0]; cell[0] <= hi[0]; ++cell[0]) {
        const std::uint64_t i = grid_.indexOf(cell);
        if (start_[i] == start_[i + 1]) continue;
        double gap = 0.0;
        for (int a = 0; a < 3; ++a) {
          // The outer cells hold what lies beyond the grid's box too.
          const double from = cell[a] == 0 ? -kInfinity : grid_.origin[a] + cell[a] * grid_.size - slack;
          const double to = cell[a] == grid_.dims[a] - 1 ? kInfinity : grid_.origin[a] + (cell[a] + 1) * grid_.size + slack;
          const double d = at[a] < from ? from - at[a] : (at[a] > to ? at[a] - to : 0.0);
          gap += d * d;
        }
        if (gap > squared(around + static_cast<double>(reachMost_)) * kWiden) continue;
        for (std::uint64_t k = start_[i]; k < start_[i + 1]; ++k) consider(entries_[k]);
      }
    }
  }
  for (std::uint64_t k = longFirst_; k < entries_.size(); ++k) consider(entries_[k]);
}


namespace {

// The distances of the samples of curve c of `from` to the nearest samples of `to`, into `out`.
void distancesAlongCurve(const CurveStore& from, std::size_t c, const SegmentIndex& to, int n, bool atPoints, float* out,
                         SegmentIndex::SampleCache& cache) {
  // The last finite sample before and its distance, which bound the next ones.
  bool havePrevious = false;
  Vec3d previous;
  double previousDistance = 0.0;
  withSmoothCurve(from, c, [&](const auto& curve) {
    for (std::size_t s = 0; s < curve.segmentCount(); ++s) {
      Vec3d all[kMaxSamplesPerSegment];
      int taken = 0;
      if (!atPoints) {
        curve.segment(s, n, [&](const Vec3d& p) { all[taken++] = held(p); });
      } else {
        // The samples at the points: the segment's last, and the curve's first before it.
        const std::size_t yields = curve.pointCount() <= 1 ? 1 : std::decay_t<decltype(curve)>::samplesOf(s, n);
        if (s == 0 && yields > 1) all[taken++] = held(curve.sample(0, 0, n));
        all[taken++] = held(curve.sample(s, yields - 1, n));
      }
      Vec3d q[kMaxSamplesPerSegment];
      double bound[kMaxSamplesPerSegment];
      double best[kMaxSamplesPerSegment];
      std::size_t count = 0;
      for (int k = 0; k < taken; ++k)
        if (finite(all[k])) q[count++] = all[k];
      if (count > 0) {
        if (!havePrevious) {
          previous = q[0];
          previousDistance = to.boundNear(q[0]);
        }
        for (std::size_t k = 0; k < count; ++k)
          bound[k] = previousDistance + std::sqrt(squaredDistance(q[k], previous));
        // Points lie a segment apart, so their bound is loose: they are searched first
        // within a little more than the distance before (a nearest found within the
        // reach searched is exact), and again within the bound where one was not.
        bool missed = true;
        if (atPoints && havePrevious) {
          // Reaches that double from a quarter more than the distance before, up to the bound.
          double reach = std::max(previousDistance * 1.25, 1e-300);
          for (int tries = 0; missed && tries < 8; ++tries, reach *= 2.0) {
            double guess[kMaxSamplesPerSegment];
            bool below = false;
            for (std::size_t k = 0; k < count; ++k) {
              guess[k] = std::min(bound[k], reach);
              below = below || guess[k] < bound[k];
            }
            if (!below) break;
            to.nearestOfRun(q, guess, count, best, cache);
            // A sample found beyond the guess may not be the nearest: others there were passed over.
            missed = false;
            for (std::size_t k = 0; k < count; ++k) missed = missed || !(best[k] <= guess[k] * guess[k]);
          }
        }
        if (missed) to.nearestOfRun(q, bound, count, best, cache);
        // Bounds are upper bounds by the triangle inequality; should rounding ever
        // have made one too tight, the run is searched again without them.
        missed = false;
        for (std::size_t k = 0; k < count; ++k) missed = missed || best[k] == kInfinity;
        if (missed && !to.empty()) {
          std::fill(bound, bound + count, kInfinity);
          to.nearestOfRun(q, bound, count, best, cache);
        }
      }
      std::size_t next = 0;
      for (int k = 0; k < taken; ++k) {
        if (!finite(all[k])) {
          *out++ = std::numeric_limits<float>::quiet_NaN();
          continue;
        }
        const double distance = std::sqrt(best[next++]);
        *out++ = static_cast<float>(distance);
        havePrevious = std::isfinite(distance);
        previous = all[k];
        previousDistance = distance;
      }
    }
  });
}

}  // namespace

bool distancesToSegments(const CurveStore& from, const SegmentIndex& to, int n, SampleValues& values,
                         const ValueRun& run, bool atPoints) {
  if (n < 2) n = 2;
  std::vector<std::uint32_t> counts(from.curveCount());
  for (std::size_t c = 0; c < counts.size(); ++c) counts[c] = from.pointCount(c);
  SampleValues result = sampleLayout(counts, atPoints ? 2 : n);
  result.values.resize(result.first.back());
  const bool finished = runCurves(counts.size(), run, [&](std::size_t first, std::size_t end) {
        SegmentIndex::SampleCache cache;
        for (std::size_t c = first; c < end; ++c) {
          if (run.beforeCurve) run.beforeCurve(c);
          float* out = result.values.data() + result.first[c];
          if (!from.curveAvailable(c)) {
            std::fill(out, out + result.sampleCount(c), std::numeric_limits<float>::quiet_NaN());
            continue;
          }
          distancesAlongCurve(from, c, to, n, atPoints, out, cache);
        }
      });
  if (!finished) return false;
  values = std::move(result);
  return true;
}

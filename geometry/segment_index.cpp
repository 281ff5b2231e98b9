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
// an occupied cell holds more): the fewest that keep a segment under 32 bytes with its cells
// (a grid has at most twice the cells asked for); smaller cells search fewer segments.
constexpr double kSegmentsPerCell = 3.0;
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

// Points whose convex hull holds a segment's held samples, but for `pad` of rounding: the
// segment's start first and its end second, where it has one.
struct SegmentHull {
  Vec3d points[kMaxSamplesPerSegment];
  int count = 0;
  double pad = 0.0;
};

// The hull that holds segment s's smooth curve: the segment's end points and the control
// points of the halves of the pieces blended over it (c1 from the piece around its start, c2
// from the one around its end). The samples are worked out with a rounding far below a 2^-22
// share of the largest coordinate involved, and held to the nearest float, so that much more
// pad holds them. Where the hull would not do (points that are not finite or near the
// float's limit), the held samples themselves, the first and the last of them first; false
// when none of them is finite.
template <typename Curve>
bool segmentHull(const Curve& curve, std::size_t s, int n, SegmentHull& hull) {
  const std::size_t m = curve.pointCount();
  Vec3d* const points = hull.points;
  int count = 0;
  double largest = 0.0;
  const auto note = [&largest](const Vec3d& p) {
    largest = std::max({largest, std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)});
  };
  const auto add = [&](const Vec3d& p) {
    note(p);
    points[count++] = p;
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
    hull.count = count;
    hull.pad = largest * 0x1p-22 + 1e-300;
    return true;
  }
  hull.count = heldSamples(curve, s, n, points);
  hull.pad = 0.0;
  if (hull.count >= 2) std::swap(points[1], points[hull.count - 1]);
  return hull.count > 0;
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

// The squared distance from p to the chord from a to a + h: to the point of the chord nearest
// p as far as rounding finds it (a hair farther than the nearest, far below any pad).
inline double chordSquaredDistance(const Vec3d& p, const Vec3d& a, const Vec3d& h) {
  const Vec3d d{p.x - a.x, p.y - a.y, p.z - a.z};
  const double hh = h.x * h.x + h.y * h.y + h.z * h.z;
  double t = hh > 0.0 ? (d.x * h.x + d.y * h.y + d.z * h.z) / hh : 0.0;
  t = std::min(std::max(t, 0.0), 1.0);
  const double ex = d.x - t * h.x;
  const double ey = d.y - t * h.y;
  const double ez = d.z - t * h.z;
  return ex * ex + ey * ey + ez * ez;
}

// The smallest power of two at or above v > 0.
double powerOfTwoAtLeast(double v) {
  double p = std::ldexp(1.0, std::ilogb(v));
  if (p < v) p *= 2.0;
  return p;
}

// An entry's chord: from its centre back by its half chord, and twice that long.
struct Chord {
  Vec3d start;
  Vec3d along;
};
Chord chordOf(const float centre[3], const std::int16_t half[3], double step) {
  const Vec3d h{half[0] * step, half[1] * step, half[2] * step};
  return {{centre[0] - h.x, centre[1] - h.y, centre[2] - h.z}, {h.x * 2.0, h.y * 2.0, h.z * 2.0}};
}

// The entry around a segment's hull, in a cell's steps: a sphere round its chord's middle,
// and the tube round the chord. False where it does not fit: a middle that is no float, a
// half chord over 32767 steps or a tube over 65535, a sphere wider than `most`.
bool entryAround(const SegmentHull& hull, double chordStep, double tubeStep, double most, SegmentIndex::Entry& e) {
  const Vec3d* const points = hull.points;
  const Vec3d a = points[0];
  const Vec3d b = hull.count >= 2 ? points[1] : a;
  const double middle[3] = {a.x * 0.5 + b.x * 0.5, a.y * 0.5 + b.y * 0.5, a.z * 0.5 + b.z * 0.5};
  const double half[3] = {b.x * 0.5 - a.x * 0.5, b.y * 0.5 - a.y * 0.5, b.z * 0.5 - a.z * 0.5};
  for (int k = 0; k < 3; ++k) {
    e.centre[k] = static_cast<float>(middle[k]);
    const double steps = std::nearbyint(half[k] / chordStep);
    if (!std::isfinite(e.centre[k]) || !(std::fabs(steps) <= 32767.0)) return false;
    e.halfChord[k] = static_cast<std::int16_t>(steps);
  }
  const Chord chord = chordOf(e.centre, e.halfChord, chordStep);
  double farthest = 0.0;
  for (int i = 0; i < hull.count; ++i) farthest = std::max(farthest, chordSquaredDistance(points[i], chord.start, chord.along));
  // The distance to a chord is worked out with a rounding of a few parts in 2^52 of its length.
  const double length = std::sqrt(squared(chord.along.x) + squared(chord.along.y) + squared(chord.along.z));
  const double tube = std::ceil((std::sqrt(farthest) + hull.pad + length * 0x1p-40) * kWiden / tubeStep);
  if (!(tube <= 65535.0)) return false;
  e.tube = static_cast<std::uint16_t>(tube);
  e.radius = floatAtLeast((length * 0.5 + tube * tubeStep) * kWiden);
  return static_cast<double>(e.radius) <= most;
}

// Room for a search's rows of cells and the cells within its reach, one per thread, kept
// between searches.
struct SearchRoom {
  struct Cell {
    double gap;
    std::uint64_t index;
  };
  std::vector<double> gaps;
  std::vector<Cell> cells;
};
SearchRoom& searchRoom() {
  thread_local SearchRoom room;
  return room;
}

std::size_t segmentsOf(std::size_t m) { return m == 0 ? 0 : (m == 1 ? 1 : m - 1); }

// Each curve's first segment counted over every curve, and one more: the count of all.
std::vector<std::uint32_t> firstSegments(const CurveStore& curves) {
  std::vector<std::uint32_t> first(curves.curveCount() + 1, 0);
  for (std::size_t c = 0; c < curves.curveCount(); ++c)
    first[c + 1] = first[c] + static_cast<std::uint32_t>(segmentsOf(curves.pointCount(c)));
  return first;
}

}  // namespace

struct SegmentSamples {
  std::uint64_t key = 0;  // the segment counted over every curve, plus one; 0 for none
  int count = 0;
  int groups = 0;
  float xyz[3 * kMaxSamplesPerSegment];
  double groupCentre[kMaxGroups][3];
  double groupRadius[kMaxGroups];
};

// Fills `slot` with the samples of segment `segment` of curve c, held as floats, and the spheres of their
// groups; none for a curve the store no longer holds.
void evaluateSlot(std::uint64_t key, std::uint32_t c, std::uint32_t segment, const CurveStore& curves, int n,
                  SegmentIndex::SampleCache::Slot& slot) {
  slot.key = key;
  slot.count = 0;
  slot.groups = 0;
  if (!curves.curveAvailable(c)) return;
  Vec3d samples[kMaxSamplesPerSegment];
  withSmoothCurve(curves, c, [&](const auto& curve) { slot.count = heldSamples(curve, segment, n, samples); });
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

static_assert(sizeof(SegmentIndex::Entry) == 28, "a segment in a cell takes 28 bytes");

std::uint64_t SegmentIndex::heapBytes() const {
  return entries_.capacity() * sizeof(Entry) + long_.capacity() * sizeof(LongEntry) +
         start_.capacity() * sizeof(std::uint32_t) + reach_.capacity() * sizeof(std::uint16_t) +
         firstSegment_.capacity() * sizeof(std::uint32_t);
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
  index.chordStep_ = powerOfTwoAtLeast(grid.size / 32767.0);
  index.tubeStep_ = powerOfTwoAtLeast(grid.size / 65535.0);
  index.firstSegment_ = firstSegments(curves);
  const std::uint64_t cellCount = grid.cellCount();
  const std::uint64_t longCell = cellCount;  // the long segments count as one more cell, after the grid's

  // A segment's entry and its cell, or the long segments' place and its sphere.
  struct Placed {
    std::uint64_t place;
    Entry entry;
    Sphere sphere;
  };
  const auto placeOf = [&](const SegmentHull& hull, Placed& placed) {
    int cell[3];
    Entry& e = placed.entry;
    if (entryAround(hull, index.chordStep_, index.tubeStep_, grid.size, e) &&
        grid.cellOf(e.centre[0], e.centre[1], e.centre[2], cell)) {
      placed.place = grid.indexOf(cell);
    } else {
      placed.place = longCell;
      placed.sphere = sphereAround(hull.points, hull.count, hull.pad);
    }
  };
  const auto eachSegment = [&](auto&& visit) {
    forEachCurvePart(curves.curveCount(), threads, [&](std::size_t c) {
      if (!curves.curveAvailable(c)) return;
      withSmoothCurve(curves, c, [&](const auto& curve) {
        for (std::size_t s = 0; s < curve.segmentCount(); ++s) {
          SegmentHull hull;
          if (!segmentHull(curve, s, index.n_, hull)) continue;
          Placed placed;
          placeOf(hull, placed);
          visit(c, s, placed);
        }
      });
    });
  };
  // Count per cell (into start[cell + 1]), sum up, then place each segment at its cell's cursor.
  std::vector<std::uint32_t> start(cellCount + 2, 0);
  std::uint32_t* const counts = start.data() + 1;
  eachSegment([&](std::size_t, std::size_t, const Placed& placed) {
    __atomic_fetch_add(&counts[placed.place], 1, __ATOMIC_RELAXED);
  });
  for (std::uint64_t i = 0; i <= cellCount; ++i) start[i + 1] += start[i];
  std::vector<std::uint32_t> cursor(start.begin(), start.end() - 1);
  index.entries_.resize(start[longCell]);
  index.long_.resize(start[longCell + 1] - start[longCell]);
  Entry* const entries = index.entries_.data();
  LongEntry* const longs = index.long_.data();
  const std::uint32_t longFirst = start[longCell];
  eachSegment([&](std::size_t c, std::size_t s, const Placed& placed) {
    const std::uint32_t at = __atomic_fetch_add(&cursor[placed.place], 1, __ATOMIC_RELAXED);
    if (placed.place == longCell) {
      LongEntry& e = longs[at - longFirst];
      std::memcpy(e.centre, placed.sphere.centre, sizeof e.centre);
      e.radius = placed.sphere.radius;
      e.curve = static_cast<std::uint32_t>(c);
      e.segment = static_cast<std::uint32_t>(s);
    } else {
      entries[at] = placed.entry;
      entries[at].segment = index.firstSegment_[c] + static_cast<std::uint32_t>(s);
    }
  });
  start.pop_back();
  index.start_ = std::move(start);
  index.findReach(threads);
  return index;
}

// Each cell's reach: the widest sphere of its entries.
void SegmentIndex::findReach(unsigned threads) {
  const std::uint64_t cellCount = grid_.cellCount();
  reach_.assign(cellCount, 0);
  constexpr std::size_t kCellsPerPart = 1 << 14;
  RunOptions options;
  options.threads = threads;
  std::vector<std::uint16_t> partMost((cellCount + kCellsPerPart - 1) / kCellsPerPart, 0);
  runParts(
      partMost.size(),
      [&](std::size_t part) {
        const std::uint64_t end = std::min<std::uint64_t>(cellCount, (part + 1) * kCellsPerPart);
        for (std::uint64_t i = part * kCellsPerPart; i < end; ++i) {
          double most = 0.0;
          for (std::uint64_t k = start_[i]; k < start_[i + 1]; ++k)
            most = std::max(most, static_cast<double>(entries_[k].radius));
          reach_[i] = static_cast<std::uint16_t>(std::min(65535.0, std::ceil(most / tubeStep_)));
          partMost[part] = std::max(partMost[part], reach_[i]);
        }
      },
      options);
  for (const std::uint16_t most : partMost) reachMost_ = std::max(reachMost_, most * tubeStep_);
}

double SegmentIndex::boundNear(const Vec3d& q) const {
  int home[3];
  if (empty() || !grid_.cellOf(q.x, q.y, q.z, home)) return kInfinity;
  double best = kInfinity;
  // Every sample of an entry lies within its sphere.
  const auto within = [&](const float* centre, float radius) {
    const Vec3d c{centre[0], centre[1], centre[2]};
    best = std::min(best, std::sqrt(squaredDistance(q, c)) + static_cast<double>(radius));
  };
  const auto visit = [&](const int* cell) {
    const std::uint64_t i = grid_.indexOf(cell);
    for (std::uint64_t k = start_[i]; k < start_[i + 1]; ++k) within(entries_[k].centre, entries_[k].radius);
  };
  // The cells around q ring by ring, until one holds a segment.
  const int maxRing = std::max({grid_.dims[0], grid_.dims[1], grid_.dims[2]});
  for (int ring = 0; ring <= maxRing && best == kInfinity; ++ring) grid_.forEachCellOfRing(home, ring, visit);
  for (const LongEntry& e : long_) within(e.centre, e.radius);
  return best * kWiden;
}

const SegmentSamples& SegmentIndex::samplesOf(std::uint32_t segment, SampleCache& cache) const {
  const std::uint64_t key = static_cast<std::uint64_t>(segment) + 1;
  SampleCache::Slot& slot = cache.slots_[(key * 0x9E3779B97F4A7C15ull) >> 55];
  if (slot.key != key) {
    const std::uint32_t curve = static_cast<std::uint32_t>(
        std::upper_bound(firstSegment_.begin(), firstSegment_.end(), segment) - firstSegment_.begin() - 1);
    evaluateSlot(key, curve, segment - firstSegment_[curve], curves_, n_, slot);
  }
  return slot;
}

double SegmentIndex::nearSegment(const Vec3d& q, std::uint32_t segment, SampleCache& cache) const {
  double best = kInfinity;
  const std::uint32_t total = firstSegment_.empty() ? 0 : firstSegment_.back();
  if (segment >= total) return best;
  for (std::uint32_t g = segment == 0 ? 0 : segment - 1; g <= segment + 1 && g < total; ++g) {
    const SampleCache::Slot& slot = samplesOf(g, cache);
    for (int k = 0; k < slot.count; ++k) {
      const double dx = q.x - static_cast<double>(slot.xyz[3 * k]);
      const double dy = q.y - static_cast<double>(slot.xyz[3 * k + 1]);
      const double dz = q.z - static_cast<double>(slot.xyz[3 * k + 2]);
      best = std::min(best, dx * dx + dy * dy + dz * dz);
    }
  }
  return best;
}

void SegmentIndex::nearestOfRun(const Vec3d* q, const double* bound, std::size_t count, double* best,
                                SampleCache& cache, std::uint32_t* nearest) const {
  for (std::size_t i = 0; i < count; ++i) best[i] = kInfinity;
  if (nearest != nullptr) std::fill(nearest, nearest + count, kNoSegment);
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
  const double spreadRoot = std::sqrt(spread);
  const double around = (spreadRoot + farthest) * kWiden;

  bool marked[kMaxSamplesPerSegment];
  // The segment's samples against the marked queries.
  const auto search = [&](std::uint32_t segment) {
    const SampleCache::Slot& slot = samplesOf(segment, cache);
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
            if (nearest != nullptr) nearest[i] = segment;
          }
        }
      }
    }
  };
  // An entry in a cell: its sphere against the run's and each query's reach, then its tube.
  const auto capsule = [&](const Entry& e) {
    const Vec3d c{e.centre[0], e.centre[1], e.centre[2]};
    const double r = e.radius;
    if (count > 1 && squaredDistance(c, centre) > squared(around + r) * kWiden) return;
    const Chord chord = chordOf(e.centre, e.halfChord, chordStep_);
    const double tube = e.tube * tubeStep_;
    bool any = false;
    for (std::size_t i = 0; i < count; ++i) {
      marked[i] = squaredDistance(c, q[i]) <= squared(reach[i] + r) * kWiden &&
                  chordSquaredDistance(q[i], chord.start, chord.along) <= squared(reach[i] + tube) * kWiden;
      any = any || marked[i];
    }
    if (any) search(e.segment);
  };
  const auto sphere = [&](const LongEntry& e) {
    const Vec3d c{e.centre[0], e.centre[1], e.centre[2]};
    const double r = e.radius;
    if (squaredDistance(c, centre) > squared(around + r) * kWiden) return;
    bool any = false;
    for (std::size_t i = 0; i < count; ++i) {
      marked[i] = squaredDistance(c, q[i]) <= squared(reach[i] + r) * kWiden;
      any = any || marked[i];
    }
    if (any) search(firstSegment_[e.curve] + e.segment);
  };
  // How far the run still looks, as its queries' reaches narrow.
  const auto aroundNow = [&] {
    double most = 0.0;
    for (std::size_t i = 0; i < count; ++i) most = std::max(most, reach[i]);
    return (spreadRoot + most) * kWiden;
  };
  forEntriesNear(centre, aroundNow, capsule, sphere);
}

template <class Around, class Capsule, class Sphere>
void SegmentIndex::forEntriesNear(const Vec3d& centre, const Around& around, const Capsule& capsule,
                                  const Sphere& sphere) const {
  if (!entries_.empty()) {
    int lo[3] = {0, 0, 0};
    int hi[3] = {grid_.dims[0] - 1, grid_.dims[1] - 1, grid_.dims[2] - 1};
    // A cell's entries lie within its reach of it, and no reach is larger than the largest.
    const double first = around();
    const double span = (first + reachMost_) * kWiden;
    if (std::isfinite(span)) {
      grid_.cellOf(centre.x - span, centre.y - span, centre.z - span, lo);
      grid_.cellOf(centre.x + span, centre.y + span, centre.z + span, hi);
    }
    // The squared gap from the centre to each row of cells along each axis. Cells are placed
    // with rounding, so each cell's box is widened by a hair before it is ruled out.
    const double slack = grid_.size * 1e-6;
    const double at[3] = {centre.x, centre.y, centre.z};
    SearchRoom& room = searchRoom();
    room.gaps.resize(static_cast<std::size_t>(hi[0] - lo[0] + hi[1] - lo[1] + hi[2] - lo[2] + 3));
    double* gap[3] = {room.gaps.data(), room.gaps.data() + (hi[0] - lo[0] + 1),
                      room.gaps.data() + (hi[0] - lo[0] + hi[1] - lo[1] + 2)};
    for (int a = 0; a < 3; ++a) {
      for (int cell = lo[a]; cell <= hi[a]; ++cell) {
        // The outer cells hold what lies beyond the grid's box too.
        const double from = cell == 0 ? -kInfinity : grid_.origin[a] + cell * grid_.size - slack;
        const double to = cell == grid_.dims[a] - 1 ? kInfinity : grid_.origin[a] + (cell + 1) * grid_.size + slack;
        const double d = at[a] < from ? from - at[a] : (at[a] > to ? at[a] - to : 0.0);
        gap[a][cell - lo[a]] = d * d;
      }
    }
    // The cells within reach, nearest first: the samples found in them narrow the search of
    // the others, each ruled out by the reach left when its turn comes.
    std::vector<SearchRoom::Cell>& cells = room.cells;
    cells.clear();
    int cell[3];
    for (cell[2] = lo[2]; cell[2] <= hi[2]; ++cell[2]) {
      const double gz = gap[2][cell[2] - lo[2]];
      for (cell[1] = lo[1]; cell[1] <= hi[1]; ++cell[1]) {
        const double gyz = gz + gap[1][cell[1] - lo[1]];
        cell[0] = lo[0];
        const std::uint64_t row = grid_.indexOf(cell);
        for (int x = 0; x <= hi[0] - lo[0]; ++x) {
          const std::uint64_t i = row + static_cast<std::uint64_t>(x);
          if (start_[i] == start_[i + 1]) continue;
          const double g = gyz + gap[0][x];
          if (g > squared(first + reach_[i] * tubeStep_) * kWiden) continue;
          cells.push_back({g, i});
        }
      }
    }
    std::sort(cells.begin(), cells.end(),
              [](const SearchRoom::Cell& a, const SearchRoom::Cell& b) { return a.gap < b.gap || (a.gap == b.gap && a.index < b.index); });
    for (const SearchRoom::Cell& c : cells) {
      if (c.gap > squared(around() + reach_[c.index] * tubeStep_) * kWiden) continue;
      for (std::uint32_t k = start_[c.index]; k < start_[c.index + 1]; ++k) capsule(entries_[k]);
    }
  }
  for (const LongEntry& e : long_) sphere(e);
}

namespace {

// The distances of the samples of curve c of `from` to the nearest samples of `to`, into `out`.
void distancesAlongCurve(const CurveStore& from, std::size_t c, const SegmentIndex& to, int n, bool atPoints, float* out,
                         SegmentIndex::SampleCache& cache) {
  // The last finite sample before and its distance, which bound the next ones.
  bool havePrevious = false;
  Vec3d previous;
  double previousDistance = 0.0;
  std::uint32_t previousNearest = SegmentIndex::kNoSegment;  // the segment that held it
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
      std::uint32_t nearest[kMaxSamplesPerSegment];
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
        // Points lie a segment apart, so their bound is loose. The segment that held the
        // nearest sample before, or one beside it, most often holds a sample about as near
        // now: the nearest of those bounds the search. Without one, they are searched first
        // within a little more than the distance before (a nearest found within the reach
        // searched is exact), and again within the bound where one was not.
        bool missed = true;
        if (atPoints && havePrevious && previousNearest != SegmentIndex::kNoSegment) {
          for (std::size_t k = 0; k < count; ++k)
            bound[k] = std::min(bound[k], std::sqrt(to.nearSegment(q[k], previousNearest, cache)));
        } else if (atPoints && havePrevious) {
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
            to.nearestOfRun(q, guess, count, best, cache, nearest);
            // A sample found beyond the guess may not be the nearest: others there were passed over.
            missed = false;
            for (std::size_t k = 0; k < count; ++k) missed = missed || !(best[k] <= guess[k] * guess[k]);
          }
        }
        if (missed) to.nearestOfRun(q, bound, count, best, cache, nearest);
        // Bounds are upper bounds by the triangle inequality; should rounding ever
        // have made one too tight, the run is searched again without them.
        missed = false;
        for (std::size_t k = 0; k < count; ++k) missed = missed || best[k] == kInfinity;
        if (missed && !to.empty()) {
          std::fill(bound, bound + count, kInfinity);
          to.nearestOfRun(q, bound, count, best, cache, nearest);
        }
        previousNearest = nearest[count - 1];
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

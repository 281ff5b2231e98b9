#include "region_membership.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <utility>
#include <vector>

#include "segment_box.h"
#include "smooth_curve.h"
#include "uniform_grid.h"

namespace {

double dot(const Vec3d& u, const Vec3d& v) { return (u.x * v.x + u.y * v.y) + u.z * v.z; }

bool sphereTouches(const Region& region, const Vec3d& a, const Vec3d& b) {
  const Vec3d d{b.x - a.x, b.y - a.y, b.z - a.z};
  const Vec3d w{region.centre.x - a.x, region.centre.y - a.y, region.centre.z - a.z};
  const double dd = dot(d, d);
  // A zero-length segment keeps t at 0 instead of dividing 0 by 0. With a = (0,0,0), b = (4,0,0)
  // and centre (6,0,0), t is 24/16 = 1.5 and clamps to 1, the end b.
  double t = dd > 0.0 ? dot(w, d) / dd : 0.0;
  t = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
  const Vec3d e{(a.x + d.x * t) - region.centre.x, (a.y + d.y * t) - region.centre.y,
                (a.z + d.z * t) - region.centre.z};
  return dot(e, e) <= region.radius * region.radius;
}

// Cuts [t0, t1] by one axis's pair of planes; false once it is empty.
bool clipAxis(double a, double d, double low, double high, double& t0, double& t1) {
  // Parallel to the planes, the axis either rejects the whole segment or leaves the interval as it
  // is; dividing could give NaN.
  if (d == 0.0) return low <= a && a <= high;
  double ta = (low - a) / d;
  double tb = (high - a) / d;
  if (ta > tb) std::swap(ta, tb);
  if (ta > t0) t0 = ta;
  if (tb < t1) t1 = tb;
  return t0 <= t1;
}

bool boxTouches(const Region& region, const Vec3d& a, const Vec3d& b) {
  // The three calls narrow one shared interval. If x leaves [0.25, 0.5] and y allows [0.75, 1], t0
  // exceeds t1 and z is not tried.
  double t0 = 0.0;
  double t1 = 1.0;
  return clipAxis(a.x, b.x - a.x, region.low.x, region.high.x, t0, t1) &&
         clipAxis(a.y, b.y - a.y, region.low.y, region.high.y, t0, t1) &&
         clipAxis(a.z, b.z - a.z, region.low.z, region.high.z, t0, t1);
}

constexpr std::size_t kBlock = 16;

// The boxes of the curve's blocks of kBlock segments (m >= 2).
template <typename Points>
void measureBlocks(const Points& points, std::size_t m, std::vector<SegmentBox>& blocks) {
  blocks.clear();
  const std::size_t segments = m - 1;
  for (std::size_t s0 = 0; s0 < segments; s0 += kBlock) blocks.push_back(blockBox(points, m, s0, std::min(segments, s0 + kBlock)));
}

// `blocks`: the curve's block boxes, measured once when several regions ask (null: measured here).
template <typename Points>
bool smoothCurveTouches(const Region& region, const Points& points, std::size_t m, int n,
                        const SegmentBox* blocks = nullptr) {
  if (m == 0) return false;
  if (m == 1) return pointInside(region, points(0));
  Vec3d low;
  Vec3d high;
  region.bounds(low, high);
  const SmoothCurve<Points> curve(points, m);
  Vec3d previous;
  bool started = false;
  bool hit = false;
  // A chord's start that lies in a segment passed over is sampled only when a chord needs it.
  bool pending = false;
  std::size_t pendingSegment = 0;
  // Blocks of segments far from the region are passed over whole, then segments one by one.
  const std::size_t segments = curve.segmentCount();
  for (std::size_t s0 = 0; s0 < segments && !hit; s0 += kBlock) {
    const std::size_t s1 = std::min(segments, s0 + kBlock);
    const SegmentBox block = blocks != nullptr ? blocks[s0 / kBlock] : blockBox(points, m, s0, s1);
    if (!boxesOverlap(block.low, block.high, low, high)) {
      // The next chord starts at the block's last sample.
      pending = true;
      pendingSegment = s1 - 1;
      started = true;
      continue;
    }
    for (std::size_t s = s0; s < s1 && !hit; ++s) {
      const SegmentBox box = segmentBox(points, m, s);
      if (!boxesOverlap(box.low, box.high, low, high)) {
        // Nothing of this segment reaches the region; the next chord starts at its last sample.
        pending = true;
        pendingSegment = s;
        started = true;
        continue;
      }
      if (pending) {
        previous = curve.sample(pendingSegment, SmoothCurve<Points>::samplesOf(pendingSegment, n) - 1, n);
        pending = false;
      }
      curve.segment(s, n, [&](const Vec3d& p) {
        if (started && !hit) hit = segmentTouches(region, previous, p);
        previous = p;
        started = true;
      });
    }
  }
  return hit;
}

// Whether a chord of segment s that smoothCurveTouches tests touches the region: the joint
// sample before the segment to its first sample (s > 0), then sample to sample; each chord
// tested as that walk tests it (from its earlier sample to its later), the samples worked out
// one at a time from the segment's end that is asked for first (`fromEnd`), so that a touch
// near that end costs a few samples, not the segment's twenty.
template <typename Points>
bool chordOfSegmentTouches(const SmoothCurve<Points>& curve, std::size_t s, int n, const Region& region, bool fromEnd) {
  const int atLeastTwo = n < 2 ? 2 : n;
  const std::size_t count = SmoothCurve<Points>::samplesOf(s, atLeastTwo);
  // Chord k runs from sample k - 1 to sample k (sample -1: the joint sample before s).
  const std::size_t firstChord = s > 0 ? 0 : 1;
  const auto sampleBefore = [&](std::size_t k) {
    return k > 0 ? curve.sample(s, k - 1, n) : curve.sample(s - 1, SmoothCurve<Points>::samplesOf(s - 1, atLeastTwo) - 1, n);
  };
  if (!fromEnd) {
    Vec3d previous = sampleBefore(firstChord);
    for (std::size_t k = firstChord; k < count; ++k) {
      const Vec3d p = curve.sample(s, k, n);
      if (segmentTouches(region, previous, p)) return true;
      previous = p;
    }
    return false;
  }
  Vec3d later = curve.sample(s, count - 1, n);
  for (std::size_t k = count; k-- > firstChord;) {
    const Vec3d earlier = sampleBefore(k);
    if (segmentTouches(region, earlier, later)) return true;
    later = earlier;
  }
  return false;
}

// A quick answer for most curves that touch some region: an input point inside a region makes
// the segments on either side of it the likely ones to touch it. Each is accepted only as the
// walk below would accept it (its box meets the region's bounds and one of its chords touches
// the region); none found says nothing.
template <typename Points>
std::size_t touchedBesideAPoint(const RegionGrid& grid, const SmoothCurve<Points>& curve, const Points& points,
                                std::size_t m, int n) {
  const std::size_t count = grid.size();
  const std::size_t segments = m - 1;
  // A region a curve passes through mostly holds a run of its points: every kStride-th point
  // finds most of them in a fraction of the look-ups (the walk finds the others).
  constexpr std::size_t kStride = 4;
  for (std::size_t i = 0; i < m; i += kStride) {
    const Vec3d p = points(i);
    const std::uint32_t* first = nullptr;
    const std::uint32_t* last = nullptr;
    grid.listedAt(p, first, last);
    for (const std::uint32_t* r = first; r != last; ++r) {
      const Vec3d& low = grid.low(*r);
      const Vec3d& high = grid.high(*r);
      if (!boxesOverlap(p, p, low, high) || !pointInside(grid.region(*r), p)) continue;
      // The segment that starts at the point from its start, the one that ends there from its end.
      for (const std::size_t s : {i, i - 1}) {
        if (s >= segments) continue;  // i - 1 wraps for i == 0
        const SegmentBox box = segmentBox(points, m, s);
        if (boxesOverlap(box.low, box.high, low, high) && chordOfSegmentTouches(curve, s, n, grid.region(*r), s != i))
          return *r;
      }
    }
  }
  return count;
}

// Whether a sphere surely holds no point of a box: its centre is farther from the box than its
// radius by more than the rounding of any chord test could make up (a part in 10^9 of the
// squares of the coordinates). A box is never ruled out so; the chords inside the box then
// miss the sphere, as the chord tests would say.
bool sphereMissesBox(const Region& region, const SegmentBox& box) {
  if (region.shape != Region::Shape::sphere) return false;
  const double c[3] = {region.centre.x, region.centre.y, region.centre.z};
  const double low[3] = {box.low.x, box.low.y, box.low.z};
  const double high[3] = {box.high.x, box.high.y, box.high.z};
  double outside = 0.0;
  double largest = 0.0;
  for (int a = 0; a < 3; ++a) {
    const double e = c[a] < low[a] ? low[a] - c[a] : (c[a] > high[a] ? c[a] - high[a] : 0.0);
    outside += e * e;
    largest = std::max({largest, std::fabs(c[a]), std::fabs(low[a]), std::fabs(high[a])});
  }
  const double r2 = region.radius * region.radius;
  return outside > r2 + 1e-9 * (r2 + largest * largest);
}

// Segment by segment along the curve (m >= 2), each against the regions whose bounds reach its
// box, with the chords smoothCurveTouches tests for each: the joint sample before the segment to
// its first, then sample to sample.
template <typename Points>
std::size_t firstTouched(const RegionGrid& grid, const Points& points, std::size_t m, int n) {
  const std::size_t count = grid.size();
  thread_local std::vector<std::uint32_t> nearBlock;
  thread_local std::vector<std::uint32_t> nearSegment;
  const SmoothCurve<Points> curve(points, m);
  const std::size_t segments = curve.segmentCount();
  Vec3d previous;
  std::size_t sampledNext = 0;  // previous is the last sample of segment sampledNext - 1 (when > 0)
  for (std::size_t s0 = 0; s0 < segments; s0 += kBlock) {
    const std::size_t s1 = std::min(segments, s0 + kBlock);
    const SegmentBox block = blockBox(points, m, s0, s1);
    grid.near(block.low, block.high, nearBlock);
    if (nearBlock.empty()) continue;
    for (std::size_t s = s0; s < s1; ++s) {
      const SegmentBox box = segmentBox(points, m, s);
      nearSegment.clear();
      for (const std::uint32_t i : nearBlock)
        if (boxesOverlap(box.low, box.high, grid.low(i), grid.high(i)) && !sphereMissesBox(grid.region(i), box))
          nearSegment.push_back(i);
      if (nearSegment.empty()) continue;
      bool started = s > 0;
      if (started && sampledNext != s) {
        const std::size_t last = SmoothCurve<Points>::samplesOf(s - 1, n < 2 ? 2 : n) - 1;
        previous = curve.sample(s - 1, last, n);
      }
      std::size_t found = count;
      curve.segment(s, n, [&](const Vec3d& p) {
        if (started && found == count) {
          for (const std::uint32_t i : nearSegment) {
            if (segmentTouches(grid.region(i), previous, p)) {
              found = i;
              break;
            }
          }
        }
        previous = p;
        started = true;
      });
      if (found != count) return found;
      sampledNext = s + 1;
    }
  }
  return count;
}

}  // namespace

bool segmentTouches(const Region& region, const Vec3d& a, const Vec3d& b) {
  return region.shape == Region::Shape::sphere ? sphereTouches(region, a, b) : boxTouches(region, a, b);
}

// A segment of zero length goes through the same closed tests, so points and chords agree at the
// surface.
bool pointInside(const Region& region, const Vec3d& p) { return segmentTouches(region, p, p); }

bool curveTouches(const Region& region, const CurveStore& store, std::size_t curve, std::int32_t samplesPerSegment) {
  const std::size_t m = store.pointCount(curve);
  const std::uint64_t first = store.firstTriplet(curve);
  return store.withPoints([&](auto triplets) {
    using Scalar = typename decltype(triplets)::value_type;
    const TripletPoints<Scalar> points{triplets + 3 * first};
    return smoothCurveTouches(region, points, m, samplesPerSegment);
  });
}

bool polylineTouches(const Region& region, const Polyline& polyline, std::int32_t samplesPerSegment) {
  const PolylinePoints points{polyline};
  return smoothCurveTouches(region, points, polyline.size(), samplesPerSegment);
}

void curveTouchesEach(const Region* const* regions, std::size_t count, const CurveStore& store, std::size_t curve,
                      std::uint8_t* touched, std::int32_t samplesPerSegment) {
  const std::size_t m = store.pointCount(curve);
  const std::uint64_t first = store.firstTriplet(curve);
  store.withPoints([&](auto triplets) {
    using Scalar = typename decltype(triplets)::value_type;
    const TripletPoints<Scalar> points{triplets + 3 * first};
    thread_local std::vector<SegmentBox> blocks;
    if (m >= 2) measureBlocks(points, m, blocks);
    const SegmentBox* measured = m >= 2 ? blocks.data() : nullptr;
    for (std::size_t i = 0; i < count; ++i)
      touched[i] = smoothCurveTouches(*regions[i], points, m, samplesPerSegment, measured) ? 1 : 0;
  });
}

namespace {

// The grid's cells: about two per region over the box of their bounds, no smaller than the
// middle region's widest side, at most 256 a side, and larger while the regions would be listed
// in more than 16 cells each on average.
constexpr int kMaxCellsPerAxis = 256;

}  // namespace

RegionGrid::RegionGrid(const Region* const* regions, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    if (!regions[i]->valid()) continue;
    Vec3d low;
    Vec3d high;
    regions[i]->bounds(low, high);
    regions_.push_back(regions[i]);
    given_.push_back(i);
    lows_.push_back(low);
    highs_.push_back(high);
  }
  if (regions_.empty()) return;
  double lo[3] = {lows_[0].x, lows_[0].y, lows_[0].z};
  double hi[3] = {highs_[0].x, highs_[0].y, highs_[0].z};
  std::vector<double> widest;
  for (std::size_t i = 0; i < regions_.size(); ++i) {
    const double l[3] = {lows_[i].x, lows_[i].y, lows_[i].z};
    const double h[3] = {highs_[i].x, highs_[i].y, highs_[i].z};
    double w = 0.0;
    for (int a = 0; a < 3; ++a) {
      lo[a] = std::min(lo[a], l[a]);
      hi[a] = std::max(hi[a], h[a]);
      w = std::max(w, h[a] - l[a]);
    }
    widest.push_back(w);
  }
  std::nth_element(widest.begin(), widest.begin() + static_cast<std::ptrdiff_t>(widest.size() / 2), widest.end());
  double extent = 0.0;
  for (int a = 0; a < 3; ++a) extent = std::max(extent, hi[a] - lo[a]);
  double edge = std::max(widest[widest.size() / 2], extent / kMaxCellsPerAxis);
  const double volume = (hi[0] - lo[0] + edge) * (hi[1] - lo[1] + edge) * (hi[2] - lo[2] + edge);
  edge = std::max(edge, std::cbrt(volume / (2.0 * static_cast<double>(regions_.size()))));
  if (!(edge > 0.0) || !std::isfinite(edge)) edge = extent > 0.0 && std::isfinite(extent) ? extent : 1.0;
  for (int a = 0; a < 3; ++a) origin_[a] = lo[a];
  for (;;) {
    inverse_ = 1.0 / edge;
    for (int a = 0; a < 3; ++a)
      dims_[a] = static_cast<int>(std::min<double>(kMaxCellsPerAxis, std::floor((hi[a] - lo[a]) * inverse_) + 1.0));
    std::uint64_t listed = 0;
    for (std::size_t i = 0; i < regions_.size(); ++i) {
      int from[3];
      int to[3];
      cellsOf(lows_[i], highs_[i], from, to);
      listed += static_cast<std::uint64_t>(to[0] - from[0] + 1) * static_cast<std::uint64_t>(to[1] - from[1] + 1) *
                static_cast<std::uint64_t>(to[2] - from[2] + 1);
    }
    if (listed > 16 * regions_.size() && (dims_[0] > 1 || dims_[1] > 1 || dims_[2] > 1)) {
      edge *= 1.5;
      continue;
    }
    break;
  }
  const std::size_t cells = static_cast<std::size_t>(dims_[0]) * static_cast<std::size_t>(dims_[1]) *
                            static_cast<std::size_t>(dims_[2]);
  starts_.assign(cells + 1, 0);
  const auto forEachCell = [this](std::size_t i, auto&& f) {
    int from[3];
    int to[3];
    cellsOf(lows_[i], highs_[i], from, to);
    for (int z = from[2]; z <= to[2]; ++z)
      for (int y = from[1]; y <= to[1]; ++y)
        for (int x = from[0]; x <= to[0]; ++x)
          f((static_cast<std::size_t>(z) * static_cast<std::size_t>(dims_[1]) + static_cast<std::size_t>(y)) *
                static_cast<std::size_t>(dims_[0]) +
            static_cast<std::size_t>(x));
  };
  for (std::size_t i = 0; i < regions_.size(); ++i) forEachCell(i, [&](std::size_t cell) { ++starts_[cell + 1]; });
  for (std::size_t c = 0; c < cells; ++c) starts_[c + 1] += starts_[c];
  regionsOf_.resize(starts_[cells]);
  std::vector<std::uint32_t> fill(starts_.begin(), starts_.end() - 1);
  for (std::size_t i = 0; i < regions_.size(); ++i)
    forEachCell(i, [&](std::size_t cell) { regionsOf_[fill[cell]++] = static_cast<std::uint32_t>(i); });
}

void RegionGrid::cellsOf(const Vec3d& low, const Vec3d& high, int from[3], int to[3]) const {
  const double lows[3] = {low.x, low.y, low.z};
  const double highs[3] = {high.x, high.y, high.z};
  for (int a = 0; a < 3; ++a) {
    from[a] = clampedCell(lows[a], origin_[a], inverse_, dims_[a]);
    to[a] = std::max(from[a], clampedCell(highs[a], origin_[a], inverse_, dims_[a]));
  }
}

void RegionGrid::listedAt(const Vec3d& p, const std::uint32_t*& first, const std::uint32_t*& last) const {
  first = last = regionsOf_.data();
  if (regions_.empty()) return;
  // As cellsOf, for one point: a non-negative value truncates as it floors.
  const double v[3] = {p.x, p.y, p.z};
  std::size_t at[3];
  for (int a = 0; a < 3; ++a) {
    double f = (v[a] - origin_[a]) * inverse_;
    if (!(f >= 0.0)) f = 0.0;
    const double end = static_cast<double>(dims_[a] - 1);
    if (f > end) f = end;
    at[a] = static_cast<std::size_t>(f);
  }
  const std::size_t cell = (at[2] * static_cast<std::size_t>(dims_[1]) + at[1]) * static_cast<std::size_t>(dims_[0]) + at[0];
  first = regionsOf_.data() + starts_[cell];
  last = regionsOf_.data() + starts_[cell + 1];
}

void RegionGrid::near(const Vec3d& low, const Vec3d& high, std::vector<std::uint32_t>& out) const {
  out.clear();
  if (regions_.empty()) return;
  int from[3];
  int to[3];
  cellsOf(low, high, from, to);
  for (int z = from[2]; z <= to[2]; ++z) {
    for (int y = from[1]; y <= to[1]; ++y) {
      for (int x = from[0]; x <= to[0]; ++x) {
        const std::size_t cell =
            (static_cast<std::size_t>(z) * static_cast<std::size_t>(dims_[1]) + static_cast<std::size_t>(y)) *
                static_cast<std::size_t>(dims_[0]) +
            static_cast<std::size_t>(x);
        for (std::uint32_t e = starts_[cell]; e < starts_[cell + 1]; ++e) {
          const std::uint32_t i = regionsOf_[e];
          if (boxesOverlap(low, high, lows_[i], highs_[i])) out.push_back(i);
        }
      }
    }
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
}

std::size_t curveTouchesAny(const RegionGrid& grid, const CurveStore& store, std::size_t curve,
                            std::int32_t samplesPerSegment) {
  const std::size_t count = grid.size();
  const std::size_t m = store.pointCount(curve);
  if (m == 0 || count == 0) return count;
  const std::uint64_t first = store.firstTriplet(curve);
  return store.withPoints([&](auto triplets) {
    using Scalar = typename decltype(triplets)::value_type;
    const TripletPoints<Scalar> points{triplets + 3 * first};
    if (m == 1) {
      for (std::size_t i = 0; i < count; ++i)
        if (pointInside(grid.region(i), points(0))) return i;
      return count;
    }
    const std::size_t quick = touchedBesideAPoint(grid, SmoothCurve<TripletPoints<Scalar>>(points, m), points, m, samplesPerSegment);
    return quick < count ? quick : firstTouched(grid, points, m, samplesPerSegment);
  });
}

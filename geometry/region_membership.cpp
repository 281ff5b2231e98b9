#include "region_membership.h"

#include <algorithm>
#include <type_traits>
#include <utility>
#include <vector>

#include "segment_box.h"
#include "smooth_curve.h"

namespace {

double dot(const Vec3d& u, const Vec3d& v) { return (u.x * v.x + u.y * v.y) + u.z * v.z; }

bool sphereTouches(const Region& region, const Vec3d& a, const Vec3d& b) {
  const Vec3d d{b.x - a.x, b.y - a.y, b.z - a.z};
  const Vec3d w{region.centre.x - a.x, region.centre.y - a.y, region.centre.z - a.z};
  const double dd = dot(d, d);
  double t = dd > 0.0 ? dot(w, d) / dd : 0.0;
  t = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
  const Vec3d e{(a.x + d.x * t) - region.centre.x, (a.y + d.y * t) - region.centre.y,
                (a.z + d.z * t) - region.centre.z};
  return dot(e, e) <= region.radius * region.radius;
}

// Cuts [t0, t1] by one axis's pair of planes; false once it is empty.
bool clipAxis(double a, double d, double low, double high, double& t0, double& t1) {
  if (d == 0.0) return low <= a && a <= high;
  double ta = (low - a) / d;
  double tb = (high - a) / d;
  if (ta > tb) std::swap(ta, tb);
  if (ta > t0) t0 = ta;
  if (tb < t1) t1 = tb;
  return t0 <= t1;
}

bool boxTouches(const Region& region, const Vec3d& a, const Vec3d& b) {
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

}  // namespace

bool segmentTouches(const Region& region, const Vec3d& a, const Vec3d& b) {
  return region.shape == Region::Shape::sphere ? sphereTouches(region, a, b) : boxTouches(region, a, b);
}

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

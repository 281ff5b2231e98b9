// The two bounds of a segment's smooth curve, side by side in one translation unit: the box the
// dissection tests regions against and the sphere the rasteriser culls and measures with. Each
// holds every sample the sampler gives for its segment.
#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <vector>

#include "curve_sampler.h"
#include "drawn_curve.h"
#include "segment_box.h"
#include "smooth_curve.h"

namespace {

double squaredDistance(const Vec3d& a, const Vec3d& b) {
  return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z);
}

}  // namespace

TEST(SegmentBounds, BoxAndSphereHoldEverySampleOfTheirSegment) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> coordinate(-3.0, 3.0);
  for (const std::size_t m : {2u, 3u, 4u, 9u}) {
    Polyline p(m);
    for (Vec3d& v : p) v = {coordinate(rng), coordinate(rng), coordinate(rng)};
    const std::vector<Vec3d> samples = sampleCurve(p, kSamplesPerSegment);
    const PolylinePoints points{p};
    const std::size_t perSegment = kSamplesPerSegment - 1;
    for (std::size_t s = 0; s + 1 < m; ++s) {
      const SegmentBox box = segmentBox(points, m, s);
      // The halves of the pieces around the segment's ends, as the rasteriser takes them.
      Vec3d c1;
      Vec3d c2;
      if (m >= 3 && s >= 1) c1 = drawn_curve_detail::halfway(controlPoint(p[s - 1], p[s], p[s + 1]), p[s + 1]);
      if (m >= 3 && s + 2 < m) c2 = drawn_curve_detail::halfway(p[s], controlPoint(p[s], p[s + 1], p[s + 2]));
      const drawn_curve_detail::SegmentSphere sphere = drawn_curve_detail::segmentSphere(
          p[s], p[s + 1], m >= 3 && s >= 1 ? &c1 : nullptr, m >= 3 && s + 2 < m ? &c2 : nullptr);
      const Vec3d middle = drawn_curve_detail::halfway(p[s], p[s + 1]);
      for (std::size_t k = s * perSegment; k <= (s + 1) * perSegment; ++k) {
        const Vec3d& q = samples[k];
        SCOPED_TRACE(testing::Message() << m << " points, segment " << s << ", sample " << k);
        EXPECT_TRUE(boxesOverlap(q, q, box.low, box.high));
        EXPECT_LE(squaredDistance(q, middle), sphere.squaredRadius * (1.0 + 1e-12));
      }
    }
  }
}

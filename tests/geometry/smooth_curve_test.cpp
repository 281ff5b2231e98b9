#include "smooth_curve.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <vector>

#include "curve_sampler.h"

namespace {

std::vector<Vec3d> segmentBySegment(const Polyline& polyline, int n) {
  const PolylinePoints points{polyline};
  const SmoothCurve<PolylinePoints> curve(points, polyline.size());
  std::vector<Vec3d> out;
  curve.samples(n, [&](const Vec3d& s) { out.push_back(s); });
  return out;
}

// The sampler builds its sample list in one pass; evaluating segment by segment must give
// the very same doubles, for every length of curve and every density.
TEST(SmoothCurve, SegmentBySegmentIsTheSamplerBitForBit) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> coordinate(-100.0, 100.0);
  for (std::size_t m = 0; m <= 9; ++m) {
    for (const int n : {0, 1, 2, 3, 7, 19, 20, 32}) {
      Polyline polyline;
      for (std::size_t i = 0; i < m; ++i) polyline.push_back({coordinate(rng), coordinate(rng), coordinate(rng)});
      const std::vector<Vec3d> expected = sampleCurve(polyline, n);
      const std::vector<Vec3d> got = segmentBySegment(polyline, n);
      ASSERT_EQ(got.size(), expected.size()) << m << " points, " << n << " per segment";
      for (std::size_t k = 0; k < got.size(); ++k) {
        ASSERT_EQ(got[k], expected[k]) << m << " points, " << n << " per segment, sample " << k;
      }
    }
  }
}

TEST(SmoothCurve, FloatTripletsGiveTheSamplesOfTheWidenedPoints) {
  const std::vector<float> xyz = {0.1f, 0.2f, 0.3f, 1.7f, -0.4f, 2.0f, 3.3f, 0.9f, 1.1f, 4.0f, 4.0f, -1.0f};
  const Polyline widened = {{0.1f, 0.2f, 0.3f}, {1.7f, -0.4f, 2.0f}, {3.3f, 0.9f, 1.1f}, {4.0f, 4.0f, -1.0f}};
  const TripletPoints<float> points{xyz.data()};
  const SmoothCurve<TripletPoints<float>> curve(points, 4);
  std::vector<Vec3d> got;
  curve.samples(20, [&](const Vec3d& s) { got.push_back(s); });
  EXPECT_EQ(got, sampleCurve(widened, 20));
}

// Segment sizes: n for the first segment, n - 1 for each later one; the joints are the points.
TEST(SmoothCurve, SegmentsMeetAtTheInputPoints) {
  const Polyline square = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  const PolylinePoints points{square};
  const SmoothCurve<PolylinePoints> curve(points, square.size());
  ASSERT_EQ(curve.segmentCount(), 3u);
  for (std::size_t s = 0; s < 3; ++s) {
    std::vector<Vec3d> seg;
    curve.segment(s, 3, [&](const Vec3d& p) { seg.push_back(p); });
    ASSERT_EQ(seg.size(), SmoothCurve<PolylinePoints>::samplesOf(s, 3));
    EXPECT_NEAR(seg.back().x, square[s + 1].x, 1e-15);
    EXPECT_NEAR(seg.back().y, square[s + 1].y, 1e-15);
  }
  // The blend at theta = pi/4 of the square at 3 per segment, worked by hand: (1.125, 0.5, 0).
  std::vector<Vec3d> middle;
  curve.segment(1, 3, [&](const Vec3d& p) { middle.push_back(p); });
  EXPECT_NEAR(middle[0].x, 1.125, 1e-15);
  EXPECT_NEAR(middle[0].y, 0.5, 1e-15);
}

}  // namespace

/*
 * Builds small curve stores and compares what they report with values known from the input.
 * Doubles made from polylines must come back exactly, chunk boxes are checked against samples of
 * the smooth curves, and a borrowed float block is read while its count of available triplets
 * falls. A store cut to its leading curves must reuse the same triplets yet bound only the curves
 * it keeps.
 */
#include "curve_store.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

#include "curve_sampler.h"

namespace {

// Faces count as inside. The float bounds widen to double for the comparison, so a bound rounded
// inward, even by one float step, fails a sample lying on it.
bool inside(const Box3f& box, const Vec3d& p) {
  return box.min[0] <= p.x && p.x <= box.max[0] && box.min[1] <= p.y && p.y <= box.max[1] && box.min[2] <= p.z &&
         p.z <= box.max[2];
}

TEST(CurveStore, FromPolylinesKeepsEveryPointExactly) {
  // 0.1 and 1/3 change when rounded to float and 1e-300 becomes 0, so equality holds only if
  // doubles are kept. The empty curve in the middle must keep its index.
  const std::vector<Polyline> polylines = {{{0.1, 0.2, 0.3}, {1e-300, -2.5, 7.0}},
                                           {},
                                           {{1.0 / 3.0, 2.0, -4.0}, {5, 5, 5}, {6, 6, 7}}};
  const CurveStore store = CurveStore::fromPolylines(polylines);
  ASSERT_EQ(store.curveCount(), 3u);
  EXPECT_EQ(store.pointCount(), 5u);
  EXPECT_EQ(store.scalar(), CurveStore::Scalar::f64);
  for (std::size_t c = 0; c < polylines.size(); ++c) EXPECT_EQ(store.polyline(c), polylines[c]) << "curve " << c;
  EXPECT_TRUE(store.ownsTriplets());
}

// The smooth curves overshoot their points; the chunk boxes must hold every sample of them.
TEST(CurveStore, ChunkBoundsHoldEverySampleOfTheSmoothCurves) {
  std::vector<Polyline> polylines;
  for (int c = 0; c < 600; ++c) {
    Polyline p;
    // Lengths cycle from 3 points (c = 0) to 9 (c = 6).
    for (int i = 0; i < 3 + c % 7; ++i) {
      // Zigzags, whose smooth curves leave the points' box.
      p.push_back({c * 0.01 + (i % 2 ? 1.0 : -1.0), i * 0.5, (i % 3) * 0.25 - c * 0.001});
    }
    polylines.push_back(p);
  }
  const CurveStore store = CurveStore::fromPolylines(polylines);
  // Rounded up, so a partly filled last chunk has a box too.
  ASSERT_EQ(store.chunkBounds().size(), (600 + CurveStore::kCurvesPerChunk - 1) / CurveStore::kCurvesPerChunk);
  bool overshoots = false;
  for (std::size_t c = 0; c < polylines.size(); ++c) {
    const Box3f& box = store.chunkBounds()[c / CurveStore::kCurvesPerChunk];
    Box3f points;
    for (const Vec3d& p : polylines[c]) points.add(p.x, p.y, p.z);
    for (const Vec3d& s : sampleCurve(polylines[c], 20)) {
      ASSERT_TRUE(inside(box, s)) << "curve " << c;
      EXPECT_TRUE(inside(store.bounds(), s));
      overshoots = overshoots || !inside(points, s);
    }
  }
  // Without an overshoot, boxes built from the input points alone would also pass.
  EXPECT_TRUE(overshoots) << "the fixture should have samples outside the points' box";
}

TEST(CurveStore, BorrowedFloatTripletsWithGapsAndAShrinkingMapping) {
  // Two curves separated by a NaN triplet, as in a mapped .tck.
  auto floats = std::make_shared<std::vector<float>>(std::vector<float>{
      0, 0, 0, 1, 0, 0, 1, 1, 0, NAN, NAN, NAN, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f});
  // Counts triplets, gap included: 6 here, though the curves have 5 points. The store keeps the
  // address, so later changes show without rebuilding it.
  std::atomic<std::uint64_t> available{6};
  const CurveStore store(CurveStore::Scalar::f32, floats->data(), 6, {0, 4}, {3, 2}, floats, &available);
  ASSERT_TRUE(store.floats());
  EXPECT_FALSE(store.doubles());
  EXPECT_EQ(store.pointCount(), 5u);
  // Curve 1 starts at triplet 4, so its point 1 is triplet 5, past the gap.
  EXPECT_EQ(store.point(1, 1).y, static_cast<double>(0.5f));
  EXPECT_TRUE(store.curveAvailable(1));
  EXPECT_FALSE(store.shrunk());
  EXPECT_FALSE(store.bounds().empty());
  // The piece at (1, 0, 0) has its control point at (1.5, -0.5, 0): (P1 - (P2 + P0) / 4) / 0.5.
  EXPECT_EQ(store.bounds().max[0], 1.5f);
  EXPECT_EQ(store.bounds().min[1], -0.5f);
  EXPECT_EQ(store.availableCurves(), 2u);
  // Curve 1 needs triplets 4 and 5, so 5 available loses it; curve 0 ends at triplet 2 and stays.
  available.store(5);
  EXPECT_TRUE(store.shrunk());
  EXPECT_TRUE(store.curveAvailable(0));
  EXPECT_FALSE(store.curveAvailable(1));
  EXPECT_EQ(store.availableCurves(), 1u);
  // Curve 0 needs three triplets; a partly backed curve counts as unavailable.
  available.store(2);
  EXPECT_EQ(store.availableCurves(), 0u);
}

}  // namespace

namespace {

TEST(CurveStore, LeadingCurvesShareTheTripletsAndBoundOnlyThemselves) {
  const std::vector<Polyline> polylines = {{{0, 0, 0}, {1, 1, 1}}, {{2, 2, 2}}, {{-50, 9, 9}, {-40, 9, 9}}};
  const CurveStore store = CurveStore::fromPolylines(polylines);
  const CurveStore two = store.leading(2);
  ASSERT_EQ(two.curveCount(), 2u);
  EXPECT_EQ(two.pointCount(), 3u);
  EXPECT_EQ(two.tripletBytes(), store.tripletBytes());
  EXPECT_TRUE(two.ownsTriplets());
  for (std::size_t c = 0; c < 2; ++c) EXPECT_EQ(two.polyline(c), polylines[c]);
  // The dropped curve reaches x = -50 and y = 9, so either would show here if it were still
  // bounded.
  EXPECT_EQ(two.bounds().min[0], 0.0f);
  EXPECT_EQ(two.bounds().max[1], 2.0f);
  // A count beyond the end is clamped to the whole store.
  EXPECT_EQ(store.leading(7).curveCount(), 3u);
  EXPECT_EQ(store.leading(0).curveCount(), 0u);
  EXPECT_TRUE(store.leading(0).bounds().empty());
}

}  // namespace

/*
 * Checks the sampling of a smooth curve through a polyline's points, from one quadratic piece up
 * to whole curves. Neighbouring segments share their joint sample, so with n samples a segment,
 * segment i begins at index i * (n - 1) and m points give (m - 1) * (n - 1) + 1 samples. Values
 * that are exactly representable, or recomputed in the sampler's own order of operations, are
 * compared for equality; the rest get a tolerance near rounding error.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "curve_sampler.h"
#include "geometry_printers.h"
#include "sampler_golden.h"

namespace {

const Polyline kSquare{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};

void expectNear(const Vec3d& actual, const Vec3d& expected, double tolerance) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Blend of two piece values with the squared cosine and sine of K * pi/2, as the sampler does it.
Vec3d blend(const Vec3d& prev, const Vec3d& next, int k, int n) {
  // At k = n - 1 theta is pi/2 rounded to a double, so w1 comes out near 4e-33 instead of 0.
  // Callers compare the result with EXPECT_EQ, so the order of the operations must stay as it is
  // in the sampler.
  const double theta = (static_cast<double>(k) / static_cast<double>(n - 1)) * 1.5707963267948966;
  const double w1 = std::cos(theta) * std::cos(theta);
  const double w2 = std::sin(theta) * std::sin(theta);
  return {prev.x * w1 + next.x * w2, prev.y * w1 + next.y * w2, prev.z * w1 + next.z * w2};
}

TEST(QuadraticPiece, EndpointsAreExactAndTheMiddleIsTheInteriorPoint) {
  PieceBuilder builder;
  builder.points = {{0.1, -2.7, 3.3}, {1.9, 0.4, -1.1}, {2.2, 5.5, 0.7}};
  builder.addPiece(1);
  ASSERT_EQ(builder.pieces.size(), 1u);
  const QuadraticPiece& piece = builder.pieces[0];
  EXPECT_EQ(piece[0], builder.points[0]);
  EXPECT_EQ(piece[2], builder.points[2]);
  // One value per axis: the parameter at which the piece passes its interior point, which is why
  // the last check evaluates at 0.5.
  EXPECT_EQ(piece[3], (Vec3d{0.5, 0.5, 0.5}));
  EXPECT_EQ(evaluatePiece(piece, 0.0), builder.points[0]);
  EXPECT_EQ(evaluatePiece(piece, 1.0), builder.points[2]);
  expectNear(evaluatePiece(piece, 0.5), builder.points[1], 1e-15);
}

TEST(QuadraticPiece, SquareControlPoints) {
  PieceBuilder builder;
  builder.points = kSquare;
  builder.addPiece(1);
  builder.addPiece(2);
  ASSERT_EQ(builder.pieces.size(), 2u);
  EXPECT_EQ(builder.pieces[0][1], (Vec3d{1.5, -0.5, 0}));
  EXPECT_EQ(builder.pieces[1][1], (Vec3d{1.5, 1.5, 0}));
  // Pieces overlap: the second starts at the middle point of the first, so both cover the segment
  // from (1,0,0) to (1,1,0), where their values are blended.
  EXPECT_EQ(builder.pieces[1][0], kSquare[1]);
  EXPECT_EQ(builder.pieces[1][2], kSquare[3]);
}

TEST(SampleCurve, SquareWithThreeSamplesPerSegment) {
  const std::vector<Vec3d> s = sampleCurve(kSquare, 3);
  ASSERT_EQ(s.size(), 7u);
  // Half-piece samples are dyadic, hence exact.
  EXPECT_EQ(s[0], (Vec3d{0, 0, 0}));
  // The first segment uses piece 0 alone, here at t = 0.25: x = 2 * 0.75 * 0.25 * 1.5 + 0.0625 * 1
  // = 0.625.
  EXPECT_EQ(s[1], (Vec3d{0.625, -0.125, 0}));
  EXPECT_EQ(s[2], (Vec3d{1, 0, 0}));
  EXPECT_EQ(s[5], (Vec3d{0.625, 1.125, 0}));
  EXPECT_EQ(s[6], (Vec3d{0, 1, 0}));
  // The blended samples: piece 0 at t = 0.75 and piece 1 at t = 0.25 with weights near 0.5,
  // then the corner (1,1,0) where cos^2(pi/2) is tiny but not zero.
  EXPECT_EQ(s[3], blend({1.125, 0.375, 0}, {1.125, 0.625, 0}, 1, 3));
  expectNear(s[3], {1.125, 0.5, 0}, 1e-15);
  EXPECT_EQ(s[4], blend({1, 1, 0}, {1, 1, 0}, 2, 3));
  expectNear(s[4], {1, 1, 0}, 1e-15);
}

// Three points have one interior point and so one piece, which covers both segments without a
// blend. All five samples are therefore exact, and the fourth is the t = 0.75 value that enters
// the blend in the test above.
TEST(SampleCurve, ThreePointsOfTheSquare) {
  const Polyline p(kSquare.begin(), kSquare.begin() + 3);
  const std::vector<Vec3d> s = sampleCurve(p, 3);
  const std::vector<Vec3d> expected{{0, 0, 0}, {0.625, -0.125, 0}, {1, 0, 0}, {1.125, 0.375, 0}, {1, 1, 0}};
  EXPECT_EQ(s, expected);
}

TEST(SampleCurve, SquareCornersWithTwentySamples) {
  const std::vector<Vec3d> s = sampleCurve(kSquare, 20);
  ASSERT_EQ(s.size(), 58u);
  EXPECT_EQ(s[0], kSquare[0]);
  expectNear(s[19], kSquare[1], 1e-15);
  expectNear(s[38], kSquare[2], 1e-15);
  EXPECT_EQ(s[57], kSquare[3]);
}

// For evenly spaced collinear points the control point falls on the middle point, (1 - 2 / 4) /
// 0.5 = 1, so each piece moves at constant speed and the samples lie 1/19 apart.
TEST(SampleCurve, EvenlySpacedCollinearPointsGiveEvenlySpacedSamples) {
  const std::vector<Vec3d> s = sampleCurve({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}, 20);
  ASSERT_EQ(s.size(), 58u);
  for (std::size_t k = 0; k < s.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_NEAR(s[k].x, static_cast<double>(k) / 19.0, 1e-14);
    EXPECT_EQ(s[k].y, 0.0);
    EXPECT_EQ(s[k].z, 0.0);
  }
}

// Skewed polylines against samples computed apart from the sampler, by the curve's formula in
// its order of operations (make_sampler_golden.py): every sample must match to the bit.
struct GoldenCase {
  const char* name;
  const Polyline* points;
  const std::vector<Vec3d>* samples;
};

// GoogleTest finds this through argument-dependent lookup, so it must stay in the namespace of
// GoldenCase; without it a failing case would be printed as raw bytes.
void PrintTo(const GoldenCase& c, std::ostream* os) { *os << c.name; }

class SamplerGolden : public testing::TestWithParam<GoldenCase> {};

TEST_P(SamplerGolden, EverySampleMatchesToTheBit) {
  const GoldenCase c = GetParam();
  const std::vector<Vec3d> s = sampleCurve(*c.points, sampler_golden::kSamplesPerSegment);
  ASSERT_EQ(s.size(), c.samples->size());
  std::size_t differing = 0;
  for (std::size_t k = 0; k < s.size(); ++k) {
    if (s[k] == (*c.samples)[k]) continue;
    // Reports the first three mismatches in full and only counts the others, so that a systematic
    // change doesn't flood the log.
    if (++differing <= 3) ADD_FAILURE() << "sample " << k << ": " << testing::PrintToString(s[k]) << ", expected "
                                        << testing::PrintToString((*c.samples)[k]);
  }
  EXPECT_EQ(differing, 0u) << "of " << s.size() << " samples";
}

INSTANTIATE_TEST_SUITE_P(
    SkewedPolylines, SamplerGolden,
    testing::Values(GoldenCase{"FivePoints", &sampler_golden::kFivePoints, &sampler_golden::kFivePointsSamples},
                    GoldenCase{"ThreePoints", &sampler_golden::kThreePoints, &sampler_golden::kThreePointsSamples},
                    GoldenCase{"FarAndNear", &sampler_golden::kFarAndNear, &sampler_golden::kFarAndNearSamples}),
    [](const testing::TestParamInfo<GoldenCase>& param) { return std::string(param.param.name); });

struct CountCase {
  int points;
  std::int32_t samplesPerSegment;
  std::size_t samples;
};

class SampleCount : public testing::TestWithParam<CountCase> {};

TEST_P(SampleCount, FollowsTheSegmentFormulaAndKeepsTheEnds) {
  const CountCase c = GetParam();
  Polyline p;
  for (int i = 0; i < c.points; ++i) p.push_back({0.1 * i * i, std::sin(1.3 * i), -0.7 * i + 0.3});
  const std::vector<Vec3d> s = sampleCurve(p, c.samplesPerSegment);
  ASSERT_EQ(s.size(), c.samples);
  EXPECT_EQ(sampleCount(p.size(), c.samplesPerSegment), c.samples);
  if (!p.empty()) {
    EXPECT_EQ(s.front(), p.front());
    EXPECT_EQ(s.back(), p.back());
  }
}

// 5 points at 20 samples give 4 * 19 + 1 = 77, and 9 points at 7 give 8 * 6 + 1 = 49. No points
// give 0, which the formula doesn't cover.
INSTANTIATE_TEST_SUITE_P(Counts, SampleCount,
                         testing::Values(CountCase{3, 20, 39}, CountCase{4, 20, 58}, CountCase{5, 20, 77},
                                         CountCase{4, 3, 7}, CountCase{3, 3, 5}, CountCase{9, 7, 49},
                                         // short polylines
                                         CountCase{2, 20, 20}, CountCase{2, 3, 3}, CountCase{1, 20, 1},
                                         CountCase{0, 20, 0},
                                         // fewer than two samples per segment behave as two
                                         CountCase{4, 2, 4}, CountCase{4, 1, 4}, CountCase{4, 0, 4},
                                         CountCase{4, -5, 4}, CountCase{2, 1, 2}, CountCase{1, 0, 1}));

TEST(SampleCurve, FewerThanTwoSamplesPerSegmentGiveThePolylinePoints) {
  const Polyline p{{0, 0, 0}, {1, 2, 0}, {3, 1, 1}, {4, 4, 2}, {5, 0, 1}};
  for (const std::int32_t n : {2, 1, 0, -3}) {
    SCOPED_TRACE(n);
    const std::vector<Vec3d> s = sampleCurve(p, n);
    EXPECT_EQ(s, sampleCurve(p, 2));
    ASSERT_EQ(s.size(), p.size());
    for (std::size_t i = 0; i < p.size(); ++i) expectNear(s[i], p[i], 1e-15);
  }
}

TEST(SampleCurve, TwoPointsGiveAStraightEvenlySpacedSegment) {
  const Vec3d a{0.3, -1.7, 2.9};
  const Vec3d b{-4.1, 0.6, 7.3};
  const std::vector<Vec3d> s = sampleCurve({a, b}, 20);
  ASSERT_EQ(s.size(), 20u);
  for (int k = 0; k < 20; ++k) {
    SCOPED_TRACE(k);
    const double kk = static_cast<double>(k) / 19.0;
    // The form a * (1 - kk) + b * kk yields b exactly at kk = 1, where a + (b - a) * kk could miss
    // it by rounding.
    const Vec3d expected{a.x * (1.0 - kk) + b.x * kk, a.y * (1.0 - kk) + b.y * kk, a.z * (1.0 - kk) + b.z * kk};
    EXPECT_EQ(s[static_cast<std::size_t>(k)], expected);
  }
  EXPECT_EQ(s.front(), a);
  EXPECT_EQ(s.back(), b);
}

TEST(SampleCurve, OnePointAndNoPoints) {
  const Vec3d p{1.25, -3.5, 0.1};
  EXPECT_EQ(sampleCurve({p}, 20), std::vector<Vec3d>{p});
  EXPECT_TRUE(sampleCurve({}, 20).empty());
}

TEST(SampleCurve, JointSamplesPassThroughEveryPoint) {
  const Polyline p{{0.1, 0.2, 0.3}, {1.7, -0.4, 2.2}, {2.9, 1.1, -0.8}, {3.3, 4.4, 0.5}, {5.0, 2.0, 1.0}};
  const int n = 20;
  const std::vector<Vec3d> s = sampleCurve(p, n);
  ASSERT_EQ(s.size(), (p.size() - 1) * (n - 1) + 1);
  for (std::size_t i = 0; i < p.size(); ++i) expectNear(s[i * (n - 1)], p[i], 1e-14);
}

}  // namespace

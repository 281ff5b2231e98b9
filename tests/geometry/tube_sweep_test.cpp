/*
 * Checks how a circle is swept along a path of float points into rings and normals. The contour is
 * turned square to the first step and becomes ring 0; each later ring is the ring before it, slid
 * along the incoming step onto a plane through the next path point. That plane's normal is the sum
 * of the incoming and outgoing steps, or the incoming step alone at the end, so a collapsed ring
 * affects the rings after it. The tests go from the circle and the matrix to whole tubes worked
 * out by hand, and then to a comparison with tubeBySteps.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "geometry_printers.h"
#include "tube_by_steps.h"
#include "tube_sweep.h"
#include "tube_sweep_detail.h"

namespace {

constexpr float kRadius = 0.005f;

// 48 steps give 49 points, because the last point repeats the first after a full turn.
std::vector<Vec3f> standardCircle() { return makeCircleContour(kRadius, 48); }

// The circle's own angle of point j, computed as the circle computes it.
float circleAngle(int j, int steps) {
  // The sum is taken in double and rounded once, and the division comes before the multiplication
  // by j; another order could round differently and break the exact comparisons.
  const float twoPi = static_cast<float>(std::acos(-1.0) + std::acos(-1.0));
  return static_cast<float>(j) * (twoPi / static_cast<float>(steps));
}

void expectNear(const Vec3f& actual, const Vec3f& expected, float tolerance) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

Vec3f minus(const Vec3f& a, const Vec3f& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

// A failed ASSERT here leaves only this helper, so the calling test goes on. Ring 0 must equal
// t.contour because the contour is placed in position before the sweep copies it.
void expectTubeShape(const TubeMesh& t, std::size_t rings, std::size_t ringPoints) {
  ASSERT_EQ(t.contours.size(), rings);
  ASSERT_EQ(t.normals.size(), rings);
  for (std::size_t k = 0; k < rings; ++k) {
    ASSERT_EQ(t.contours[k].size(), ringPoints);
    ASSERT_EQ(t.normals[k].size(), ringPoints);
  }
  if (rings > 0) {
    EXPECT_EQ(t.contours[0], t.contour);
  }
}

TEST(MakeCircleContour, StandardCircle) {
  const std::vector<Vec3f> c = standardCircle();
  ASSERT_EQ(c.size(), 49u);
  EXPECT_EQ(c[0], (Vec3f{kRadius, 0.0f, 0.0f}));
  // A quarter, a half and a full turn.
  for (const int j : {12, 24, 48}) {
    SCOPED_TRACE(j);
    const float a = circleAngle(j, 48);
    EXPECT_EQ(c[static_cast<std::size_t>(j)], (Vec3f{std::cos(a) * kRadius, std::sin(a) * kRadius, 0.0f}));
  }
  // In float, 2 pi and its quarter come out slightly too large, so the cosine at point 12 is about
  // -4.4e-8 and the sine at point 48 about 1.7e-7; times 0.005 these give the tiny residues
  // expected here and below.
  EXPECT_NEAR(c[12].x, -2.2e-10f, 1e-11f);
  EXPECT_EQ(c[12].y, kRadius);
  EXPECT_EQ(c[48].x, kRadius);
  EXPECT_NEAR(c[48].y, 8.7e-10f, 1e-11f);
  for (const Vec3f& p : c) EXPECT_EQ(p.z, 0.0f);
}

// Two steps are the fewest that give a contour, with 3 points; anything less, negative counts
// included, gives an empty list.
TEST(MakeCircleContour, CountsAndTooFewSteps) {
  EXPECT_EQ(makeCircleContour(1.0f, 2).size(), 3u);
  EXPECT_EQ(makeCircleContour(1.0f, 7).size(), 8u);
  for (const int steps : {1, 0, -1, -48}) {
    SCOPED_TRACE(steps);
    EXPECT_TRUE(makeCircleContour(kRadius, steps).empty());
  }
}

TEST(Mat4f, IdentityAndTranslate) {
  Mat4f m;
  for (int j = 0; j < 4; ++j) {
    // Storage is by columns: element 4 * j + i is row i of column j, which puts the translation in
    // elements 12 to 14.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(m.m[4 * j + i], i == j ? 1.0f : 0.0f);
  }
  m.translate({1.5f, -2.0f, 0.25f});
  EXPECT_EQ(m.m[12], 1.5f);
  EXPECT_EQ(m.m[13], -2.0f);
  EXPECT_EQ(m.m[14], 0.25f);
  EXPECT_EQ(m.m[15], 1.0f);
  EXPECT_EQ(m.transform({1.0f, 2.0f, 3.0f}), (Vec3f{2.5f, 0.0f, 3.25f}));
}

TEST(Mat4f, LookAtZeroDirectionZeroesTheAxes) {
  Mat4f m;
  m.translate({1.0f, 2.0f, 3.0f});
  m.lookAt({0.0f, 0.0f, 0.0f});
  // lookAt rewrites the three axis columns and leaves the translation alone. With zero axes every
  // point lands on the translation, which is how a zero first step shrinks ring 0 to a point.
  for (int i = 0; i < 12; ++i) EXPECT_EQ(m.m[i], 0.0f);
  EXPECT_EQ(m.transform({0.3f, 0.7f, 0.0f}), (Vec3f{1.0f, 2.0f, 3.0f}));
}

// First steps and where they send the circle point (x, y, 0), relative to path[0].
struct PlacementCase {
  const char* name;
  Vec3f step;
  // A plain function pointer, which the lambdas in the rows convert to because they capture
  // nothing.
  Vec3f (*place)(float x, float y);
};

class FirstRingPlacement : public testing::TestWithParam<PlacementCase> {};

TEST_P(FirstRingPlacement, RingIsSquareToTheFirstStep) {
  const PlacementCase c = GetParam();
  // These coordinates and the steps in the rows add and subtract without rounding in float, so
  // second minus origin gives back the step exactly.
  const Vec3f origin{0.5f, -1.25f, 2.0f};
  const Vec3f second{origin.x + c.step.x, origin.y + c.step.y, origin.z + c.step.z};
  // Filled by hand rather than through the sweeping constructor, so that transformFirstContour is
  // tested on its own.
  TubeMesh t;
  t.path = {origin, second};
  t.contour = standardCircle();
  t.transformFirstContour();
  const std::vector<Vec3f> circle = standardCircle();
  ASSERT_EQ(t.contour.size(), circle.size());
  for (std::size_t j = 0; j < circle.size(); ++j) {
    SCOPED_TRACE(j);
    const Vec3f offset = c.place(circle[j].x, circle[j].y);
    // Axis-aligned frames multiply by 0 and +-1 only, so the placement is exact.
    EXPECT_EQ(t.contour[j], (Vec3f{origin.x + offset.x, origin.y + offset.y, origin.z + offset.z}));
  }
}

// For PlusX, f = (1,0,0) and up = (0,1,0) give the side axis up x f = (0,0,-1) and the upper axis
// f x side = (0,1,0), so (x, y, 0) goes to (0, y, -x). For PlusY, up is (0,0,-1), the side axis is
// (1,0,0) and the upper axis (0,0,-1), which gives (x, 0, -y).
INSTANTIATE_TEST_SUITE_P(
    AxisSteps, FirstRingPlacement,
    testing::Values(
        PlacementCase{"PlusX", {2.0f, 0.0f, 0.0f}, [](float x, float y) { return Vec3f{0.0f, y, -x}; }},
        PlacementCase{"PlusZ", {0.0f, 0.0f, 0.5f}, [](float x, float y) { return Vec3f{x, y, 0.0f}; }},
        PlacementCase{"PlusY", {0.0f, 3.0f, 0.0f}, [](float x, float y) { return Vec3f{x, 0.0f, -y}; }},
        PlacementCase{"MinusY", {0.0f, -1.0f, 0.0f}, [](float x, float y) { return Vec3f{x, 0.0f, y}; }}),
    [](const testing::TestParamInfo<PlacementCase>& param) { return std::string(param.param.name); });

// Directions near the Y axis. A component counts as zero when its magnitude, after
// normalising, is strictly below 2^-23 (about 1.19e-7); then up is (0,0,-1) for +Y and (0,0,1)
// for -Y, otherwise (0,1,0). The rows sit just on either side of the threshold, for x and z
// apart, and two are scaled so only the normalised direction lies near it.
struct NearYCase {
  const char* name;
  Vec3f direction;
  // True when both x and z count as zero after normalising; one of them above the threshold is
  // enough to make it false.
  bool parallel;
};

// Makes gtest show the row's name in messages instead of the raw bytes of the struct.
void PrintTo(const NearYCase& c, std::ostream* os) { *os << c.name; }

class LookAtNearY : public testing::TestWithParam<NearYCase> {};

TEST_P(LookAtNearY, ChoosesTheUpVector) {
  const NearYCase c = GetParam();
  Mat4f m;
  m.lookAt(c.direction);
  // The expected frame in double: f the unit direction, s = up x f normalised, u = f x s.
  const double dx = c.direction.x, dy = c.direction.y, dz = c.direction.z;
  const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
  const double f[3] = {dx / length, dy / length, dz / length};
  const double up[3] = {0.0, c.parallel ? 0.0 : 1.0, c.parallel ? (f[1] > 0 ? -1.0 : 1.0) : 0.0};
  double s[3] = {up[1] * f[2] - up[2] * f[1], up[2] * f[0] - up[0] * f[2], up[0] * f[1] - up[1] * f[0]};
  // Near the Y axis up x f can be tiny: for XJustAbove it is about (0, 0, -1.3e-7), and only
  // normalising turns it into the axis (0, 0, -1).
  const double sLength = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
  for (double& v : s) v /= sLength;
  const double u[3] = {f[1] * s[2] - f[2] * s[1], f[2] * s[0] - f[0] * s[2], f[0] * s[1] - f[1] * s[0]};
  const double* const axes[3] = {s, u, f};
  for (int column = 0; column < 3; ++column) {
    for (int row = 0; row < 3; ++row) {
      // The tolerance is far smaller than the effect of a wrong up vector: for XJustBelow the side
      // axis is about (1, 0, 0), and with up = (0,1,0) it would be (0, 0, -1).
      EXPECT_NEAR(m.m[4 * column + row], axes[column][row], 1e-6) << "column " << column << " row " << row;
    }
  }
}

// ScaledBelow shows why the length matters: its x of 3.3e-7 is above the threshold as given, but
// divided by the length 3 it is 1.1e-7 and counts as zero.
INSTANTIATE_TEST_SUITE_P(
    Directions, LookAtNearY,
    testing::Values(NearYCase{"PlusY", {0.0f, 1.0f, 0.0f}, true}, NearYCase{"MinusY", {0.0f, -1.0f, 0.0f}, true},
                    NearYCase{"TinyXAndZ", {1e-8f, 1.0f, -1e-8f}, true},
                    NearYCase{"XJustBelow", {1.1e-7f, 1.0f, 0.0f}, true},
                    NearYCase{"XJustAbove", {1.3e-7f, 1.0f, 0.0f}, false},
                    NearYCase{"XJustBelowOnMinusY", {-1.1e-7f, -1.0f, 0.0f}, true},
                    NearYCase{"XJustAboveOnMinusY", {-1.3e-7f, -1.0f, 0.0f}, false},
                    NearYCase{"BothJustBelow", {1.1e-7f, 1.0f, -1.1e-7f}, true},
                    NearYCase{"ZJustAbove", {1.1e-7f, 1.0f, 1.3e-7f}, false},
                    NearYCase{"ZJustAboveNegative", {-1.1e-7f, 1.0f, -1.3e-7f}, false},
                    NearYCase{"XJustAboveZBelow", {1.3e-7f, 1.0f, 1.1e-7f}, false},
                    NearYCase{"TwiceTheThreshold", {2.4e-7f, 1.0f, 0.0f}, false},
                    NearYCase{"ScaledBelow", {3.3e-7f, 3.0f, 0.0f}, true},
                    NearYCase{"ScaledAbove", {-3.9e-7f, -3.0f, 3.0e-7f}, false}),
    [](const testing::TestParamInfo<NearYCase>& param) { return std::string(param.param.name); });

TEST(TubeSweep, StraightPathAlongX) {
  const TubeMesh t({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, standardCircle());
  expectTubeShape(t, 3, 49);
  EXPECT_EQ(t.contours[0][0], (Vec3f{0.0f, 0.0f, -kRadius}));
  for (std::size_t k = 0; k < 3; ++k) {
    for (int j = 0; j < 49; ++j) {
      SCOPED_TRACE(testing::Message() << "ring " << k << " point " << j);
      const float a = circleAngle(j, 48);
      const std::size_t jj = static_cast<std::size_t>(j);
      expectNear(t.contours[k][jj], {static_cast<float>(k), kRadius * std::sin(a), -kRadius * std::cos(a)}, 1e-6f);
      // A normal is an offset of length 0.005 scaled to 1, which magnifies coordinate errors about
      // 200 times, hence the wider tolerance.
      expectNear(t.normals[k][jj], {0.0f, std::sin(a), -std::cos(a)}, 1e-5f);
    }
  }
}

// A +Z step gives the identity frame, so circle point (x, y) keeps its place and only z changes
// from ring to ring.
TEST(TubeSweep, StraightPathAlongZKeepsTheCircle) {
  const TubeMesh t({{0, 0, 0}, {0, 0, 1}, {0, 0, 2}}, standardCircle());
  expectTubeShape(t, 3, 49);
  for (std::size_t k = 0; k < 3; ++k) {
    for (int j = 0; j < 49; ++j) {
      SCOPED_TRACE(testing::Message() << "ring " << k << " point " << j);
      const float a = circleAngle(j, 48);
      expectNear(t.contours[k][static_cast<std::size_t>(j)],
                 {kRadius * std::cos(a), kRadius * std::sin(a), static_cast<float>(k)}, 1e-6f);
    }
  }
}

TEST(TubeSweep, PathAlongY) {
  const Vec3f p0{1.0f, 2.0f, 3.0f};
  const TubeMesh t({p0, {1.0f, 3.0f, 3.0f}, {1.0f, 4.0f, 3.0f}}, standardCircle());
  expectTubeShape(t, 3, 49);
  EXPECT_EQ(t.contours[0][0], (Vec3f{p0.x + kRadius, p0.y, p0.z}));
  // Point 12 is the quarter turn (0, r), which a +Y step sends towards -z.
  expectNear(t.contours[0][12], {p0.x, p0.y, p0.z - kRadius}, 1e-6f);
}

TEST(TubeSweep, LShapeWithEqualLegs) {
  const TubeMesh t({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, standardCircle());
  expectTubeShape(t, 3, 49);
  expectNear(t.contours[0][12], {0.0f, kRadius, 0.0f}, 1e-9f);
  // Ring 1 lies in the plane through (1,0,0) with normal (1,1,0).
  for (const Vec3f& q : t.contours[1]) EXPECT_NEAR((q.x - 1.0f) + q.y, 0.0f, 1e-6f);
  // Point 12 starts at (0, 0.005, 0). The steps (1,0,0) and (0,1,0) add up to n = (1,1,0), and the
  // plane is x + y = 1, so the point moves by s = 0.995 along the first step. Its offset from
  // (1,0,0) is (-0.005, 0.005, 0), which normalises to the normal below.
  expectNear(t.contours[1][12], {0.995f, kRadius, 0.0f}, 1e-6f);
  expectNear(t.normals[1][12], {-0.70710678f, 0.70710678f, 0.0f}, 1e-4f);
  // The last ring reuses the incoming step: the plane y = 1.
  for (const Vec3f& q : t.contours[2]) EXPECT_NEAR(q.y, 1.0f, 1e-6f);
}

TEST(TubeSweep, LShapeWithUnequalLegsUsesTheSumOfSteps) {
  const TubeMesh t({{0, 0, 0}, {1, 0, 0}, {1, 3, 0}}, standardCircle());
  expectTubeShape(t, 3, 49);
  // Plane normal (1,3,0): not the bisector.
  for (const Vec3f& q : t.contours[1]) EXPECT_NEAR((q.x - 1.0f) + 3.0f * q.y, 0.0f, 1e-6f);
  // With n = (1,3,0) the plane is x + 3y = 1, so s = 1 - 3 * 0.005 = 0.985; a bisecting plane
  // would give 0.995 as in the equal-legged case.
  expectNear(t.contours[1][12], {0.985f, kRadius, 0.0f}, 1e-6f);
}

// Ring 0 and the end plane are both square to the only step, so every point moves by the whole
// step and the normals stay the same.
TEST(TubeSweep, TwoPointPathShiftsTheRing) {
  const Vec3f a{0.25f, 0.5f, -1.0f};
  const Vec3f b{1.5f, -0.75f, 0.5f};
  const TubeMesh t({a, b}, standardCircle());
  expectTubeShape(t, 2, 49);
  const Vec3f shift = minus(b, a);
  for (std::size_t j = 0; j < 49; ++j) {
    SCOPED_TRACE(j);
    const Vec3f q = t.contours[0][j];
    expectNear(t.contours[1][j], {q.x + shift.x, q.y + shift.y, q.z + shift.z}, 1e-6f);
    expectNear(t.normals[1][j], t.normals[0][j], 1e-4f);
  }
}

TEST(TubeSweep, UnequalStepsOnALineGiveParallelRings) {
  const TubeMesh t({{0, 0, 0}, {2, 0, 0}, {3, 0, 0}}, standardCircle());
  expectTubeShape(t, 3, 49);
  for (std::size_t k = 1; k < 3; ++k) {
    for (std::size_t j = 0; j < 49; ++j) {
      SCOPED_TRACE(testing::Message() << "ring " << k << " point " << j);
      // For ring 1, n = (3,0,0), the offset is -6 and n . d1 is 6, so s is exactly 1 and x is met
      // without rounding.
      EXPECT_EQ(t.contours[k][j].x, t.path[k].x);
      EXPECT_NEAR(t.contours[k][j].y, t.contours[0][j].y, 1e-9f);
      EXPECT_NEAR(t.contours[k][j].z, t.contours[0][j].z, 1e-9f);
    }
  }
}

TEST(TubeSweep, DuplicatedPointCollapsesTheRings) {
  const TubeMesh t({{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {2, 0, 0}}, standardCircle());
  expectTubeShape(t, 4, 49);
  for (std::size_t j = 0; j < 49; ++j) {
    SCOPED_TRACE(j);
    // Ring 2 has a zero incoming step, so n . d1 is 0 and no slide can be computed; the ring
    // becomes zeros at the origin, not at path[2], and its normals point from (1,0,0) to there.
    EXPECT_EQ(t.contours[2][j], (Vec3f{0, 0, 0}));
    EXPECT_EQ(t.normals[2][j], (Vec3f{-1, 0, 0}));
    // Sliding the origin along (1,0,0) to the plane x = 2 gives s = 2, so all points meet at
    // path[3]. Their offset from it has no length, and the normal falls back to (0,0,1).
    EXPECT_EQ(t.contours[3][j], (Vec3f{2, 0, 0}));
    EXPECT_EQ(t.normals[3][j], (Vec3f{0, 0, 1}));
  }
}

TEST(TubeSweep, ZeroFirstStepCollapsesRingZero) {
  const Vec3f p0{0.5f, 0.5f, 0.5f};
  const TubeMesh t({p0, p0, {1, 0, 0}}, standardCircle());
  expectTubeShape(t, 3, 49);
  for (std::size_t j = 0; j < 49; ++j) {
    EXPECT_EQ(t.contours[0][j], p0);
    EXPECT_EQ(t.normals[0][j], (Vec3f{0, 0, 1}));
  }
}

TEST(TubeSweep, ReversedStepGivesAZeroRing) {
  const TubeMesh t({{0, 0, 0}, {1, 0, 0}, {0, 0, 0}}, standardCircle());
  expectTubeShape(t, 3, 49);
  // The steps (1,0,0) and (-1,0,0) cancel, so n is zero and the ring becomes zeros instead of
  // staying around path[1].
  for (const Vec3f& q : t.contours[1]) EXPECT_EQ(q, (Vec3f{0, 0, 0}));
}

// A skewed path, where nothing is exact by accident: ring 1 and its normals to the bit.
TEST(TubeSweep, RingsAndNormalsFollowThePlaneAndTheReciprocal) {
  const std::vector<Vec3f> path{{0.0f, 0.0f, 0.0f}, {1.0f, 0.3f, 0.1f}, {1.7f, 1.1f, -0.4f}};
  const TubeMesh t(path, standardCircle());
  expectTubeShape(t, 3, 49);
  // The brackets fix the order of the additions, since a different order may change the last bit
  // and fail the exact comparisons.
  const auto dot = [](const Vec3f& a, const Vec3f& b) { return (a.x * b.x + a.y * b.y) + a.z * b.z; };
  const Vec3f d1 = minus(path[1], path[0]);
  const Vec3f d2 = minus(path[2], path[1]);
  const Vec3f n{d1.x + d2.x, d1.y + d2.y, d1.z + d2.z};
  const float offset = -dot(n, path[1]);
  const float denom = dot(n, d1);
  for (std::size_t j = 0; j < 49; ++j) {
    SCOPED_TRACE(j);
    const Vec3f q = t.contours[0][j];
    const float s = -(dot(n, q) + offset) / denom;
    const Vec3f r{q.x + s * d1.x, q.y + s * d1.y, q.z + s * d1.z};
    EXPECT_EQ(t.contours[1][j], r);
    const Vec3f v = minus(r, path[1]);
    // Multiplying by a rounded reciprocal can differ in the last bit from dividing by the length,
    // so the expected value has to use the same form.
    const float inv = 1.0f / std::sqrt(dot(v, v));
    EXPECT_EQ(t.normals[1][j], (Vec3f{v.x * inv, v.y * inv, v.z * inv}));
  }
}

// The constructor fills its rings in place; they must be the very bits the record's own
// steps produce, for odd ring sizes and degenerate steps too.
class SweepMatchesSteps : public testing::TestWithParam<std::tuple<int, bool>> {
 protected:
  // The kernel setting outlives a test; this restores it even after a failed assertion, so later
  // tests do not inherit the narrow loops.
  void TearDown() override { tube_detail::allowWideKernels(true); }
};

TEST_P(SweepMatchesSteps, BitForBit) {
  const int variant = std::get<0>(GetParam());
  tube_detail::allowWideKernels(std::get<1>(GetParam()));
  std::vector<Vec3f> path;
  for (int i = 0; i < 60; ++i) {
    const float s = 0.05f * static_cast<float>(i);
    path.push_back({std::cos(3.0f * s) + 0.1f * s, std::sin(2.0f * s), 0.7f * s * s});
  }
  path[20] = path[19];           // zero step
  // The step from 39 to 40 is undone exactly by the next one, so the plane normal at ring 40 is
  // zero.
  path[41] = path[39];           // reversed step
  path.push_back({0, 1e-9f, 0});  // tiny values
  path.push_back({0, 2e-9f, 0});
  // The contours have 49, 6, 3, 0 and 1 points. The variant indexes this array, so the test range
  // 0 to 4 has to match its length; an empty contour still gives one empty ring for each path
  // point.
  const std::vector<Vec3f> contours[] = {standardCircle(), makeCircleContour(0.3f, 5), makeCircleContour(2.0f, 2),
                                         {}, {{0.1f, 0.2f, 0.3f}}};
  const std::vector<Vec3f>& contour = contours[variant];
  const TubeMesh built(path, contour);
  const TubeMesh reference = tubeBySteps(path, contour);
  expectTubeShape(built, path.size(), contour.size());
  EXPECT_TRUE(built == reference);
  // The whole comparison above only says that something differs; this loop names the first ring
  // that does, and its second bound keeps it within the reference.
  for (std::size_t k = 0; k < path.size() && k < reference.contours.size(); ++k) {
    ASSERT_EQ(built.contours[k], reference.contours[k]) << "ring " << k;
    ASSERT_EQ(built.normals[k], reference.normals[k]) << "ring " << k;
  }
}

// Each contour with the widest point loops the processor offers and with the narrow ones.
INSTANTIATE_TEST_SUITE_P(Contours, SweepMatchesSteps, testing::Combine(testing::Range(0, 5), testing::Bool()));

TEST(TubeSweep, ShortPathsAreSafe) {
  const TubeMesh none(std::vector<Vec3f>{}, standardCircle());
  EXPECT_TRUE(none.path.empty());
  EXPECT_TRUE(none.contours.empty());
  EXPECT_TRUE(none.normals.empty());

  const Vec3f p{1.0f, 2.0f, 3.0f};
  // The constructor accepts a single point and gives one ring collapsed onto it, whereas buildTube
  // returns an empty tube for a single sample.
  const TubeMesh one(std::vector<Vec3f>{p}, standardCircle());
  expectTubeShape(one, 1, 49);
  for (std::size_t j = 0; j < 49; ++j) {
    EXPECT_EQ(one.contours[0][j], p);
    EXPECT_EQ(one.normals[0][j], (Vec3f{0, 0, 1}));
  }
}

TEST(TubeSweep, StepsOutsideTheTubeGiveEmptyLists) {
  const TubeMesh t({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, standardCircle());
  EXPECT_TRUE(t.projectContour(-1, 0).empty());
  EXPECT_TRUE(t.projectContour(2, 3).empty());
  EXPECT_TRUE(t.projectContour(0, 3).empty());
  EXPECT_TRUE(t.computeContourNormals(-1).empty());
  EXPECT_TRUE(t.computeContourNormals(3).empty());
  // Ring 1 is still stored, so repeating the last projection must give ring 2 again.
  EXPECT_EQ(t.projectContour(1, 2), t.contours[2]);
}

TEST(BuildTube, SweepsTheStandardCircleAlongTheFloatSamples) {
  // The second x is closer to 1 than float can resolve, so its path point is exactly 1.0f; the
  // expected path is therefore the narrowed samples.
  const std::vector<Vec3d> samples{{0.1, 0.2, 0.3}, {1.0000000001, 0.2, 0.3}, {2.3, 1.7, -0.4}};
  const TubeMesh t = buildTube(samples);
  ASSERT_EQ(t.path.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(t.path[i], (Vec3f{static_cast<float>(samples[i].x), static_cast<float>(samples[i].y),
                                static_cast<float>(samples[i].z)}));
  }
  EXPECT_TRUE(t == TubeMesh(t.path, standardCircle()));
  expectTubeShape(t, 3, 49);
}

// Even the path and the contour stay empty, so a caller cannot recover the lone sample from the
// tube.
TEST(BuildTube, FewerThanTwoSamplesGiveAnEmptyTube) {
  for (const std::vector<Vec3d>& samples : {std::vector<Vec3d>{}, std::vector<Vec3d>{{1, 2, 3}}}) {
    const TubeMesh t = buildTube(samples);
    EXPECT_TRUE(t.path.empty());
    EXPECT_TRUE(t.contour.empty());
    EXPECT_TRUE(t.contours.empty());
    EXPECT_TRUE(t.normals.empty());
  }
}

}  // namespace

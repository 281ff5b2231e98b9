// The Qt-free arithmetic of the view modes: direction colours, the curve palette under the
// viewer's blend rule, picking on the screen, path lengths and the depth cue's fog span.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "curve_colors.h"
#include "curve_pick.h"
#include "depth_cue.h"
#include "scene_bounds.h"
#include "tube_buffer.h"
#include "wire_model.h"

namespace {

constexpr double kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

void expectColour(const Vec3d& got, double r, double g, double b) {
  EXPECT_NEAR(got.x, r, 1e-12);
  EXPECT_NEAR(got.y, g, 1e-12);
  EXPECT_NEAR(got.z, b, 1e-12);
}

struct DirectionCase {
  const char* name;
  std::vector<Vec3d> samples;
  std::size_t k;
  Vec3d expected;
};

TEST(DirectionColor, TangentComponentsAsRedGreenBlue) {
  const std::vector<DirectionCase> cases = {
      {"along x", {{-1, 0, 0}, {0, 0, 0}, {1, 0, 0}}, 1, {1, 0, 0}},
      {"along -y", {{0, 1, 0}, {0, 0, 0}, {0, -1, 0}}, 1, {0, 1, 0}},
      // (1, -2, 2) has length 3.
      {"slanted", {{0, 0, 0}, {0.5, -1, 1}, {1, -2, 2}}, 1, {1.0 / 3, 2.0 / 3, 2.0 / 3}},
      // Interior samples use both neighbours, not the step before: (0,0,0) -> (1,0,1) -> (2,0,0)
      // gives (2, 0, 0) at the middle, a pure x direction.
      {"central difference", {{0, 0, 0}, {1, 0, 1}, {2, 0, 0}}, 1, {1, 0, 0}},
      {"first sample, one-sided", {{0, 0, 0}, {0, 0, 3}, {5, 0, 3}}, 0, {0, 0, 1}},
      {"last sample, one-sided", {{0, 0, 0}, {0, 0, 3}, {4, 3, 3}}, 2, {0.8, 0.6, 0}},
      {"single sample", {{1, 2, 3}}, 0, {0, 0, 0}},
      {"neighbours coincide", {{1, 1, 1}, {2, 2, 2}, {1, 1, 1}}, 1, {0, 0, 0}},
      {"index past the end", {{0, 0, 0}, {1, 0, 0}}, 2, {0, 0, 0}},
      {"not finite", {{0, 0, 0}, {std::numeric_limits<double>::infinity(), 0, 0}}, 0, {0, 0, 0}},
  };
  for (const DirectionCase& c : cases) {
    SCOPED_TRACE(c.name);
    expectColour(directionColor(c.samples, c.k), c.expected.x, c.expected.y, c.expected.z);
  }
}

// What a fully covered pixel shows under the viewer's blend (source colour as both factors).
Vec3d shown(const Vec3d& c, double background) {
  const auto channel = [background](double v) { return std::min(1.0, v * (v + background)); };
  return {channel(c.x), channel(c.y), channel(c.z)};
}

double distance(const Vec3d& a, const Vec3d& b) { return std::hypot(a.x - b.x, a.y - b.y, a.z - b.z); }

TEST(CurvePalette, ColoursStayApartOnWhiteAndOnBlack) {
  for (const double background : {1.0, 0.0}) {
    SCOPED_TRACE(background == 1.0 ? "on white" : "on black");
    const Vec3d back{background, background, background};
    for (std::size_t i = 0; i < 8; ++i) {
      EXPECT_GT(distance(shown(curvePaletteColor(i), background), back), 0.35) << "curve " << i;
      for (std::size_t j = i + 1; j < 8; ++j)
        EXPECT_GT(distance(shown(curvePaletteColor(i), background), shown(curvePaletteColor(j), background)), 0.2)
            << "curves " << i << " and " << j;
    }
  }
  // Curve i has one colour wherever it is drawn; the palette repeats after eight curves.
  EXPECT_EQ(curvePaletteColor(3), curvePaletteColor(11));
  EXPECT_EQ(curvePaletteColor(0), curvePaletteColor(8 * 1000));
}

TEST(ProjectToScreen, WindowPixelsFromTheTopLeft) {
  // Identity: clip space is the window, x right, y up.
  ScreenPoint s = projectToScreen({0, 0, 0}, kIdentity, 200, 100);
  EXPECT_TRUE(s.visible);
  EXPECT_DOUBLE_EQ(s.x, 100);
  EXPECT_DOUBLE_EQ(s.y, 50);
  s = projectToScreen({-1, 1, 0}, kIdentity, 200, 100);
  EXPECT_DOUBLE_EQ(s.x, 0);
  EXPECT_DOUBLE_EQ(s.y, 0);
  s = projectToScreen({0.5, -0.5, 0}, kIdentity, 200, 100);
  EXPECT_DOUBLE_EQ(s.x, 150);
  EXPECT_DOUBLE_EQ(s.y, 75);
  // A perspective matrix with w = -z: points behind the camera (z >= 0) are not visible.
  const double perspective[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, -1, 0, 0, 0, 0};
  EXPECT_FALSE(projectToScreen({0, 0, 1}, perspective, 200, 100).visible);
  EXPECT_FALSE(projectToScreen({0, 0, 0}, perspective, 200, 100).visible);
  s = projectToScreen({1, 0.5, -2}, perspective, 200, 100);
  EXPECT_TRUE(s.visible);
  EXPECT_DOUBLE_EQ(s.x, 150);  // x / w = 0.5
  EXPECT_DOUBLE_EQ(s.y, 37.5);  // y / w = 0.25
}

// Three horizontal curves at window rows 25, 50 and 75 of a 200 x 100 window (identity
// matrix), each with its input points at x = 20, 100 and 180 pixels.
WireModel threeRows() {
  WireModel wire;
  for (const double y : {0.5, 0.0, -0.5}) {
    wire.polylines.push_back({{-0.8, y, 0}, {0.0, y, 0}, {0.8, y, 0}});
    std::vector<Vec3d> samples;
    for (int i = 0; i <= 16; ++i) samples.push_back({-0.8 + 0.1 * i, y, 0});
    wire.samples.push_back(samples);
  }
  return wire;
}

struct PickCase {
  const char* name;
  double x, y;
  double maxPixels;
  int curve, point;
  double pixels;
};

TEST(PickCurve, NearestCurveWithinReach) {
  const WireModel wire = threeRows();
  const std::vector<PickCase> cases = {
      {"on the middle curve", 100, 50, 5, 1, 1, 0},
      {"just above the bottom curve", 30, 72, 5, 2, 0, 3},
      {"beside the top curve's end", 183, 21, 5, 0, 2, 5},  // 3-4-5 from the end (180, 25)
      {"between two curves, nearer the top", 60, 36, 15, 0, 0, 11},
      {"too far from every curve", 100, 37, 5, -1, -1, -1},
      {"left of every curve", 5, 50, 5, -1, -1, -1},
      // Midway between two curves: the lower index wins.
      {"tie", 100, 37.5, 20, 0, 1, 12.5},
  };
  for (const PickCase& c : cases) {
    SCOPED_TRACE(c.name);
    const CurvePick pick = pickCurve(wire, kIdentity, 200, 100, c.x, c.y, c.maxPixels);
    EXPECT_EQ(pick.curve, c.curve);
    EXPECT_EQ(pick.point, c.point);
    EXPECT_NEAR(pick.pixels, c.pixels, 1e-9);
  }
}

TEST(PickCurve, CurvesBehindTheCameraOrTooShortAreLeftOut) {
  WireModel wire = threeRows();
  const double perspective[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, -1, 0, 0, 0, 0};
  // Every curve at z = 0 lies in the camera plane: nothing can be picked.
  EXPECT_EQ(pickCurve(wire, perspective, 200, 100, 100, 50, 50).curve, -1);
  // A one-sample curve is picked at its point; an empty one never.
  wire.samples = {{}, {{0, 0, 0}}};
  wire.polylines = {{}, {{0, 0, 0}}};
  const CurvePick pick = pickCurve(wire, kIdentity, 200, 100, 103, 54, 5);
  EXPECT_EQ(pick.curve, 1);
  EXPECT_EQ(pick.point, 0);
  EXPECT_NEAR(pick.pixels, 5, 1e-12);
  // Samples without polylines: the curve is picked, no point is named.
  wire.polylines.clear();
  EXPECT_EQ(pickCurve(wire, kIdentity, 200, 100, 100, 50, 5).point, -1);
  EXPECT_EQ(pickCurve(WireModel{}, kIdentity, 200, 100, 100, 50, 5).curve, -1);
}

TEST(PathLength, SumOfSteps) {
  EXPECT_EQ(pathLength({}), 0.0);
  EXPECT_EQ(pathLength({{1, 2, 3}}), 0.0);
  EXPECT_DOUBLE_EQ(pathLength({{0, 0, 0}, {3, 4, 0}, {3, 4, 12}}), 17.0);
  EXPECT_DOUBLE_EQ(pathLength({{0, 0, 0}, {1, 0, 0}, {0, 0, 0}}), 2.0);
}

TEST(DepthCue, RangeOfTheSamplesInFrontOfTheEye) {
  // The camera at z = 3 looking down -z: eye z = world z - 3.
  double moved[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -3, 1};
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const DepthRange range = eyeDepthRange({{{0, 0, 1}, {5, 5, -2}}, {}, {{0, 0, nan}, {0, 0, 0.5}}}, moved);
  ASSERT_FALSE(range.empty);
  EXPECT_DOUBLE_EQ(range.nearest, 2.0);
  EXPECT_DOUBLE_EQ(range.farthest, 5.0);
  EXPECT_TRUE(eyeDepthRange({{}, {{0, 0, nan}}}, moved).empty);

  // Fog factor (end - d) / (end - start): the nearest keeps its colour, the farthest half.
  const FogSpan span = fogSpanFor(range);
  const auto factor = [&span](double d) { return (span.end - d) / (span.end - span.start); };
  EXPECT_DOUBLE_EQ(factor(2.0), 1.0);
  EXPECT_DOUBLE_EQ(factor(5.0), 0.5);
  // A flat range fades nothing it holds; no range, nothing at all.
  DepthRange flat;
  flat.nearest = flat.farthest = 4.0;
  flat.empty = false;
  const FogSpan flatSpan = fogSpanFor(flat);
  EXPECT_DOUBLE_EQ(flatSpan.start, 4.0);
  EXPECT_GT(flatSpan.end, flatSpan.start);
  const FogSpan none = fogSpanFor(DepthRange{});
  EXPECT_GT(none.end, none.start);
}

}  // namespace

namespace {

// A large set held as a compact store frames like a wire: its box is the scene.
// Whole tubes fill each vertex buffer up to the limit: three tubes of 3 points (39 rings of
// 49 points) send 38 ring pairs of 98 vertices, 6 floats each: 89,376 bytes a tube.
TEST(TubeChunks, WholeTubesFillEachBufferUpToTheLimit) {
  const WireModel wire({{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {{0, 0, 1}}, {{0, 1, 0}, {1, 2, 0}, {2, 2, 1}},
                        {{0, 0, 2}, {1, 1, 2}, {2, 0, 2}}},
                       {}, 20, 2.0);
  std::vector<std::uint64_t> bytes;
  for (const TubeMesh& tube : wire.tubes) bytes.push_back(tubeStripBytes(tube));
  constexpr std::uint64_t a = 38 * 2 * 49 * 6 * 4;
  ASSERT_EQ(bytes, (std::vector<std::uint64_t>{a, 0, a, a}));
  const struct {
    const char* name;
    std::vector<std::uint64_t> tubes;
    std::uint64_t limit;
    std::vector<std::size_t> chunks;
  } cases[] = {
      {"two tubes but not three", {a, a, a}, 2 * a + a / 2, {2, 1}},
      {"exactly two tubes", {a, a, a}, 2 * a, {2, 1}},
      {"a byte short of two", {a, a, a}, 2 * a - 1, {1, 1, 1}},
      {"all three", {a, a, a}, 3 * a, {3}},
      {"each tube larger than the limit", {a, a, a}, a - 1, {1, 1, 1}},
      {"an empty tube goes with the buffer it falls in", bytes, 2 * a, {3, 1}},
      {"leading empty tubes go with the first buffer", {0, 0, a, a}, a, {3, 1}},
      {"no tubes", {}, a, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(tubeChunks(c.tubes, c.limit), c.chunks);
  }
}

TEST(WireBounds, OfACompactStore) {
  WireBounds bounds;
  bounds.add(CurveStore());
  EXPECT_TRUE(bounds.empty);
  // Straight pieces and single points: the box of the points themselves.
  const CurveStore store = CurveStore::fromPolylines({{{0, 0, 0}, {1, 2, 3}}, {{-1, 5, 0.5}}});
  bounds.add(store);
  ASSERT_FALSE(bounds.empty);
  EXPECT_EQ(bounds.min, (Vec3d{-1, 0, 0}));
  EXPECT_EQ(bounds.max, (Vec3d{1, 5, 3}));
  // With a wire beside it, the box of both.
  WireModel wire;
  wire.samples = {{{4, -2, 1}}};
  bounds.add(wire);
  EXPECT_EQ(bounds.min, (Vec3d{-1, -2, 0}));
  EXPECT_EQ(bounds.max, (Vec3d{4, 5, 3}));
}

}  // namespace

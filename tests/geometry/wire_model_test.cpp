/*
 * Checks that a WireModel moves exactly the points its constraints name, and that its samples and
 * tubes follow from the points that result. Several tests compare the polylines with hand-written
 * ones, then let expectDerivedFromPolylines run sampleCurve and buildTube again as the reference.
 * The constraint table applies each case to the six points of kTwoRows. Two further tests rebuild
 * the derived lists of a damaged model and compare builds with the huge-page placement off and on.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "geometry_printers.h"
#include "model_memory.h"
#include "wire_model.h"

namespace {

// Two curves along y = 0 and y = 1: flattened indices 0..2 and 3..5.
const std::vector<Polyline> kTwoRows{{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {{0, 1, 0}, {1, 1, 0}, {2, 1, 0}}};

// Four curves of 5 to 8 points whose coordinates mostly have no exact binary form, so a needless
// round trip through arithmetic would show in the low bits.
std::vector<Polyline> awkwardWire() {
  std::vector<Polyline> wire;
  for (int c = 0; c < 4; ++c) {
    Polyline p;
    for (int i = 0; i < 5 + c; ++i) {
      const double s = 0.37 * i + 0.11 * c;
      // The 1e-300 survives only where s is 0, at the first point of the first curve; elsewhere
      // the subtraction rounds it away.
      p.push_back({std::cos(s) * (1.0 + 1e-13 * c), std::sin(1.7 * s) / 3.0, 0.1 * s * s - 1e-300});
    }
    wire.push_back(p);
  }
  return wire;
}

// Every curve's samples and tube are what the sampler and the sweep give for its points.
void expectDerivedFromPolylines(const WireModel& model) {
  // A failed ASSERT leaves only this helper, not the calling test; here it keeps the loop from
  // indexing past a list that is too short.
  ASSERT_EQ(model.samples.size(), model.polylines.size());
  ASSERT_EQ(model.tubes.size(), model.polylines.size());
  for (std::size_t i = 0; i < model.polylines.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(model.samples[i], sampleCurve(model.polylines[i], model.samplesPerSegment));
    EXPECT_TRUE(model.tubes[i] == buildTube(model.samples[i]));
  }
}

TEST(WireModel, WithoutConstraintsEveryPointStaysBitForBit) {
  const std::vector<Polyline> wire = awkwardWire();
  const WireModel model(wire, {}, 20, 2.0);
  EXPECT_EQ(model.polylines, wire);
  EXPECT_EQ(model.samplesPerSegment, 20);
  EXPECT_EQ(model.parameter, 2.0);
  expectDerivedFromPolylines(model);
}

TEST(WireModel, FourPointCurveHasFiftyEightSamplesAndRings) {
  const WireModel model({{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}}, {}, 20, 2.0);
  ASSERT_EQ(model.samples.size(), 1u);
  // Three segments of 20 samples share their 2 inner joints: 3 * 20 - 2 = 58, the same as (4 - 1)
  // * 19 + 1.
  EXPECT_EQ(model.samples[0].size(), 58u);
  EXPECT_EQ(model.tubes[0].contours.size(), 58u);
  EXPECT_EQ(model.tubes[0].normals.size(), 58u);
}

TEST(WireModel, NoPolylinesGiveAnEmptyModel) {
  const WireModel model({}, {}, 20, 2.0);
  EXPECT_TRUE(model.polylines.empty());
  EXPECT_TRUE(model.samples.empty());
  EXPECT_TRUE(model.tubes.empty());
}

TEST(WireModel, ShortPolylinesKeepOneSampleListAndOneTubeEach) {
  const std::vector<Polyline> wire{{}, {{1, 2, 3}}, {{0, 0, 0}, {1, 1, 1}}, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}};
  const WireModel model(wire, {}, 20, 2.0);
  ASSERT_EQ(model.samples.size(), 4u);
  ASSERT_EQ(model.tubes.size(), 4u);
  EXPECT_TRUE(model.samples[0].empty());
  // A single point is its own only sample but has nothing to sweep along, so its tube stays empty
  // while still holding its slot in the list.
  EXPECT_EQ(model.samples[1], (std::vector<Vec3d>{Vec3d{1, 2, 3}}));
  EXPECT_EQ(model.samples[2].size(), 20u);
  EXPECT_EQ(model.samples[3].size(), 39u);
  EXPECT_TRUE(model.tubes[0] == TubeMesh());
  EXPECT_TRUE(model.tubes[1] == TubeMesh());
  EXPECT_EQ(model.tubes[2].contours.size(), 20u);
  EXPECT_EQ(model.tubes[3].contours.size(), 39u);
  expectDerivedFromPolylines(model);
}

// A constraint list applied to kTwoRows and the flattened points it must leave behind.
struct ConstraintCase {
  const char* name;
  // The first entry of each constraint names the target, and its number is ignored; the target
  // becomes the sum of the other points times their weights.
  std::vector<PointConstraint> constraints;
  std::vector<std::pair<int, Vec3d>> moved;  // flattened index and its new point; the rest stay
};

class Constraints : public testing::TestWithParam<ConstraintCase> {};

TEST_P(Constraints, MoveExactlyTheNamedPoints) {
  const ConstraintCase& c = GetParam();
  const WireModel model(kTwoRows, c.constraints, 20, 2.0);
  // Skipped constraints stay in the model's list as well, so the size matches even where no point
  // moved.
  EXPECT_EQ(model.constraints.size(), c.constraints.size());
  std::vector<Polyline> expected = kTwoRows;
  // Both rows hold three points, so index 4 is curve 4 / 3 = 1, point 4 % 3 = 1. Entries in
  // `moved` must lie in 0..5.
  for (const auto& [index, point] : c.moved) expected[static_cast<std::size_t>(index / 3)][static_cast<std::size_t>(index % 3)] = point;
  EXPECT_EQ(model.polylines, expected);
  expectDerivedFromPolylines(model);
}

// HalfAndHalf gives 0.5 * (1, 0, 0) + 0.5 * (0, 1, 0) = (0.5, 0.5, 0), and the 123.0 has no
// effect. SelfReference gives 2 * (2, 1, 0) + (0, 0, 0) = (4, 2, 0). Index 6 is the first past the
// end. In HugeIndexIsSkipped the second constraint still applies: 3 * (2, 0, 0) = (6, 0, 0).
INSTANTIATE_TEST_SUITE_P(
    Cases, Constraints,
    testing::Values(
        ConstraintCase{"HalfAndHalf", {{{4, 123.0}, {1, 0.5}, {3, 0.5}}}, {{4, {0.5, 0.5, 0}}}},
        // The second reads point 1 after the first moved it there.
        ConstraintCase{"Chained", {{{1, 0.0}, {0, 1.0}}, {{2, 0.0}, {1, 1.0}}}, {{1, {0, 0, 0}}, {2, {0, 0, 0}}}},
        ConstraintCase{"TargetAloneGoesToTheOrigin", {{{5, 7.0}}}, {{5, {0, 0, 0}}}},
        // A target among its own sources reads its value from before the constraint.
        ConstraintCase{"SelfReference", {{{5, 0.0}, {5, 2.0}, {0, 1.0}}}, {{5, {4, 2, 0}}}},
        ConstraintCase{"EmptyIsSkipped", {{}, {{3, 0.0}, {2, 1.0}}}, {{3, {2, 0, 0}}}},
        ConstraintCase{"TargetOutOfRangeIsSkipped", {{{6, 0.0}, {1, 1.0}}, {{-1, 0.0}, {1, 1.0}}}, {}},
        ConstraintCase{"SourceOutOfRangeIsSkippedWhole", {{{0, 0.0}, {1, 1.0}, {6, 1.0}}, {{0, 0.0}, {-3, 1.0}}}, {}},
        ConstraintCase{"HugeIndexIsSkipped", {{{0, 0.0}, {2147483647, 1.0}}, {{1, 0.0}, {2, 3.0}}}, {{1, {6, 0, 0}}}}),
    [](const testing::TestParamInfo<ConstraintCase>& param) { return std::string(param.param.name); });

TEST(WireModel, ConstraintIndicesRunAcrossEmptyAndShortPolylines) {
  // Flattened: 0 | (none) | 1 2 | 3 4 5.
  const std::vector<Polyline> wire{{{9, 9, 9}}, {}, {{1, 0, 0}, {2, 0, 0}}, {{0, 3, 0}, {0, 4, 0}, {0, 5, 0}}};
  const WireModel model(wire, {{{4, 0.0}, {0, 1.0}, {2, 0.5}}}, 20, 2.0);
  std::vector<Polyline> expected = wire;
  // Index 4 is the middle point of the last curve: (9, 9, 9) + 0.5 * (2, 0, 0) = (10, 9, 9). The
  // empty curve takes up no index.
  expected[3][1] = {10, 9, 9};
  EXPECT_EQ(model.polylines, expected);
  expectDerivedFromPolylines(model);
}

TEST(WireModel, SampleCurvesAndSweepTubesRebuildTheSameLists) {
  WireModel model(awkwardWire(), {}, 7, 2.0);
  const WireModel built = model;
  // Both lists now have the wrong length, so the rebuild must size them itself. Sampling has to
  // come first, as the tubes are swept from the samples.
  model.samples.clear();
  model.tubes.resize(1);
  model.sampleCurves();
  model.sweepTubes();
  EXPECT_EQ(model.samples, built.samples);
  EXPECT_EQ(model.tubes.size(), built.tubes.size());
  for (std::size_t i = 0; i < built.tubes.size(); ++i) EXPECT_TRUE(model.tubes[i] == built.tubes[i]);
}

// Big enough for the huge-page placement to engage where the platform offers it; the placement
// must never change a value.
TEST(WireModel, HugePagePlacementChangesNoValue) {
  std::vector<Polyline> wire;
  // Each curve gives 99 * 19 + 1 = 1882 samples, 56460 over the 30 curves.
  for (int c = 0; c < 30; ++c) {
    Polyline p;
    for (int i = 0; i < 100; ++i) p.push_back({0.01 * i + c, std::sin(0.1 * i + c), std::cos(0.07 * i * c)});
    wire.push_back(p);
  }
  // The switch outlives the call, so it is set before each build; it stays on when the test ends.
  setModelHugePages(false);
  const WireModel plain(wire, {}, 20, 2.0);
  setModelHugePages(true);
  const WireModel placed(wire, {}, 20, 2.0);
  EXPECT_EQ(placed.samples, plain.samples);
  ASSERT_EQ(placed.tubes.size(), plain.tubes.size());
  for (std::size_t i = 0; i < plain.tubes.size(); ++i) EXPECT_TRUE(placed.tubes[i] == plain.tubes[i]);
  // The allocator keeps working normally afterwards.
  const WireModel after(wire, {}, 20, 2.0);
  EXPECT_EQ(after.samples, plain.samples);
}

}  // namespace

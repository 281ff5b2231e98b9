#include "segment_index.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "cancelling_run.h"
#include "distance_cases.h"
#include "float_rounding.h"
#include "uniform_grid.h"

namespace {

using distance_cases::bruteForce;
using distance_cases::kN;
using distance_cases::walks;

// The same curves as a store of floats, as a .tck is read (the points as floats).
CurveStore floatStore(const std::vector<Polyline>& polylines) {
  auto xyz = std::make_shared<std::vector<float>>();
  std::vector<std::uint64_t> first;
  std::vector<std::uint32_t> count;
  for (const Polyline& p : polylines) {
    first.push_back(xyz->size() / 3);
    count.push_back(static_cast<std::uint32_t>(p.size()));
    for (const Vec3d& v : p) xyz->insert(xyz->end(), {float(v.x), float(v.y), float(v.z)});
  }
  const float* data = xyz->data();
  const std::uint64_t triplets = xyz->size() / 3;
  return CurveStore(CurveStore::Scalar::f32, data, triplets, std::move(first), std::move(count), std::move(xyz));
}

std::vector<Polyline> roundedToFloats(std::vector<Polyline> polylines) {
  for (Polyline& p : polylines)
    for (Vec3d& v : p) v = {roundedToFloat(v.x), roundedToFloat(v.y), roundedToFloat(v.z)};
  return polylines;
}

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

struct Case {
  const char* name;
  std::vector<Polyline> from;
  std::vector<Polyline> to;
};

// The grid's own cases, and those where segments differ from samples: lengths of many cells,
// points that are not finite, coordinates near the float's limit.
std::vector<Case> cases() {
  std::vector<Case> all;
  for (distance_cases::Pair& pair : distance_cases::pairs()) all.push_back({pair.name, pair.from, pair.to});
  std::vector<Polyline> longAndShort = walks(21, 60, 12, 0.05, 1.0);
  longAndShort.push_back({{-30, 0, 0}, {30, 1, 0}});
  longAndShort.push_back({{0, -20, 5}, {0.5, 0, 0}, {0, 20, -5}});
  all.push_back({"long segments among short ones", walks(22, 30, 12, 0.3, 3.0), longAndShort});
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<Polyline> holes = walks(23, 20, 10, 0.3, 1.0);
  holes[3][1] = {nan, 0, 0};
  holes[7][0] = {0, std::numeric_limits<double>::infinity(), 0};
  all.push_back({"points that are not finite, on both sides", holes, holes});
  std::vector<Polyline> huge = walks(24, 5, 6, 0.3, 1.0);
  huge.push_back({{3.3e38, 0, 0}, {3.4e38, 1e38, 0}, {3.0e38, 0, 1}});
  huge.push_back({{1e300, 0, 0}, {1e300, 1, 0}});
  all.push_back({"coordinates at the float's limit and beyond", walks(25, 5, 6, 0.3, 2.0), huge});
  all.push_back({"far values", {{{1e30, 0, 0}, {1e30, 1e25, 0}}, {{0, 0, 0}, {1, 0, 0}}},
                 {{{1e30, 5e24, 1e24}, {-1e30, 0, 0}, {0, 0, 1}}}});
  // Sharp turns, where the smooth curve swings out past its points.
  std::vector<Polyline> hairpins;
  for (int c = 0; c < 4; ++c) {
    Polyline p;
    for (int i = 0; i < 12; ++i) p.push_back({(i % 2) * 1.0, 0.05 * i, 0.3 * c});
    hairpins.push_back(p);
  }
  all.push_back({"hairpins", walks(27, 80, 4, 0.02, 0.8, {0.5, 0.3, 0.45}), hairpins});
  // A short step before a long one: the short segment's curve bulges far beyond its chord.
  all.push_back({"a short step into a sharp turn", walks(28, 200, 3, 0.05, 3.0, {1.0, 0.0, 0.0}),
                 {{{0, 0, 0}, {1, 0, 0}, {0, 10, 0}, {1, 10.5, 0}}, {{5, 0, 0.5}, {4, 0, 0.5}, {5, -8, 0.5}}}});
  all.push_back({"against no curves", walks(26, 3, 5, 0.3, 1.0), {}});
  // Queries on the edges and corners of the cells, for the grids of 2 to 4 segments a cell.
  {
    const std::vector<Polyline> to = walks(29, 40, 10, 0.4, 2.0);
    const CurveStore store = CurveStore::fromPolylines(to);
    std::uint64_t segments = 0;
    for (const Polyline& p : to) segments += p.size() - 1;
    std::vector<Polyline> onEdges;
    for (const double perCell : {2.0, 3.0, 4.0}) {
      const UniformGrid grid = UniformGrid::over(store.bounds(), segments, perCell);
      for (int i = 0; i <= grid.dims[0]; i += 2) {
        const double x = grid.origin[0] + i * grid.size;
        const double y = grid.origin[1] + (i % grid.dims[1]) * grid.size;
        onEdges.push_back({{x, y, grid.origin[2]}, {x, y, grid.origin[2] + grid.size},
                           {x + grid.size, y, grid.origin[2] + 2 * grid.size}});
      }
    }
    all.push_back({"queries on the cells' edges and corners", onEdges, to});
  }
  all.push_back({"a reference far away", walks(32, 10, 8, 0.3, 1.0), walks(33, 10, 8, 0.3, 1.0, {2e4, -1e4, 3e4})});
  // Segments each longer than any cell: the long list alone.
  all.push_back({"only long segments", walks(34, 20, 6, 0.3, 4.0),
                 {{{-5, 0, 0}, {5, 0.5, 0}}, {{0, -5, 1}, {0.5, 5, 1}, {-4, 5, -4}}, {{-4, -4, -4}, {4, 4, 4}}}});
  // One- and two-point curves on both sides, among longer ones.
  std::vector<Polyline> fewPoints = {{{0.5, 0.5, 0.5}}, {{-0.5, 0, 0}, {0.5, 0.25, 0}}, {{0, -0.75, 0.25}}};
  for (const Polyline& p : walks(35, 6, 5, 0.3, 1.0)) fewPoints.push_back(p);
  all.push_back({"one and two points on both sides", fewPoints, fewPoints});
  all.push_back({"one and two points against one and two points",
                 {{{0, 0, 0}}, {{0.1, 0, 0}, {0.9, 0.2, 0}}, {{2, 2, 2}}},
                 {{{0.3, 0.3, 0}}, {{1, 0, 0}, {1, 1, 0}}, {{-1, 0.5, 0}, {-1, 0.5, 1}}}});
  // The nearest moves from one reference curve to another between points: parallel lines a
  // little apart crossed by curves a step long, and lines that end where a query goes on.
  {
    std::vector<Polyline> lines;
    for (int k = 0; k < 12; ++k) lines.push_back({{-2, 0.3 * k, 0}, {-1, 0.3 * k, 0.01 * k}, {0, 0.3 * k, 0}, {2, 0.3 * k, 0}});
    for (int k = 0; k < 6; ++k) lines.push_back({{2.0 + 0.5 * k, 5, 0}, {2.5 + 0.5 * k, 5, 0}});
    std::vector<Polyline> crossing = {{{-0.5, -0.5, 0.1}, {-0.4, 0.2, 0.1}, {-0.5, 1.0, 0.05}, {-0.3, 1.9, 0.1}, {-0.6, 3.4, 0}},
                                      {{1.0, 3.5, 0.2}, {1.0, 0.0, 0.2}},
                                      {{2.0, 5.1, 0}, {3.2, 5.1, 0}, {4.6, 5.2, 0}, {6.0, 5.0, 0.1}}};
    for (const Polyline& p : walks(36, 10, 12, 0.5, 2.0, {0, 1.5, 0})) crossing.push_back(p);
    all.push_back({"the nearest passing from curve to curve", crossing, lines});
  }
  all.push_back({"far from the origin", walks(37, 20, 12, 0.2, 1.0, {1e5, -2e5, 3e5}),
                 walks(38, 30, 12, 0.2, 1.0, {1e5, -2e5, 3e5})});
  // Short segments beside ones nearly a cell long: cells that reach out far beside cells that
  // hardly reach out of themselves.
  std::vector<Polyline> mixed = walks(40, 200, 10, 0.01, 2.0);
  for (const Polyline& p : walks(41, 30, 4, 0.4, 2.0)) mixed.push_back(p);
  all.push_back({"short segments beside ones nearly a cell long", walks(42, 40, 10, 0.2, 2.0), mixed});
  // Straight segments whose chords are not whole steps long, and points just beyond their
  // ends, nearest to their end samples.
  {
    std::vector<Polyline> straight;
    std::vector<Polyline> beyond;
    const double lengths[] = {0.7 + 1e-6, 0.9 + 3e-6, 1.3 + 7e-6, 0.55 + 5e-7, 1.1 + 9e-6};
    for (int k = 0; k < 5; ++k) {
      const double y = 2.0 * k;
      straight.push_back({{0, y, 0}, {lengths[k], y, 0}});
      for (const double d : {1e-3, 1e-2})
        beyond.push_back({{-d, y, 0}, {lengths[k] + d, y, 0}});
    }
    all.push_back({"just beyond the ends of straight segments", beyond, straight});
  }
  // All on one line: a box thin on two sides.
  all.push_back({"a set on a line", walks(39, 10, 8, 0.3, 2.0),
                 {{{-2, 0, 0}, {-1, 0, 0}, {-0.5, 0, 0}, {1, 0, 0}}, {{1.5, 0, 0}, {2, 0, 0}}}});
  return all;
}

std::size_t mismatches(const std::vector<float>& got, const std::vector<float>& expected) {
  std::size_t wrong = 0;
  for (std::size_t k = 0; k < expected.size(); ++k)
    wrong += sameBits(got[k], expected[k]) || (std::isnan(got[k]) && std::isnan(expected[k])) ? 0 : 1;
  return wrong;
}

}  // namespace

// Every sample's distance is the brute-force nearest, bit for bit, from stores of doubles and
// of floats, on one thread and on several.
TEST(SegmentIndex, DistancesAreTheBruteForceNearest) {
  for (const Case& c : cases()) {
    for (const bool floats : {false, true}) {
      const std::vector<Polyline> from = floats ? roundedToFloats(c.from) : c.from;
      const std::vector<Polyline> to = floats ? roundedToFloats(c.to) : c.to;
      const std::vector<float> expected = bruteForce(from, to);
      for (const unsigned threads : {1u, 3u, 8u}) {
        const CurveStore toStore = floats ? floatStore(to) : CurveStore::fromPolylines(to);
        const CurveStore fromStore = floats ? floatStore(from) : CurveStore::fromPolylines(from);
        const SegmentIndex index = SegmentIndex::build(toStore, kN, threads);
        SampleValues got;
        ValueRun run;
        run.threads = threads;
        ASSERT_TRUE(distancesToSegments(fromStore, index, kN, got, run));
        ASSERT_EQ(got.values.size(), expected.size()) << c.name;
        EXPECT_EQ(mismatches(got.values, expected), 0u)
            << c.name << (floats ? ", floats, " : ", doubles, ") << threads << " threads";
        // At the points only: the same values at the samples there, one a point.
        SampleValues atPoints;
        ASSERT_TRUE(distancesToSegments(fromStore, index, kN, atPoints, run, true));
        std::vector<float> expectedAtPoints;
        std::size_t first = 0;
        for (const Polyline& p : from) {
          for (std::size_t i = 0; i < p.size(); ++i) expectedAtPoints.push_back(expected[first + i * (kN - 1)]);
          first += samplesOfCurve(p.size(), kN);
        }
        ASSERT_EQ(atPoints.values.size(), expectedAtPoints.size()) << c.name;
        EXPECT_EQ(atPoints.first.back(), fromStore.pointCount());
        EXPECT_EQ(mismatches(atPoints.values, expectedAtPoints), 0u) << c.name << ", at the points";
      }
    }
  }
}

// The index holds segments, not samples: at most 32 bytes a segment on a set of many.
TEST(SegmentIndex, HoldsUnderThirtyTwoBytesASegment) {
  const CurveStore store = CurveStore::fromPolylines(walks(31, 3000, 60, 0.2, 20.0));
  const SegmentIndex index = SegmentIndex::build(store, kN);
  std::uint64_t segments = 0;
  for (std::size_t c = 0; c < store.curveCount(); ++c) segments += store.pointCount(c) - 1;
  EXPECT_EQ(index.segmentCount(), segments);
  EXPECT_GE(index.heapBytes(), segments * 24);
  EXPECT_LE(index.heapBytes(), segments * 32);
}

// The watcher sees the curves done; its false cancels and leaves the values as they were.
TEST(SegmentIndex, ProgressAndCancel) {
  const CurveStore from = CurveStore::fromPolylines(walks(41, 3000, 20, 0.2, 5.0));
  const SegmentIndex index = SegmentIndex::build(CurveStore::fromPolylines(walks(42, 500, 20, 0.2, 5.0)), kN);
  SampleValues values;
  values.values = {1.0f, 2.0f};
  CancellingRun cancelling;
  ValueRun run = cancelling.run();
  EXPECT_FALSE(distancesToSegments(from, index, kN, values, run));
  EXPECT_TRUE(cancelling.watched.load());
  EXPECT_TRUE(cancelling.doneWithinTotal);
  const std::size_t seenTotal = cancelling.seenTotal;
  run.beforeCurve = nullptr;
  EXPECT_EQ(seenTotal, from.curveCount());
  EXPECT_EQ(values.values, (std::vector<float>{1.0f, 2.0f}));
  std::size_t lastDone = 0;
  run.progress = [&](std::size_t done, std::size_t) {
    EXPECT_GE(done, lastDone);
    lastDone = done;
    return true;
  };
  ASSERT_TRUE(distancesToSegments(from, index, kN, values, run));
  EXPECT_EQ(values.first.back(), values.values.size());
  EXPECT_EQ(values.curveCount(), from.curveCount());
}

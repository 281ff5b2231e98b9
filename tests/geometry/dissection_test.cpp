#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "curve_index.h"
#include "curve_length.h"
#include "curve_sampler.h"
#include "curve_store.h"
#include "dissection.h"
#include "dissection_filter.h"
#include "membership_golden.h"
#include "region_membership.h"

namespace {

Region regionOf(const membership_golden::Case& c) {
  const double* v = c.numbers;
  if (c.sphere) return Region::sphere(Region::Kind::include, {v[0], v[1], v[2]}, v[3]);
  return Region::box(Region::Kind::include, {v[0], v[1], v[2]}, {v[3], v[4], v[5]});
}

const Polyline& goldenCurve(const std::string& name) {
  for (const auto& curve : membership_golden::kCurves) {
    if (name == curve.name) return curve.points;
  }
  throw std::runtime_error("no golden curve " + name);
}

// Membership against the independent computation: curves that graze a region between two
// samples, touch its surface, enter it beyond their input points, and miss it.
TEST(RegionMembership, MatchesTheIndependentComputationOnTheSamples) {
  std::vector<Polyline> polylines;
  for (const auto& curve : membership_golden::kCurves) polylines.push_back(curve.points);
  const CurveStore store = CurveStore::fromPolylines(polylines);
  for (const auto& c : membership_golden::kCases) {
    const Region region = regionOf(c);
    std::size_t index = 0;
    while (std::string(membership_golden::kCurves[index].name) != c.curve) ++index;
    EXPECT_EQ(polylineTouches(region, goldenCurve(c.curve)), c.touches) << c.curve << " / " << c.region << " (" << c.why << ")";
    EXPECT_EQ(curveTouches(region, store, index), c.touches) << c.curve << " / " << c.region << " (" << c.why << ")";
  }
}

// Where the drawn curve enters a region its input points miss, the answer must come from the
// samples; a test on the points alone would say no.
TEST(RegionMembership, InputPointsAloneAreNotEnough) {
  int checked = 0;
  for (const auto& c : membership_golden::kCases) {
    const std::string why = c.why;
    if (why != "graze" && why != "beyondPoints") continue;
    const Polyline& points = goldenCurve(c.curve);
    bool pointInRegion = false;
    for (const Vec3d& p : points) pointInRegion = pointInRegion || pointInside(regionOf(c), p);
    EXPECT_FALSE(pointInRegion) << c.curve << " / " << c.region;
    EXPECT_TRUE(c.touches);
    ++checked;
  }
  // Without this count the test would pass with nothing checked if the labels in the table
  // changed.
  EXPECT_GE(checked, 2);
}

// A sphere beyond either end of a curve, along its line: the nearest point of a segment is its
// end, not the point of its line nearest the centre, so a curve that stops short of a sphere
// does not pass through it. Worked distances: from the end (1, 0, 0) to the centre.
TEST(RegionMembership, ACurveThatStopsShortOfASphereMissesIt) {
  struct Case {
    Vec3d centre;
    double radius;
    bool touches;
    const char* why;
  };
  const Case cases[] = {
      {{1.5, 0.0, 0.0}, 0.4, false, "beyond the end: 0.5 away"},
      {{1.5, 0.0, 0.0}, 0.5, true, "beyond the end: its surface at the end"},
      {{1.4, 0.3, 0.0}, 0.45, false, "beyond the end, off the line: sqrt(0.4^2 + 0.3^2) = 0.5 away"},
      {{-0.3, 0.0, 0.0}, 0.2, false, "before the start: 0.3 away"},
      {{0.5, 0.3, 0.0}, 0.3, true, "beside the middle: 0.3 away"},
  };
  // Three points on a line: the smooth curve is the line itself.
  const Polyline line{{0.0, 0.0, 0.0}, {0.5, 0.0, 0.0}, {1.0, 0.0, 0.0}};
  const CurveStore store = CurveStore::fromPolylines({line});
  for (const Case& c : cases) {
    const Region region = Region::sphere(Region::Kind::include, c.centre, c.radius);
    EXPECT_EQ(segmentTouches(region, line.front(), line.back()), c.touches) << c.why;
    EXPECT_EQ(segmentTouches(region, line.back(), line.front()), c.touches) << c.why;
    EXPECT_EQ(polylineTouches(region, line), c.touches) << c.why;
    EXPECT_EQ(curveTouches(region, store, 0), c.touches) << c.why;
  }
}

// The generator is taken by reference, so successive walks differ while one seed repeats the whole
// set. Three numbers are drawn for the start and three after each point, so changing one walk's
// point count shifts the walks made after it.
Polyline randomWalk(std::mt19937& rng, std::size_t points, double step) {
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  Polyline p;
  Vec3d at{unit(rng) * 10, unit(rng) * 10, unit(rng) * 10};
  for (std::size_t i = 0; i < points; ++i) {
    p.push_back(at);
    at = {at.x + unit(rng) * step, at.y + unit(rng) * step, at.z + unit(rng) * step};
  }
  return p;
}

// The vectorised length is the sampler's samples measured one after another, bit for bit,
// for points held as doubles and as floats.
TEST(CurveLength, SmoothCurveLengthIsPathLengthOfTheSamplesBitForBit) {
  std::mt19937 rng(11);
  std::vector<Polyline> polylines;
  // Point counts 0 to 12 take in the empty, single-point and two-point curves and the short
  // leftovers of a vectorised loop; the next line adds curves of 3 to 202 points.
  for (std::size_t m = 0; m <= 12; ++m) polylines.push_back(randomWalk(rng, m, 1.5));
  for (int i = 0; i < 50; ++i) polylines.push_back(randomWalk(rng, 3 + rng() % 200, 0.7));
  const CurveStore doubles = CurveStore::fromPolylines(polylines);

  std::vector<float> xyz;
  std::vector<std::uint64_t> first;
  std::vector<std::uint32_t> count;
  for (const Polyline& p : polylines) {
    first.push_back(xyz.size() / 3);
    count.push_back(static_cast<std::uint32_t>(p.size()));
    for (const Vec3d& v : p) {
      xyz.insert(xyz.end(), {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)});
    }
  }
  // No owner is passed, so xyz must outlive this store and must not grow from here on, as that
  // could move its data.
  const CurveStore floats(CurveStore::Scalar::f32, xyz.data(), xyz.size() / 3, first, count, nullptr);
  std::vector<Polyline> widened;
  for (std::size_t c = 0; c < floats.curveCount(); ++c) widened.push_back(floats.polyline(c));

  for (std::size_t c = 0; c < polylines.size(); ++c) {
    for (const int n : {2, 7, 20}) {
      // Equality to the bit depends on the order in which the segment lengths are summed; a
      // regrouped sum could differ in its last digits.
      EXPECT_EQ(smoothCurveLength(polylines[c], n), pathLength(sampleCurve(polylines[c], n))) << c << ", n " << n;
      EXPECT_EQ(smoothCurveLength(doubles, c, n), pathLength(sampleCurve(polylines[c], n))) << c << ", n " << n;
      EXPECT_EQ(smoothCurveLength(floats, c, n), pathLength(sampleCurve(widened[c], n))) << c << ", n " << n;
    }
    EXPECT_EQ(polylineLength(doubles, c), pathLength(polylines[c]));
    EXPECT_EQ(polylineLength(floats, c), pathLength(widened[c]));
  }
}

// The smooth curve runs through every input point, so it is never shorter than the polyline
// beyond rounding, and as long only on evenly spaced straight points.
TEST(CurveLength, SmoothCurveIsNeverShorterThanThePolyline) {
  std::mt19937 rng(5);
  for (int i = 0; i < 300; ++i) {
    const Polyline p = randomWalk(rng, 2 + rng() % 60, 0.01 + static_cast<double>(rng() % 100) * 0.05);
    // Between two joints the samples can only add length to the straight chord, so the smooth
    // length is at least the polyline's; the factor leaves room for rounding in the sums.
    EXPECT_GE(smoothCurveLength(p), pathLength(p) * (1.0 - 1e-14)) << i;
  }
  const Polyline straight{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}};
  EXPECT_NEAR(smoothCurveLength(straight), 3.0, 1e-14);
  const Polyline corner{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
  EXPECT_GT(smoothCurveLength(corner), pathLength(corner) * 0.999);
}

std::vector<Polyline> tractLike(std::size_t curves, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<Polyline> out;
  for (std::size_t c = 0; c < curves; ++c) out.push_back(randomWalk(rng, 1 + rng() % 80, 0.5));
  return out;
}

// Centres reach to 14 on each axis while walks start within 10, so the probes cover the fringe
// too. The boxes have sides s, s / 2 and 2s, such as 2, 1 and 4 for s = 2.
std::vector<Region> probeRegions(unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> at(-14.0, 14.0);
  std::uniform_real_distribution<double> size(0.05, 6.0);
  std::vector<Region> regions;
  for (int i = 0; i < 40; ++i) {
    const Vec3d c{at(rng), at(rng), at(rng)};
    const double s = size(rng);
    regions.push_back(i % 2 == 0 ? Region::sphere(Region::Kind::include, c, s)
                                 : Region::box(Region::Kind::include, c, {c.x + s, c.y + s * 0.5, c.z + s * 2.0}));
  }
  return regions;
}

// The index may list more curves near a region than touch it, never fewer.
TEST(CurveIndex, EveryCurveThatTouchesARegionIsListedNearIt) {
  const std::vector<Polyline> polylines = tractLike(600, 3);
  const CurveStore store = CurveStore::fromPolylines(polylines);
  for (const unsigned threads : {1u, 4u}) {
    const CurveIndex index = CurveIndex::build(store, threads);
    // A grid of one cell could list every curve, and the checks below would then hold trivially.
    EXPECT_GT(index.cellCount(), 1u);
    for (const Region& region : probeRegions(9)) {
      std::vector<std::uint64_t> marks((store.curveCount() + 63) / 64, 0);
      Vec3d low;
      Vec3d high;
      region.bounds(low, high);
      index.markNear(low, high, marks);
      for (std::size_t c = 0; c < store.curveCount(); ++c) {
        if (!curveTouches(region, store, c)) continue;
        // Curve 70, for example, is bit 6 of word 1. Marked curves that don't touch are passed
        // over, since the index may name too many.
        EXPECT_TRUE((marks[c / 64] >> (c % 64)) & 1) << "curve " << c << " with " << threads << " threads";
      }
    }
  }
}

TEST(CurveIndex, StaysWithinFourBytesPerInputPoint) {
  const std::vector<Polyline> polylines = tractLike(2000, 4);
  const CurveStore store = CurveStore::fromPolylines(polylines);
  const CurveIndex index = CurveIndex::build(store);
  EXPECT_LE(static_cast<double>(index.heapBytes()), 4.0 * static_cast<double>(store.pointCount()));
  // Curves that all lie on one spot, and a flat set, still get a bounded grid.
  const CurveStore spot = CurveStore::fromPolylines(std::vector<Polyline>(500, Polyline{{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}));
  EXPECT_LE(static_cast<double>(CurveIndex::build(spot).heapBytes()), 4.0 * 1500);
  std::vector<Polyline> flat;
  for (int i = 0; i < 400; ++i) flat.push_back({{i * 1.0, 0, 0}, {i * 1.0 + 0.3, 0.2, 0}, {i * 1.0, 1000.0, 0}});
  const CurveStore flatStore = CurveStore::fromPolylines(flat);
  const CurveIndex flatIndex = CurveIndex::build(flatStore);
  EXPECT_LE(static_cast<double>(flatIndex.heapBytes()), 4.0 * 1200);
}

// A store without curves, and one whose only points are far beyond float range.
TEST(CurveIndex, DegenerateStores) {
  const CurveStore none = CurveStore::fromPolylines({});
  std::vector<std::uint64_t> marks;
  // marks is empty here, so with no curves markNear must return 0 without writing to it.
  EXPECT_EQ(CurveIndex::build(none).markNear({0, 0, 0}, {1, 1, 1}, marks), 0u);
  // 1e300 is beyond the largest float, about 3.4e38. The first curve still runs through the
  // origin, so both curves, bits 0 and 1, have to be marked.
  const CurveStore huge = CurveStore::fromPolylines({{{1e300, 0, 0}, {-1e300, 0, 0}}, {{0, 0, 0}}});
  const CurveIndex index = CurveIndex::build(huge);
  marks.assign(1, 0);
  index.markNear({-1, -1, -1}, {1, 1, 1}, marks);
  EXPECT_EQ(marks[0] & 3u, 3u);
}

// The reference answer: a curve shows only if it touches each include region, touches no exclude
// region and, when limits are set, has a length within them. Nothing is kept between calls, so no
// result can carry over from an earlier step.
std::vector<std::uint8_t> bruteForce(const CurveStore& store, const Dissection& d) {
  std::vector<std::uint8_t> shown(store.curveCount(), 0);
  for (std::size_t c = 0; c < store.curveCount(); ++c) {
    bool show = true;
    for (const Region& r : d.regions) {
      const bool touches = curveTouches(r, store, c);
      show = show && (r.kind == Region::Kind::include ? touches : !touches);
    }
    const double length = d.length.measure == LengthMeasure::smoothCurve ? smoothCurveLength(store, c) : polylineLength(store, c);
    if (d.length.active()) show = show && d.length.contains(length);
    shown[c] = show ? 1 : 0;
  }
  return shown;
}

std::size_t count(const std::vector<std::uint8_t>& shown) {
  std::size_t n = 0;
  for (const std::uint8_t s : shown) n += s;
  return n;
}

// `count` small exclude regions scattered over the sets of tractLike: every third a box, the
// others spheres, up to `largest` across.
void addScatteredExcludes(Dissection& d, unsigned seed, int count, double largest) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> at(-12.0, 12.0);
  std::uniform_real_distribution<double> size(0.2, largest);
  for (int i = 0; i < count; ++i) {
    const Vec3d c{at(rng), at(rng), at(rng)};
    const double s = size(rng);
    d.regions.push_back(i % 3 == 0 ? Region::box(Region::Kind::exclude, c, {c.x + s, c.y + 2.0 * s, c.z + s})
                                   : Region::sphere(Region::Kind::exclude, c, s));
  }
}

// Each step changes the dissection as a person would; after each the filter shows exactly
// the curves a test of every curve shows.
TEST(DissectionFilter, FollowsEachChangeAsATestOfEveryCurveWould) {
  auto store = std::make_shared<CurveStore>(CurveStore::fromPolylines(tractLike(800, 21)));
  DissectionFilter filter(store, 3);
  EXPECT_EQ(filter.shownCount(), 800u);
  EXPECT_EQ(filter.index(), nullptr);  // nothing built before a region asks

  Dissection d;
  filter.apply(d);
  EXPECT_EQ(filter.shownCount(), 800u);
  EXPECT_EQ(filter.index(), nullptr);

  // Steps build on each other in d and are stored as copies. One filter goes through all of them
  // in order, so a result wrongly kept from the step before shows up as a mismatch.
  std::vector<Dissection> steps;
  d.regions.push_back(Region::sphere(Region::Kind::include, {0, 0, 0}, 4.0));
  steps.push_back(d);
  d.regions.push_back(Region::box(Region::Kind::exclude, {-2, -2, -20}, {2, 2, -1}));
  steps.push_back(d);
  d.regions[0] = d.regions[0].movedTo({1.5, -2.0, 0.5});  // the sphere is dragged
  steps.push_back(d);
  d.regions[1] = d.regions[1].scaled(1.7);
  steps.push_back(d);
  d.length.min = 5.0;
  d.length.max = 30.0;
  steps.push_back(d);
  // The limits stay at 5 and 30 but now apply to another length, so lengths measured along the
  // smooth curve no longer serve.
  d.length.measure = LengthMeasure::polyline;
  steps.push_back(d);
  d.regions[1].kind = Region::Kind::include;  // the same box, now a place to pass through
  steps.push_back(d);
  d.regions.clear();
  steps.push_back(d);
  for (std::size_t i = 0; i < steps.size(); ++i) {
    filter.apply(steps[i]);
    const std::vector<std::uint8_t> expected = bruteForce(*store, steps[i]);
    EXPECT_EQ(filter.shown(), expected) << "step " << i;
    EXPECT_EQ(filter.shownCount(), count(expected)) << "step " << i;
    // Strictly between none and all, so a filter that shows everything or nothing cannot pass.
    EXPECT_GT(filter.shownCount(), 0u) << "step " << i;
    EXPECT_LT(filter.shownCount(), 800u) << "step " << i;
  }
  EXPECT_NE(filter.index(), nullptr);
}

// A loaded dissection of hundreds of regions at once, some of them given twice and one that
// reaches most of the set, shows what a test of every curve against every region shows; so
// does each step after it (one region dragged, one removed).
TEST(DissectionFilter, ManyRegionsAtOnceShowWhatATestOfEveryCurveWould) {
  auto store = std::make_shared<CurveStore>(CurveStore::fromPolylines(tractLike(1500, 33)));
  Dissection d;
  d.regions.push_back(Region::sphere(Region::Kind::include, {0, 0, 0}, 9.0));
  d.regions.push_back(Region::box(Region::Kind::include, {-40, -40, -40}, {40, 40, 40}));  // most of the set
  addScatteredExcludes(d, 41, 400, 2.5);
  d.regions.push_back(d.regions[7]);
  d.regions.push_back(d.regions[0]);
  std::vector<Dissection> steps{d};
  d.regions[5] = d.regions[5].movedTo({1.0, 1.0, 1.0});
  steps.push_back(d);
  d.regions.erase(d.regions.begin() + 9);
  steps.push_back(d);
  for (const unsigned threads : {1u, 4u}) {
    DissectionFilter filter(store, threads);
    for (std::size_t i = 0; i < steps.size(); ++i) {
      filter.apply(steps[i]);
      const std::vector<std::uint8_t> expected = bruteForce(*store, steps[i]);
      EXPECT_EQ(filter.shown(), expected) << "step " << i << " with " << threads << " threads";
      EXPECT_EQ(filter.shownCount(), count(expected)) << "step " << i;
      EXPECT_GT(filter.shownCount(), 0u) << "step " << i;
      EXPECT_LT(filter.shownCount(), store->curveCount()) << "step " << i;
    }
  }
}

// With an include region, exclude regions are tested only on the curves the includes let
// through. Each change that alters those curves (an include dragged, enlarged, added, removed,
// an exclude turned include in place) still shows what a test of every curve against every
// region shows; and an apply stopped after its first step, wherever the work lies, leaves
// what was shown before.
TEST(DissectionFilter, ExcludesTestedWhereIncludesLetThroughFollowEveryChange) {
  auto store = std::make_shared<CurveStore>(CurveStore::fromPolylines(tractLike(1200, 61)));
  Dissection d;
  d.regions.push_back(Region::sphere(Region::Kind::include, {0, 0, 0}, 5.0));
  d.regions.push_back(Region::sphere(Region::Kind::exclude, {1.5, 0.5, 0}, 2.0));  // turned include below
  addScatteredExcludes(d, 62, 300, 1.5);
  d.regions.push_back(Region::box(Region::Kind::exclude, {-60, -60, -60}, {60, 60, -3}));  // most of the set

  struct Step {
    const char* change;
    std::function<void(Dissection&)> edit;
  };
  const std::vector<Step> steps{
      {"loaded", [](Dissection&) {}},
      {"include dragged", [](Dissection& e) { e.regions[0] = e.regions[0].movedTo({3.0, -2.0, 1.0}); }},
      {"include dragged back", [](Dissection& e) { e.regions[0] = e.regions[0].movedTo({0.5, 0.0, 0.0}); }},
      {"include enlarged", [](Dissection& e) { e.regions[0] = e.regions[0].scaled(1.8); }},
      {"exclude turned include in place", [](Dissection& e) { e.regions[1].kind = Region::Kind::include; }},
      {"exclude moved", [](Dissection& e) { e.regions[20] = e.regions[20].movedTo({1.0, 1.0, 0.0}); }},
      {"includes removed", [](Dissection& e) { e.regions.erase(e.regions.begin(), e.regions.begin() + 2); }},
      {"include added elsewhere",
       [](Dissection& e) { e.regions.push_back(Region::sphere(Region::Kind::include, {-4, 3, 2}, 6.0)); }},
      {"include dragged again", [](Dissection& e) { e.regions.back() = e.regions.back().movedTo({2, 2, 2}); }},
  };
  for (const unsigned threads : {1u, 3u}) {
    DissectionFilter filter(store, threads);
    Dissection now = d;
    std::vector<std::uint8_t> before = filter.shown();
    for (const Step& step : steps) {
      step.edit(now);
      const auto firstStepOnly = [](std::size_t done, std::size_t) { return done == 0; };
      if (!filter.apply(now, firstStepOnly)) {
        EXPECT_EQ(filter.shown(), before) << step.change << ", stopped, " << threads << " threads";
      }
      filter.apply(now);
      const std::vector<std::uint8_t> expected = bruteForce(*store, now);
      EXPECT_EQ(filter.shown(), expected) << step.change << ", " << threads << " threads";
      EXPECT_EQ(filter.shownCount(), count(expected)) << step.change;
      EXPECT_GT(filter.shownCount(), 0u) << step.change;
      EXPECT_LT(filter.shownCount(), store->curveCount()) << step.change;
      before = filter.shown();
    }
  }
}

// One walk along a curve against many regions at once says whether it touches any of them,
// as a test of each region alone says, and the region it names is one it touches: curves of
// 0 to 4 points and tract-like ones, regions scattered, overlapping, holding a curve's end.
TEST(RegionMembership, TheFirstRegionTouchedIsOneTheCurveTouches) {
  std::vector<Polyline> polylines = tractLike(300, 96);
  polylines.push_back({});
  polylines.push_back({{0.5, 0.5, 0.5}});
  polylines.push_back({{-3, 0, 0}, {3, 0.5, 0}});
  polylines.push_back({{-3, 1, 0}, {0, 2, 0}, {3, 1, 0}});
  polylines.push_back({{-3, -1, 0}, {-1, -2, 1}, {1, -2, -1}, {3, -1, 0}});
  for (const auto& curve : membership_golden::kCurves) polylines.push_back(curve.points);
  const CurveStore store = CurveStore::fromPolylines(polylines);
  std::vector<Dissection> sets(4);
  addScatteredExcludes(sets[0], 97, 400, 1.0);
  addScatteredExcludes(sets[1], 98, 40, 4.0);
  for (int i = 0; i < 8; ++i) sets[2].regions.push_back(Region::sphere(Region::Kind::exclude, {0.2 * i, 0, 0}, 0.5 + 0.3 * i));
  for (const Polyline& p : polylines)
    if (!p.empty()) sets[3].regions.push_back(Region::sphere(Region::Kind::exclude, p.back(), 1e-6));
  for (const auto& c : membership_golden::kCases) sets[3].regions.push_back(regionOf(c));
  for (std::size_t k = 0; k < sets.size(); ++k) {
    std::vector<const Region*> regions;
    for (const Region& r : sets[k].regions) regions.push_back(&r);
    const RegionGrid grid(regions.data(), regions.size());
    ASSERT_EQ(grid.size(), regions.size());
    std::size_t touching = 0;
    for (std::size_t c = 0; c < store.curveCount(); ++c) {
      bool any = false;
      for (const Region* r : regions) any = any || curveTouches(*r, store, c);
      const std::size_t first = curveTouchesAny(grid, store, c);
      ASSERT_EQ(first < grid.size(), any) << "set " << k << ", curve " << c;
      if (any) {
        EXPECT_TRUE(curveTouches(grid.region(first), store, c)) << "set " << k << ", curve " << c;
      }
      touching += any ? 1 : 0;
    }
    EXPECT_GT(touching, 0u) << "set " << k;
    EXPECT_LT(touching, store.curveCount()) << "set " << k;
  }
}

// Exclude regions without an include: each curve is tested only until the first region it
// touches. Whatever the regions (none, one, many, overlapping, one that holds no more of a curve
// than its end), the curves shown are those a test of every curve against every region shows,
// when loaded and after each change that takes a region away from the others (dragged, removed,
// turned include, an include added and taken away again), on one thread and on several.
TEST(DissectionFilter, ExcludesWithoutAnIncludeShowWhatATestOfEveryCurveWould) {
  const std::vector<Polyline> polylines = tractLike(700, 91);
  auto store = std::make_shared<CurveStore>(CurveStore::fromPolylines(polylines));
  const Vec3d end = polylines[5].back();
  const Vec3d start = polylines[9].front();
  struct Case {
    const char* regions;
    std::function<void(Dissection&)> make;
  };
  // After the first region (a sphere of radius 3 about the origin, but for "none"), the others.
  const auto first = [](Dissection& d) { d.regions.push_back(Region::sphere(Region::Kind::exclude, {0, 0, 0}, 3.0)); };
  const std::vector<Case> cases{
      {"none", [](Dissection&) {}},
      {"one", [&](Dissection& d) { first(d); }},
      {"many",
       [&](Dissection& d) {
         first(d);
         addScatteredExcludes(d, 92, 1200, 0.6);
       }},
      {"overlapping",
       [&](Dissection& d) {
         first(d);
         for (int i = 0; i < 6; ++i) {
           d.regions.push_back(Region::sphere(Region::Kind::exclude, {0.5 * i, 0, 0}, 0.5 + 0.2 * i));
           d.regions.push_back(Region::box(Region::Kind::exclude, {-1.0 - 0.3 * i, -0.5, -0.5}, {0.5 * i, 0.5, 0.5}));
         }
       }},
      {"touching a curve's end",
       [&](Dissection& d) {
         first(d);
         d.regions.push_back(Region::sphere(Region::Kind::exclude, end, 1e-3));
         d.regions.push_back(Region::box(Region::Kind::exclude, {start.x - 1.0, start.y - 1.0, start.z - 1.0}, start));
         addScatteredExcludes(d, 93, 40, 0.5);
       }},
  };
  const std::vector<std::pair<const char*, std::function<void(Dissection&)>>> changes{
      {"applied", [](Dissection&) {}},
      {"first dragged", [](Dissection& e) { e.regions[0] = e.regions[0].movedTo({4.0, 1.0, -1.0}); }},
      {"first dragged back", [](Dissection& e) { e.regions[0] = e.regions[0].movedTo({0.0, 0.0, 0.0}); }},
      {"second removed", [](Dissection& e) { e.regions.erase(e.regions.begin() + 1); }},
      {"first turned include", [](Dissection& e) { e.regions[0].kind = Region::Kind::include; }},
      {"first taken away", [](Dissection& e) { e.regions.erase(e.regions.begin()); }},
      {"an include added",
       [](Dissection& e) { e.regions.push_back(Region::sphere(Region::Kind::include, {0, 0, 0}, 6.0)); }},
      {"the include taken away", [](Dissection& e) { e.regions.pop_back(); }},
  };
  for (const Case& c : cases) {
    Dissection loaded;
    c.make(loaded);
    if (std::string(c.regions) == "touching a curve's end") {
      const std::vector<std::uint8_t> expected = bruteForce(*store, loaded);
      ASSERT_EQ(expected[5], 0) << "the sphere holds the end of curve 5";
      ASSERT_EQ(expected[9], 0) << "the box holds the start of curve 9";
    }
    for (const unsigned threads : {1u, 4u}) {
      DissectionFilter filter(store, threads);
      Dissection now = loaded;
      for (const auto& change : changes) {
        if (change.first != std::string("applied") && now.regions.size() < 2) break;
        change.second(now);
        filter.apply(now);
        const std::vector<std::uint8_t> expected = bruteForce(*store, now);
        EXPECT_EQ(filter.shown(), expected) << c.regions << ", " << change.first << ", " << threads << " threads";
        EXPECT_EQ(filter.shownCount(), count(expected)) << c.regions << ", " << change.first;
        if (!now.regions.empty()) {
          EXPECT_GT(count(expected), 0u) << c.regions << ", " << change.first;
          EXPECT_LT(count(expected), store->curveCount()) << c.regions << ", " << change.first;
        }
      }
    }
  }
}

// Exclude regions without an include, looked up in steps of the curves: a stop keeps what was
// shown; the work told before a change counts the regions whose curves are looked up again.
TEST(DissectionFilter, ExcludesWithoutAnIncludeStopAndTellTheirWork) {
  auto store = std::make_shared<CurveStore>(CurveStore::fromPolylines(tractLike(900, 94)));
  DissectionFilter filter(store, 3);
  Dissection one;
  one.regions.push_back(Region::sphere(Region::Kind::exclude, {0, 0, 0}, 4.0));
  filter.apply(one);
  const std::vector<std::uint8_t> before = filter.shown();
  Dissection many = one;
  addScatteredExcludes(many, 95, 2 * static_cast<int>(DissectionFilter::kRegionsPerStep) + 10, 1.0);
  EXPECT_EQ(filter.pendingWork(many).regions, 2 * DissectionFilter::kRegionsPerStep + 10);
  std::vector<std::size_t> asked;
  EXPECT_FALSE(filter.apply(many, [&asked](std::size_t done, std::size_t) {
    asked.push_back(done);
    return asked.size() < 2;
  }));
  EXPECT_EQ(asked.size(), 2u);
  EXPECT_EQ(filter.shown(), before);
  EXPECT_TRUE(filter.apply(many, [](std::size_t, std::size_t) { return true; }));
  EXPECT_EQ(filter.shown(), bruteForce(*store, many));
  // A region dragged: itself, and the curves it held tested again on the others.
  Dissection dragged = many;
  dragged.regions[0] = dragged.regions[0].movedTo({3, 3, 0});
  EXPECT_EQ(filter.pendingWork(dragged).regions, 2u);
  filter.apply(dragged);
  EXPECT_EQ(filter.shown(), bruteForce(*store, dragged));
  EXPECT_EQ(filter.pendingWork(dragged).regions, 0u);
}

// What an apply would still do, told before it runs, for each kind of change; and a prepare on
// its own does that work without changing what is shown, after which nothing is left to do.
TEST(DissectionFilter, PendingWorkSaysWhatAnApplyWouldDoAndPrepareDoesIt) {
  auto store = std::make_shared<CurveStore>(CurveStore::fromPolylines(tractLike(600, 71)));
  Dissection base;
  base.regions.push_back(Region::sphere(Region::Kind::include, {0, 0, 0}, 5.0));
  addScatteredExcludes(base, 72, 120, 1.5);
  struct Case {
    const char* change;
    std::function<void(Dissection&)> edit;
    std::size_t regions;
    bool index, lengths;
  };
  const std::vector<Case> cases{
      {"loaded on a new filter", [](Dissection&) {}, 121, true, false},
      {"the same again", [](Dissection&) {}, 0, false, false},
      {"a length window", [](Dissection& d) { d.length.max = 20.0; }, 0, false, true},
      {"one exclude moved", [](Dissection& d) { d.regions[3] = d.regions[3].movedTo({1, 2, 3}); }, 1, false, false},
      {"one exclude removed (119 left)", [](Dissection& d) { d.regions.pop_back(); }, 0, false, false},
      {"the include dragged: every kept exclude on the curves it newly lets through",
       [](Dissection& d) { d.regions[0] = d.regions[0].movedTo({2, 1, 0}); }, 1 + 119, false, false},
      {"a second include", [](Dissection& d) { d.regions.push_back(Region::sphere(Region::Kind::include, {2, 1, 0}, 8.0)); },
       1 + 119, false, false},
      {"that include taken away again", [](Dissection& d) { d.regions.pop_back(); }, 119, false, false},
      {"no include left: the excludes on every curve", [](Dissection& d) { d.regions.erase(d.regions.begin()); }, 119,
       false, false},
  };
  DissectionFilter filter(store, 2);
  Dissection d = base;
  for (const Case& c : cases) {
    Dissection next = d;
    c.edit(next);
    const DissectionFilter::Work work = filter.pendingWork(next);
    EXPECT_EQ(work.regions, c.regions) << c.change;
    EXPECT_EQ(work.index, c.index) << c.change;
    EXPECT_EQ(work.lengths, c.lengths) << c.change;
    const std::vector<std::uint8_t> before = filter.shown();
    EXPECT_TRUE(filter.prepare(next, [](std::size_t, std::size_t) { return true; })) << c.change;
    EXPECT_EQ(filter.shown(), before) << c.change;
    const DissectionFilter::Work left = filter.pendingWork(next);
    EXPECT_EQ(left.regions, 0u) << c.change;
    EXPECT_FALSE(left.index || left.lengths) << c.change;
    filter.apply(next);
    EXPECT_EQ(filter.shown(), bruteForce(*store, next)) << c.change;
    d = next;
  }
}

// A prepare on a worker thread while the drawing's thread reads what is shown: the shown
// curves stay those of the dissection before all along (the sanitized build checks that
// nothing they read is written meanwhile), and the apply after it shows the new dissection.
TEST(DissectionFilter, PreparedOnAnotherThreadWhileTheShownCurvesAreRead) {
  auto store = std::make_shared<CurveStore>(CurveStore::fromPolylines(tractLike(900, 81)));
  DissectionFilter filter(store, 2);
  Dissection before;
  before.regions.push_back(Region::sphere(Region::Kind::include, {0, 0, 0}, 6.0));
  filter.apply(before);
  const std::vector<std::uint8_t> shownBefore = filter.shown();
  Dissection many = before;
  addScatteredExcludes(many, 82, 2500, 1.0);
  std::atomic<bool> done{false};
  bool prepared = false;
  std::thread worker([&] {
    prepared = filter.prepare(many, [](std::size_t, std::size_t) { return true; });
    done = true;
  });
  std::size_t reads = 0;
  bool alwaysBefore = true;
  while (!done.load() || reads == 0) {
    alwaysBefore = alwaysBefore && filter.shown() == shownBefore && filter.shownCount() == count(shownBefore);
    ++reads;
  }
  worker.join();
  EXPECT_TRUE(prepared);
  EXPECT_TRUE(alwaysBefore) << reads << " reads";
  filter.apply(many);
  EXPECT_EQ(filter.shown(), bruteForce(*store, many));
}

// Looking up many new regions asks before each step whether to go on; told to stop, the
// filter shows and keeps what it did before, and the next apply finishes the work.
TEST(DissectionFilter, AStoppedApplyKeepsTheDissectionBefore) {
  auto store = std::make_shared<CurveStore>(CurveStore::fromPolylines(tractLike(300, 51)));
  DissectionFilter filter(store, 2);
  Dissection before;
  before.regions.push_back(Region::sphere(Region::Kind::include, {0, 0, 0}, 6.0));
  filter.apply(before);
  const std::vector<std::uint8_t> shownBefore = filter.shown();
  ASSERT_EQ(shownBefore, bruteForce(*store, before));

  Dissection many = before;
  std::mt19937 rng(52);
  std::uniform_real_distribution<double> at(-12.0, 12.0);
  while (many.regions.size() < DissectionFilter::kRegionsPerStep + 300)
    many.regions.push_back(Region::sphere(Region::Kind::exclude, {at(rng), at(rng), at(rng)}, 0.3));
  std::vector<std::size_t> asked;
  const auto stopAtSecond = [&asked](std::size_t done, std::size_t total) {
    EXPECT_EQ(total, DissectionFilter::kRegionsPerStep + 299);  // the sphere is kept
    asked.push_back(done);
    return asked.size() < 2;
  };
  EXPECT_FALSE(filter.apply(many, stopAtSecond));
  EXPECT_EQ(asked, (std::vector<std::size_t>{0, DissectionFilter::kRegionsPerStep}));
  EXPECT_EQ(filter.shown(), shownBefore);
  EXPECT_EQ(filter.shownCount(), count(shownBefore));
  filter.apply(before);  // its hits were kept through the stop
  EXPECT_EQ(filter.shown(), shownBefore);

  EXPECT_TRUE(filter.apply(many, [](std::size_t, std::size_t) { return true; }));
  const std::vector<std::uint8_t> expected = bruteForce(*store, many);
  EXPECT_EQ(filter.shown(), expected);
  EXPECT_LT(count(expected), count(shownBefore));
}

// A length window holds its bounds: "--length-max L" shows curves of L or less, "--length-min
// L" curves of L or more. Straight curves of 3-4-5 triangles measure exactly 2.5, 5 and 10.
TEST(DissectionFilter, LengthBoundsHoldCurvesExactlyThatLong) {
  const std::vector<Polyline> polylines{{{0, 0, 0}, {3, 4, 0}}, {{0, 0, 0}, {6, 8, 0}}, {{1, 1, 1}, {2.5, 3, 1}}};
  auto store = std::make_shared<CurveStore>(CurveStore::fromPolylines(polylines));
  const double none = std::numeric_limits<double>::infinity();
  struct Case {
    double min, max;
    std::vector<std::uint8_t> shown;
  };
  const std::vector<Case> cases{
      {0.0, 5.0, {1, 0, 1}}, {5.0, 10.0, {1, 1, 0}}, {10.0, none, {0, 1, 0}}, {5.0, 5.0, {1, 0, 0}}, {2.5, 2.5, {0, 0, 1}},
  };
  DissectionFilter filter(store, 1);
  for (const Case& c : cases) {
    Dissection d;
    d.length.measure = LengthMeasure::polyline;
    d.length.min = c.min;
    d.length.max = c.max;
    filter.apply(d);
    EXPECT_EQ(filter.shown(), c.shown) << c.min << " to " << c.max;
    EXPECT_TRUE(d.length.contains(c.min) && d.length.contains(c.max)) << c.min << " to " << c.max;
  }
}

// A mapped file that shrank leaves its last curves unbacked: they are neither read nor shown.
TEST(DissectionFilter, CurvesNoLongerBackedAreHidden) {
  const std::vector<Polyline> polylines = tractLike(10, 2);
  auto owned = std::make_shared<CurveStore>(CurveStore::fromPolylines(polylines));
  std::atomic<std::uint64_t> available{owned->firstTriplet(7)};
  auto store = std::make_shared<CurveStore>(CurveStore::Scalar::f64, owned->tripletBytes(), owned->pointCount(),
                                            std::vector<std::uint64_t>{[&] {
                                              std::vector<std::uint64_t> f;
                                              for (std::size_t c = 0; c < 10; ++c) f.push_back(owned->firstTriplet(c));
                                              return f;
                                            }()},
                                            std::vector<std::uint32_t>{[&] {
                                              std::vector<std::uint32_t> n;
                                              for (std::size_t c = 0; c < 10; ++c) n.push_back(owned->pointCount(c));
                                              return n;
                                            }()},
                                            owned, &available);
  DissectionFilter filter(store);
  Dissection d;
  d.length.max = 1e9;
  d.regions.push_back(Region::sphere(Region::Kind::exclude, {1000, 1000, 1000}, 1.0));
  filter.apply(d);
  for (std::size_t c = 0; c < 10; ++c) EXPECT_EQ(filter.shown()[c], store->curveAvailable(c) ? 1 : 0) << c;
  EXPECT_EQ(filter.shownCount(), 7u);
}

// selects() turns true for a length limit but not for the slab, which clips without choosing
// curves; the slab still makes the dissection non-empty.
TEST(Dissection, DefaultSelectsNothingAndClipsNothing) {
  Dissection d;
  EXPECT_TRUE(d.isEmpty());
  EXPECT_FALSE(d.selects());
  d.length.max = 10;
  EXPECT_TRUE(d.selects());
  d = Dissection{};
  d.slab.on = true;
  EXPECT_FALSE(d.selects());
  EXPECT_FALSE(d.isEmpty());
}

// The box sorts its corners axis by axis. Scaling by 2 about the middle (2,3,3) doubles the half
// sizes (1,2,1), which puts the low corner at (0,-1,1). A negative or infinite factor returns the
// region unchanged.
TEST(Dissection, RegionsMoveAndScaleAboutTheirMiddle) {
  const Region box = Region::box(Region::Kind::exclude, {3, 1, 2}, {1, 5, 4});  // corners in any order
  EXPECT_EQ(box.low, (Vec3d{1, 1, 2}));
  EXPECT_EQ(box.high, (Vec3d{3, 5, 4}));
  EXPECT_EQ(box.middle(), (Vec3d{2, 3, 3}));
  const Region moved = box.movedTo({0, 0, 0});
  EXPECT_EQ(moved.low, (Vec3d{-1, -2, -1}));
  EXPECT_EQ(moved.high, (Vec3d{1, 2, 1}));
  EXPECT_EQ(box.scaled(2).low, (Vec3d{0, -1, 1}));
  EXPECT_EQ(box.scaled(-1), box);
  EXPECT_EQ(box.scaled(std::numeric_limits<double>::infinity()), box);
  const Region sphere = Region::sphere(Region::Kind::include, {1, 2, 3}, 2);
  EXPECT_EQ(sphere.scaled(1.5).radius, 3.0);
  EXPECT_EQ(sphere.movedTo({0, 0, 1}).centre, (Vec3d{0, 0, 1}));
  EXPECT_FALSE(Region::sphere(Region::Kind::include, {0, 0, 0}, 0).valid());
  EXPECT_FALSE(Region::sphere(Region::Kind::include, {std::nan(""), 0, 0}, 1).valid());
}

// Half the thickness either side of z = 3 gives 2.5 to 3.5, both faces included. Used without
// normalising, the normal of length 2 would make an offset of 0.5 count as 1 and reject the first
// point.
TEST(Dissection, SlabHoldsWhatLiesWithinHalfItsThickness) {
  Slab slab;
  slab.on = true;
  slab.centre = {1, 2, 3};
  slab.normal = {0, 0, 2};  // need not be unit length
  slab.thickness = 1.0;
  EXPECT_TRUE(slab.contains({100, -5, 3.5}));
  EXPECT_TRUE(slab.contains({0, 0, 2.5}));
  EXPECT_FALSE(slab.contains({0, 0, 3.5000001}));
  EXPECT_FALSE(slab.contains({0, 0, 2.4999999}));
  ClipPlane near;
  ClipPlane far;
  // Both planes have unit normals facing into the slab: z - 2.5 and 3.5 - z are each 0.5 at the
  // centre, and each turns negative beyond its own face.
  slab.planes(near, far);
  EXPECT_EQ(near.c, 1.0);
  EXPECT_EQ(near.d, -2.5);
  EXPECT_EQ(far.c, -1.0);
  EXPECT_EQ(far.d, 3.5);
  slab.normal = {0, 0, 0};
  EXPECT_FALSE(slab.valid());
  EXPECT_TRUE(slab.contains({1e9, 1e9, 1e9}));  // a slab without direction clips nothing
}

// A direction whose square underflows or overflows in doubles is a direction all the same: the
// slab is the one of the same direction at an ordinary length, never a slab that clips nothing.
TEST(Dissection, SlabNormalsTooSmallOrTooLargeToSquareKeepTheirDirection) {
  const struct {
    Vec3d normal;
    Vec3d same;
  } cases[] = {
      {{1e-320, 0, 0}, {1, 0, 0}},
      {{0, -5e-324, 0}, {0, -1, 0}},
      {{1e-160, 1e-160, 0}, {1, 1, 0}},
      {{1e308, 1e308, 0}, {1, 1, 0}},
      {{-1.7e308, 0, 1.7e308}, {-1, 0, 1}},
  };
  for (const auto& c : cases) {
    Slab slab;
    slab.on = true;
    slab.centre = {1, 2, 3};
    slab.thickness = 0.5;
    slab.normal = c.normal;
    EXPECT_TRUE(slab.valid());
    ClipPlane near, far, sameNear, sameFar;
    slab.planes(near, far);
    slab.normal = c.same;
    slab.planes(sameNear, sameFar);
    for (const auto& [a, b] : {std::pair{near, sameNear}, std::pair{far, sameFar}}) {
      EXPECT_EQ(a.a, b.a) << c.normal.x << " " << c.normal.y << " " << c.normal.z;
      EXPECT_EQ(a.b, b.b);
      EXPECT_EQ(a.c, b.c);
      EXPECT_EQ(a.d, b.d);
    }
    EXPECT_FALSE(slab.contains({100, 100, 100}));
  }
}

// The direction's length does not matter: the pivot lies 9 units along (0,0,-1) from (0,0,10), so
// the focus is (0,0,1). A zero direction returns the position itself.
TEST(Dissection, CameraFocusIsOnTheViewAxisAtThePivotsDepth) {
  const Vec3d focus = cameraFocus({0, 0, 10}, {0, 0, -2}, {3, 4, 1});
  EXPECT_EQ(focus, (Vec3d{0, 0, 1}));
  EXPECT_EQ(cameraFocus({1, 2, 3}, {0, 0, 0}, {5, 5, 5}), (Vec3d{1, 2, 3}));
}

}  // namespace

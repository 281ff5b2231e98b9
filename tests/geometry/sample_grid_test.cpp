#include "sample_grid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "curve_sampler.h"
#include "float_rounding.h"

namespace {

constexpr int kN = 20;

// Random smooth-ish walks: `count` curves of 2..`maxPoints` points, steps of about `step`,
// starting in a cube of side `spread` around `centre`.
std::vector<Polyline> walks(unsigned seed, int count, int maxPoints, double step, double spread, Vec3d centre = {}) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::uniform_int_distribution<int> length(2, maxPoints);
  std::vector<Polyline> curves;
  for (int c = 0; c < count; ++c) {
    Vec3d p{centre.x + spread * unit(rng), centre.y + spread * unit(rng), centre.z + spread * unit(rng)};
    Polyline polyline;
    const int m = length(rng);
    for (int i = 0; i < m; ++i) {
      polyline.push_back(p);
      p = {p.x + step * unit(rng), p.y + step * unit(rng), p.z + step * unit(rng)};
    }
    curves.push_back(polyline);
  }
  return curves;
}

// The distance from every sample of `from` to every sample of `to`, as the grid holds them
// (float coordinates), the nearest kept: the reference, by brute force.
std::vector<float> bruteForce(const std::vector<Polyline>& from, const std::vector<Polyline>& to) {
  // Held as floats, as the grid holds them.
  std::vector<float> targets;
  for (const Polyline& p : to) {
    for (const Vec3d& s : sampleCurve(p, kN)) {
      targets.push_back(static_cast<float>(s.x));
      targets.push_back(static_cast<float>(s.y));
      targets.push_back(static_cast<float>(s.z));
    }
  }
  std::vector<float> distances;
  for (const Polyline& p : from) {
    for (const Vec3d& s : sampleCurve(p, kN)) {
      const Vec3d q{roundedToFloat(s.x), roundedToFloat(s.y), roundedToFloat(s.z)};
      double best = std::numeric_limits<double>::infinity();
      for (std::size_t j = 0; j < targets.size(); j += 3) {
        const double dx = q.x - static_cast<double>(targets[j]);
        const double dy = q.y - static_cast<double>(targets[j + 1]);
        const double dz = q.z - static_cast<double>(targets[j + 2]);
        best = std::min(best, dx * dx + dy * dy + dz * dz);
      }
      distances.push_back(static_cast<float>(std::sqrt(best)));
    }
  }
  return distances;
}

struct Pair {
  const char* name;
  std::vector<Polyline> from;
  std::vector<Polyline> to;
};

std::vector<Pair> pairs() {
  std::vector<Polyline> flat = walks(5, 30, 12, 0.3, 2.0);
  for (Polyline& p : flat)
    for (Vec3d& v : p) v.z = 0.0;
  std::vector<Polyline> tinyAndHuge = walks(6, 3, 6, 1e-4, 1e-3);
  tinyAndHuge.push_back({{-500, 0, 0}, {0, 300, 0}, {500, 0, 10}});
  return {
      {"overlapping sets", walks(1, 40, 15, 0.2, 1.0), walks(2, 50, 15, 0.2, 1.0)},
      {"far apart (queries outside the grid)", walks(3, 20, 10, 0.2, 1.0, {40, -30, 5}), walks(4, 20, 10, 0.2, 1.0)},
      {"a flat set", walks(7, 20, 10, 0.3, 2.0), flat},
      {"a single point", walks(8, 10, 8, 0.3, 1.0), {{{0.25, -0.5, 0.125}}}},
      {"scales apart", walks(9, 10, 8, 0.5, 100.0), tinyAndHuge},
      {"the same set", walks(10, 15, 10, 0.2, 1.0), walks(10, 15, 10, 0.2, 1.0)},
      {"short curves", {{{0, 0, 0}}, {{0, 0, 0}, {1, 1, 1}}, {}}, walks(11, 5, 4, 0.5, 1.0)},
  };
}

}  // namespace

// Every sample's distance is the brute-force nearest, bit for bit, on one thread and on
// several (the cells fill in a different order then).
TEST(SampleGrid, DistancesAreTheBruteForceNearest) {
  for (const Pair& pair : pairs()) {
    const std::vector<float> expected = bruteForce(pair.from, pair.to);
    for (const unsigned threads : {1u, 4u}) {
      const SampleGrid grid = SampleGrid::build(CurveStore::fromPolylines(pair.to), kN, threads);
      const SampleValues got = distancesToSamples(CurveStore::fromPolylines(pair.from), grid, kN, threads);
      ASSERT_EQ(got.values.size(), expected.size()) << pair.name;
      std::size_t wrong = 0;
      for (std::size_t k = 0; k < expected.size(); ++k) wrong += got.values[k] != expected[k] ? 1 : 0;
      EXPECT_EQ(wrong, 0u) << pair.name << ", " << threads << " threads";
      // And the unbounded query agrees on every sample.
      std::size_t k = 0;
      bool same = true;
      for (const Polyline& p : pair.from) {
        for (const Vec3d& s : sampleCurve(p, kN)) {
          const Vec3d q{roundedToFloat(s.x), roundedToFloat(s.y), roundedToFloat(s.z)};
          same = same && static_cast<float>(grid.nearest(q)) == expected[k++];
        }
      }
      EXPECT_TRUE(same) << pair.name;
      if (std::string(pair.name) == "the same set") {
        for (const float d : got.values) EXPECT_EQ(d, 0.0f);
      }
    }
  }
}

TEST(SampleGrid, EmptyGridAndPointsThatAreNotFinite) {
  const SampleGrid empty = SampleGrid::build(CurveStore::fromPolylines({}), kN);
  EXPECT_TRUE(empty.empty());
  EXPECT_EQ(empty.nearest({0, 0, 0}), std::numeric_limits<double>::infinity());
  const SampleValues none = distancesToSamples(CurveStore::fromPolylines({{{0, 0, 0}, {1, 0, 0}}}), empty, kN);
  ASSERT_EQ(none.values.size(), std::size_t(kN));
  EXPECT_EQ(none.values.front(), std::numeric_limits<float>::infinity());
  const SampleGrid grid = SampleGrid::build(CurveStore::fromPolylines({{{0, 0, 0}, {1, 0, 0}}}), kN);
  EXPECT_EQ(grid.sampleCount(), std::uint64_t(kN));
  EXPECT_TRUE(std::isnan(grid.nearest({std::nan(""), 0, 0})));
  // Samples 9 and 10 of 20 lie 1/38 either side of x = 0.5.
  EXPECT_NEAR(grid.nearest({0.5, 2, 0}), std::sqrt(4.0 + std::pow(0.5 - 9.0 / 19.0, 2)), 1e-8);
  // About 12.5 bytes a sample: the float triplet and a share of the cell starts.
  EXPECT_LE(grid.heapBytes(), grid.sampleCount() * 12 + 8 * (grid.sampleCount() / 8 + 2));
}

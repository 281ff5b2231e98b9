#include "sample_grid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "curve_sampler.h"
#include "distance_cases.h"
#include "float_rounding.h"

namespace {

constexpr int kN = distance_cases::kN;
using distance_cases::Pair;
using distance_cases::bruteForce;
using distance_cases::pairs;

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

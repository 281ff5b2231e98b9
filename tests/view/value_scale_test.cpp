// What a person reads off a value scale: the maps' ends, the automatic range's percentiles,
// and the pixel a click picks in the key buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <vector>

#include "color_scale.h"
#include "key_buffer.h"
#include "key_pick.h"
#include "raster_key.h"

namespace {

using Rgb = std::array<std::uint8_t, 3>;

// The published tables' ends: matplotlib's viridis runs from dark violet to yellow, coolwarm
// (Moreland's diverging map) from blue through grey to red.
TEST(Colormaps, EndsAreThePublishedTablesEnds) {
  struct Case {
    Colormap map;
    Rgb low, high;
  };
  const std::vector<Case> cases{
      {Colormap::viridis, {68, 1, 84}, {253, 231, 37}},
      {Colormap::diverging, {59, 76, 192}, {180, 4, 38}},
      {Colormap::grey, {0, 0, 0}, {255, 255, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(colormapName(c.map));
    EXPECT_EQ(colormapEntry(c.map, 0), c.low);
    EXPECT_EQ(colormapEntry(c.map, 255), c.high);
    const Vec3d low = colormapColor(c.map, 0.0);
    const Vec3d high = colormapColor(c.map, 1.0);
    EXPECT_DOUBLE_EQ(low.x, c.low[0] / 255.0);
    EXPECT_DOUBLE_EQ(low.z, c.low[2] / 255.0);
    EXPECT_DOUBLE_EQ(high.x, c.high[0] / 255.0);
    EXPECT_DOUBLE_EQ(high.z, c.high[2] / 255.0);
  }
}

// The automatic range is the 2nd and the 98th percentile, interpolated between ranks as
// numpy.percentile does by default (its results written here), in any order of the values.
TEST(AutomaticRange, SecondAndNinetyEighthPercentile) {
  struct Case {
    std::vector<float> values;
    double low, high;
  };
  std::vector<float> hundredAndOne;
  for (int i = 0; i <= 100; ++i) hundredAndOne.push_back(float(i));
  std::vector<float> squares;
  for (int i = 0; i < 10; ++i) squares.push_back(float(i * i));
  const std::vector<Case> cases{
      {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 0.2, 9.8},  // numpy.percentile(range(11), [2, 98])
      {hundredAndOne, 2.0, 98.0},
      {squares, 0.18, 77.94},  // numpy.percentile([i * i for i in range(10)], [2, 98])
      {{5.0f, 1.0f}, 1.08, 4.92},
  };
  std::mt19937 shuffle(7);
  for (Case c : cases) {
    for (int round = 0; round < 3; ++round) {
      double low = -1.0;
      double high = -1.0;
      automaticRange(c.values, low, high);
      EXPECT_NEAR(low, c.low, 1e-5) << c.values.size() << " values";
      EXPECT_NEAR(high, c.high, 1e-4) << c.values.size() << " values";
      std::shuffle(c.values.begin(), c.values.end(), shuffle);
    }
  }
}

// The finite values, sorted.
std::vector<float> sortedFinite(const std::vector<float>& values) {
  std::vector<float> finite;
  for (const float v : values)
    if (std::isfinite(v)) finite.push_back(v);
  std::sort(finite.begin(), finite.end());
  return finite;
}

// The percentile of sorted values, linear between the two nearest ranks.
double sortedPercentile(const std::vector<float>& finite, double p) {
  if (finite.empty()) return std::nan("");
  const double rank = p / 100.0 * static_cast<double>(finite.size() - 1);
  const auto below = static_cast<std::size_t>(std::floor(rank));
  const double a = finite[below];
  if (below + 1 >= finite.size()) return a;
  return a + (static_cast<double>(finite[below + 1]) - a) * (rank - static_cast<double>(below));
}

// Large sets (counted on every core), NaN and infinities among the values, negative ones,
// many equal ones, subnormal ones: the range is the sort's, bit for bit, and the values stay
// where they were.
TEST(AutomaticRange, TheSortsPercentilesOnLargeAndAwkwardSets) {
  std::mt19937 random(28);
  std::normal_distribution<float> spread(3.0f, 40.0f);
  struct Case {
    const char* name;
    std::size_t size;
    std::function<float(std::size_t)> value;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const std::vector<Case> cases{
      {"spread", 3'000'001, [&](std::size_t) { return spread(random); }},
      {"with NaN and infinities", 2'500'000,
       [&](std::size_t i) { return i % 7 == 0 ? nan : (i % 11 == 0 ? (i % 2 ? inf : -inf) : spread(random)); }},
      {"few distinct", 4'000'000, [&](std::size_t i) { return static_cast<float>(i % 5) - 2.0f; }},
      {"subnormal and tiny", 1'500'000,
       [&](std::size_t i) { return std::ldexp(spread(random), -130 - static_cast<int>(i % 20)); }},
      {"small", 13, [&](std::size_t) { return spread(random); }},
      {"one finite", 9, [&](std::size_t i) { return i == 4 ? 2.5f : nan; }},
      {"none finite", 5, [&](std::size_t) { return nan; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<float> values(c.size);
    for (std::size_t i = 0; i < c.size; ++i) values[i] = c.value(i);
    const std::vector<float> before = values;
    const std::vector<float> sorted = sortedFinite(values);
    for (const double p : {0.0, 2.0, 50.0, 98.0, 100.0}) {
      const double expected = sortedPercentile(sorted, p);
      const double got = percentile(values, p);
      if (std::isnan(expected)) {
        EXPECT_TRUE(std::isnan(got)) << p;
      } else {
        EXPECT_EQ(got, expected) << p;
      }
    }
    double low = 0.0;
    double high = 0.0;
    automaticRange(values, low, high);
    const double expectedLow = sortedPercentile(sorted, 2.0);
    const double expectedHigh = sortedPercentile(sorted, 98.0);
    if (std::isnan(expectedLow)) {
      EXPECT_EQ(low, 0.0);
      EXPECT_EQ(high, 1.0);
    } else if (expectedHigh > expectedLow) {
      EXPECT_EQ(low, expectedLow);
      EXPECT_EQ(high, expectedHigh);
    } else {
      EXPECT_EQ(low, expectedLow - 0.5);
      EXPECT_EQ(high, expectedLow + 0.5);
    }
    EXPECT_TRUE(std::equal(values.begin(), values.end(), before.begin(), before.end(), [](float a, float b) {
      return a == b || (std::isnan(a) && std::isnan(b));
    }));
  }
}

// A buffer with keys at given pixels, the rest empty.
struct KeyedPixel {
  int x, y;
  std::uint64_t key;
};

void keysAt(KeyBuffer& keys, int width, int height, const std::vector<KeyedPixel>& pixels) {
  keys.reset(width, height);
  for (const KeyedPixel& p : pixels) keys.write(p.x, p.y, p.key);
}

// A click finds the nearest drawn pixel in every column and row, the last ones too; of two at
// one distance, the nearer fragment (the smaller key), whichever lies where.
TEST(KeyPick, NearestDrawnPixelUpToTheEdgesAndTheFrontOneOfEquals) {
  const std::uint64_t front = raster_key::pack(10, 1, 0);
  const std::uint64_t behind = raster_key::pack(20, 2, 0);
  ASSERT_LT(front, behind);
  struct Case {
    std::vector<KeyedPixel> pixels;
    double x, y;
    bool found;
    int hitX, hitY;
    std::uint64_t key;
  };
  const int w = 13;
  const int h = 9;
  const std::vector<Case> cases{
      {{{w - 1, 4, front}}, w - 0.5, 4.5, true, w - 1, 4, front},     // the rightmost column
      {{{w - 1, h - 1, front}}, w - 0.2, h - 0.2, true, w - 1, h - 1, front},  // the top right corner
      {{{0, 0, front}}, 0.5, 0.5, true, 0, 0, front},
      {{{5, 4, behind}, {7, 4, front}}, 6.5, 4.5, true, 7, 4, front},  // equal distance, front right
      {{{5, 4, front}, {7, 4, behind}}, 6.5, 4.5, true, 5, 4, front},  // equal distance, front left
      {{{6, 2, behind}, {6, 6, front}}, 6.5, 4.5, true, 6, 6, front},  // equal distance, above and below
      {{{6, 4, behind}, {8, 4, front}}, 6.5, 4.5, true, 6, 4, behind}, // the nearer pixel wins
      {{{w - 1, 4, front}}, w - 4.0, 4.5, false, 0, 0, 0},             // out of reach
  };
  for (const Case& c : cases) {
    KeyBuffer keys;
    keysAt(keys, w, h, c.pixels);
    const KeyHit hit = nearestKey(keys, c.x, c.y, 2.0);
    ASSERT_EQ(hit.found, c.found) << c.x << ", " << c.y;
    if (!c.found) continue;
    EXPECT_EQ(hit.x, c.hitX) << c.x << ", " << c.y;
    EXPECT_EQ(hit.y, c.hitY) << c.x << ", " << c.y;
    EXPECT_EQ(hit.key, c.key) << c.x << ", " << c.y;
  }
}

}  // namespace

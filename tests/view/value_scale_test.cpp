// What a person reads off a value scale: the maps' ends, the automatic range's percentiles,
// and the pixel a click picks in the key buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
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

// Transparency from the nearest keys of every pixel: a KeyLayers against the sorted set of the
// keys written to it, in any order and on any number of threads; figures drawn with few places
// per pixel (so that most pixels go on past their places in further drawings) against many,
// and against depth layers peeled one drawing at a time with the rasteriser's floor; keys at
// one depth in the order of the curves.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "curve_store.h"
#include "figure_frame.h"
#include "key_buffer.h"
#include "key_layers.h"
#include "key_resolve.h"
#include "level_of_detail.h"
#include "raster_cameras.h"
#include "raster_key.h"
#include "store_raster.h"

namespace {

using raster_cameras::perspectiveCamera;
using raster_cameras::pixelCamera;

// Writes `keys` (pixel, key) into `layers` from `threads` threads, each taking every
// threads-th write in the order given.
void writeAll(KeyLayers& layers, const std::vector<std::pair<int, std::uint64_t>>& keys, unsigned threads) {
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      for (std::size_t i = t; i < keys.size(); i += threads)
        layers.write(keys[i].first % layers.width(), keys[i].first / layers.width(), keys[i].second);
    });
  }
  for (std::thread& w : workers) w.join();
}

// A tangle of curves across a small perspective view: most pixels have many keys.
std::shared_ptr<const CurveStore> tangle(std::size_t curves, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> coordinate(-1.0, 1.0);
  std::vector<Polyline> polylines(curves);
  for (Polyline& p : polylines) {
    p.resize(2 + rng() % 4);
    for (Vec3d& v : p) v = {coordinate(rng), coordinate(rng), coordinate(rng)};
  }
  return std::make_shared<const CurveStore>(CurveStore::fromPolylines(polylines));
}

ResolveStyle curveColours(const FrameCamera& camera) {
  ResolveStyle style;
  style.camera = camera;
  style.coloring = StrandColoring::curve;
  return style;
}

// The blend worked out from peeled layers: layer 0 the nearest key of each pixel, each next
// layer the nearest key behind the one before of another curve (the rasteriser's floor), each
// covering `opacity` of what still shows through, in each key's colour as the resolve gives it.
std::vector<std::array<double, 3>> peeledBlend(const CurveStore& store, const RasterRequest& request,
                                               const ResolveStyle& style, double opacity, int layers, int& deepPixels) {
  const KeyColours colours(style);
  const int w = request.camera.width;
  const int h = request.camera.height;
  std::vector<std::array<double, 3>> sum(std::size_t(w) * std::size_t(h), {0.0, 0.0, 0.0});
  std::vector<double> through(sum.size(), 1.0);
  KeyBuffer front;
  front.reset(w, h);
  rasterizeStore(store, request, front, 1);
  deepPixels = 0;
  for (int l = 0; l < layers; ++l) {
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const std::uint64_t key = front.at(x, y);
        if (key == raster_key::kEmpty) continue;
        if (l == 2) ++deepPixels;
        const std::size_t i = std::size_t(y) * std::size_t(w) + std::size_t(x);
        const std::array<double, 3> colour = colours.of(key);
        for (int k = 0; k < 3; ++k) sum[i][k] += through[i] * opacity * colour[k];
        through[i] *= 1.0 - opacity;
      }
    }
    KeyBuffer next;
    next.reset(w, h);
    RasterRequest peel = request;
    peel.behind = &front;
    rasterizeStore(store, peel, next, 1);
    front.swap(next);
  }
  for (std::size_t i = 0; i < sum.size(); ++i)
    for (int k = 0; k < 3; ++k) sum[i][k] += through[i] * 1.0;  // on white
  return sum;
}

}  // namespace

// Each pixel holds its smallest distinct keys in ascending order, whatever the order of the
// writes and the thread count; it is full once it has had as many distinct keys as places.
TEST(KeyLayers, HoldTheSmallestDistinctKeysOfEachPixel) {
  struct Case {
    int places;
    int keysPerPixel;  // written, before duplicates
    int distinct;      // values drawn from: fewer than keysPerPixel gives duplicates
  };
  const Case cases[] = {{1, 5, 1000}, {3, 2, 1000}, {3, 3, 1000}, {4, 40, 12}, {12, 300, 100000}, {16, 7, 3}};
  for (const Case& c : cases) {
    std::mt19937_64 rng(c.places * 1000 + c.keysPerPixel);
    const int width = 7;
    const int height = 5;
    std::vector<std::pair<int, std::uint64_t>> keys;
    std::vector<std::set<std::uint64_t>> expected(width * height);
    for (int p = 0; p < width * height; ++p) {
      for (int k = 0; k < c.keysPerPixel; ++k) {
        const std::uint64_t key = raster_key::pack(std::uint32_t(rng() % std::uint64_t(c.distinct)), std::uint32_t(rng() % 3), 7);
        keys.push_back({p, key});
        expected[p].insert(key);
      }
    }
    for (const unsigned threads : {1u, 4u}) {
      std::shuffle(keys.begin(), keys.end(), rng);
      KeyLayers layers;
      layers.reset(width, height, c.places, threads);
      writeAll(layers, keys, threads);
      for (int p = 0; p < width * height; ++p) {
        const int x = p % width;
        const int y = p / width;
        auto next = expected[p].begin();
        for (int i = 0; i < c.places; ++i) {
          const std::uint64_t want = next == expected[p].end() ? raster_key::kEmpty : *next++;
          ASSERT_EQ(layers.at(x, y, i), want) << "places " << c.places << " pixel " << p << " place " << i;
        }
        EXPECT_EQ(layers.full(x, y), expected[p].size() >= std::size_t(c.places)) << "places " << c.places;
      }
      layers.clear(threads);
      for (int i = 0; i < c.places; ++i) EXPECT_EQ(layers.at(3, 2, i), raster_key::kEmpty);
    }
  }
}

// A figure with opacity is the blend of the peeled layers, whatever number of keys it takes per
// pixel from a drawing (with one or two most pixels go on past their places several times) and
// on any number of threads, with and without smooth lines.
TEST(FigureLayers, TransparencyIsThePeeledBlendForAnyPlacesPerPixel) {
  const std::shared_ptr<const CurveStore> store = tangle(160, 11);
  RasterRequest request;
  request.camera = perspectiveCamera(48, 36, 3.0);
  request.detail = settledDetail();
  const ResolveStyle style = curveColours(request.camera);
  FigureEffects effects;
  effects.opacity = 0.5;
  const int layers = 9;  // through below 1/512 after nine halvings

  int deepPixels = 0;
  const std::vector<std::array<double, 3>> peeled = peeledBlend(*store, request, style, effects.opacity, layers, deepPixels);
  // Enough pixels with three layers or more that one or two places overflow.
  ASSERT_GT(deepPixels, 200);

  ResolvedFrame reference;
  drawFigure(*store, request, style, effects, reference, 1);
  for (std::size_t i = 0; i < peeled.size(); ++i) {
    for (int k = 0; k < 3; ++k) {
      const double want = std::min(1.0, peeled[i][k]) * 255.0;
      ASSERT_NEAR(double(reference.rgba[i * 4 + k]), want, 0.51 + 1e-6) << "pixel " << i << " channel " << k;
    }
  }
  for (const int places : {1, 2, 3, 16}) {
    for (const unsigned threads : {1u, 4u}) {
      ResolvedFrame frame;
      drawFigure(*store, request, style, effects, frame, threads, places);
      EXPECT_EQ(frame.rgba, reference.rgba) << places << " places, " << threads << " threads";
      EXPECT_EQ(frame.depth, reference.depth) << places << " places, " << threads << " threads";
    }
  }
  FigureEffects smooth = effects;
  smooth.samples = 2;
  smooth.haloPixels = 1.0;
  smooth.occlusion = true;
  ResolvedFrame smoothReference;
  drawFigure(*store, request, style, smooth, smoothReference, 4);
  for (const int places : {1, 2}) {
    ResolvedFrame frame;
    drawFigure(*store, request, style, smooth, frame, 1, places);
    EXPECT_EQ(frame.rgba, smoothReference.rgba) << places << " places, smooth";
  }
}

// Keys at one depth come in the order of the curves: where two lines at one depth cross, the
// curve first in the file lies in front, in the nearest picture and in the blend, on any
// number of threads.
TEST(FigureLayers, EqualDepthsFollowTheOrderOfTheCurves) {
  const Polyline across{{2.0, 10.5, 0.0}, {38.0, 10.5, 0.0}};  // direction colour red
  const Polyline up{{20.5, 1.0, 0.0}, {20.5, 28.0, 0.0}};      // green
  struct Case {
    bool acrossFirst;
    double opacity;
    std::array<int, 3> crossing;  // the crossing pixel's bytes, on white
  };
  // Opacity 0.5: the first curve's colour times 0.5, the second's times 0.25, white times 0.25.
  const Case cases[] = {{true, 1.0, {255, 0, 0}},
                        {false, 1.0, {0, 255, 0}},
                        {true, 0.5, {191, 128, 64}},
                        {false, 0.5, {128, 191, 64}}};
  for (const Case& c : cases) {
    const std::vector<Polyline> lines = c.acrossFirst ? std::vector<Polyline>{across, up} : std::vector<Polyline>{up, across};
    const CurveStore store = CurveStore::fromPolylines(lines);
    RasterRequest request;
    request.camera = pixelCamera(40, 30);
    request.attribute = AttributeKind::direction;
    ResolveStyle style;
    style.camera = request.camera;
    style.coloring = StrandColoring::direction;
    style.attribute = AttributeKind::direction;
    FigureEffects effects;
    effects.opacity = c.opacity;
    for (const unsigned threads : {1u, 3u}) {
      ResolvedFrame frame;
      drawFigure(store, request, style, effects, frame, threads);
      const std::size_t i = std::size_t(10) * 40 + 20;
      for (int k = 0; k < 3; ++k)
        EXPECT_EQ(int(frame.rgba[i * 4 + k]), c.crossing[k])
            << (c.acrossFirst ? "across first" : "up first") << ", opacity " << c.opacity << ", channel " << k;
    }
  }
}

// A floor (the key before, for peeling, or past a pixel's places) only chooses which of a
// curve's fragments are written: a curve whose every fragment lies at or in front of its floor
// writes nothing, and does not light the one pixel of a curve too short to light any.
TEST(FigureLayers, AFloorKeepsTheFragmentsOfEveryCurve) {
  // Curve 0 lights columns 2..29 of row 10, then ends in a piece that crosses no pixel centre,
  // at (30, 10); curve 1, nearer, lights column 30.
  const std::vector<Polyline> lines{{{2.2, 10.5, 0.0}, {30.2, 10.5, 0.0}, {30.4, 10.6, 0.0}},
                                    {{30.5, 4.0, 0.5}, {30.5, 16.0, 0.5}}};
  const CurveStore store = CurveStore::fromPolylines(lines);
  RasterRequest request;
  request.camera = pixelCamera(40, 30);
  request.detail.fixedSamples = 1;
  KeyBuffer nearest;
  nearest.reset(40, 30);
  rasterizeStore(store, request, nearest, 1);
  ASSERT_EQ(raster_key::curveOf(nearest.at(29, 10)), 0u);
  ASSERT_EQ(raster_key::curveOf(nearest.at(30, 10)), 1u);
  for (const bool peel : {true, false}) {
    RasterRequest floored = request;
    (peel ? floored.behind : floored.after) = &nearest;
    KeyBuffer next;
    next.reset(40, 30);
    rasterizeStore(store, floored, next, 1);
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x) EXPECT_EQ(next.at(x, y), raster_key::kEmpty) << (peel ? "behind" : "after") << " at " << x << ", " << y;
  }
}

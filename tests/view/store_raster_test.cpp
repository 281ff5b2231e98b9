// The rasteriser of large sets, without OpenGL: the vertices it draws against the sampler's
// samples, its pixels against worked examples, a buffer that is the same for every thread
// count and every slicing, the frame's filters (mask, clip planes) and values, and the
// refinement of a moving frame into the full picture.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <vector>

#include "curve_store.h"
#include "drawn_curve.h"
#include "frame_budget.h"
#include "key_buffer.h"
#include "key_pick.h"
#include "key_resolve.h"
#include "raster_cameras.h"
#include "raster_key.h"
#include "smooth_curve.h"
#include "store_frames.h"
#include "store_raster.h"
#include "sample_values.h"
#include "wire_build.h"

namespace {

using raster_cameras::perspectiveCamera;
using raster_cameras::pixelCamera;

std::vector<Polyline> randomCurves(std::size_t curves, std::size_t minPoints, std::size_t maxPoints, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> coordinate(-1.0, 1.0);
  std::uniform_int_distribution<std::size_t> length(minPoints, maxPoints);
  std::vector<Polyline> polylines(curves);
  for (Polyline& p : polylines) {
    p.resize(length(rng));
    for (Vec3d& v : p) v = {coordinate(rng), coordinate(rng), coordinate(rng)};
  }
  return polylines;
}

std::shared_ptr<const CurveStore> storeOf(const std::vector<Polyline>& polylines) {
  return std::make_shared<const CurveStore>(CurveStore::fromPolylines(polylines));
}

// A store of floats, as a .tck gives them, and the polylines of the same numbers widened.
struct FloatStore {
  std::shared_ptr<std::vector<float>> xyz = std::make_shared<std::vector<float>>();
  std::vector<Polyline> widened;
  std::shared_ptr<const CurveStore> store;
};
FloatStore floatStoreOf(const std::vector<Polyline>& polylines) {
  FloatStore f;
  std::vector<std::uint64_t> first;
  std::vector<std::uint32_t> count;
  for (const Polyline& p : polylines) {
    first.push_back(f.xyz->size() / 3);
    count.push_back(static_cast<std::uint32_t>(p.size()));
    Polyline w;
    for (const Vec3d& v : p) {
      for (const double c : {v.x, v.y, v.z}) f.xyz->push_back(static_cast<float>(c));
      const float* q = f.xyz->data() + f.xyz->size() - 3;
      w.push_back({q[0], q[1], q[2]});
    }
    f.widened.push_back(w);
  }
  f.store = std::make_shared<const CurveStore>(CurveStore::Scalar::f32, f.xyz->data(), f.xyz->size() / 3,
                                               std::move(first), std::move(count), f.xyz);
  return f;
}

// Every vertex the rasteriser draws, curve by curve (one thread, so in order).
std::vector<std::vector<Vec3d>> drawnVertices(const CurveStore& store, RasterRequest request) {
  std::vector<std::vector<Vec3d>> drawn(store.curveCount());
  request.vertexRecorder = [&](std::size_t curve, const DrawnVertex& v) { drawn[curve].push_back(v.point); };
  KeyBuffer keys;
  keys.reset(request.camera.width, request.camera.height);
  rasterizeStore(store, request, keys, 1);
  return drawn;
}

std::vector<std::uint64_t> keysOf(const KeyBuffer& keys) {
  std::vector<std::uint64_t> all;
  for (int y = 0; y < keys.height(); ++y)
    for (int x = 0; x < keys.width(); ++x) all.push_back(keys.at(x, y));
  return all;
}

std::vector<std::uint64_t> drawnKeys(const CurveStore& store, const RasterRequest& request, unsigned threads = 0) {
  KeyBuffer keys;
  keys.reset(request.camera.width, request.camera.height);
  rasterizeStore(store, request, keys, threads);
  return keysOf(keys);
}

// The curves whose keys hold pixels.
std::set<std::uint32_t> curvesShown(const std::vector<std::uint64_t>& keys) {
  std::set<std::uint32_t> curves;
  for (const std::uint64_t k : keys)
    if (k != raster_key::kEmpty) curves.insert(raster_key::curveOf(k));
  return curves;
}

// The lit pixels of one row, by column.
std::vector<int> litColumns(const KeyBuffer& keys, int row) {
  std::vector<int> columns;
  for (int x = 0; x < keys.width(); ++x)
    if (keys.at(x, row) != raster_key::kEmpty) columns.push_back(x);
  return columns;
}

RasterRequest pixelRequest(int width, int height) {
  RasterRequest request;
  request.camera = pixelCamera(width, height);
  request.detail.fixedSamples = 1;
  return request;
}

}  // namespace

// What the rasteriser draws at 20 samples per segment is what the viewer draws of a WireModel:
// the sampler's samples, bit for bit, for stored doubles and for stored floats (widened), and
// at 1 per segment the input points themselves.
TEST(StoreRaster, VerticesAtTwentyAreTheSamplesOfTheWireModel) {
  std::vector<Polyline> polylines = randomCurves(40, 3, 30, 11);
  polylines.push_back({});
  polylines.push_back({{0.1, 0.2, 0.3}});
  polylines.push_back({{0.1, 0.2, 0.3}, {0.5, -0.2, 0.1}});
  WireBuildOptions options;
  options.tubes = false;
  const FloatStore floats = floatStoreOf(polylines);
  struct Case {
    const char* name;
    std::shared_ptr<const CurveStore> store;
    std::vector<Polyline> points;
  };
  for (const Case& c : {Case{"doubles", storeOf(polylines), polylines}, Case{"floats", floats.store, floats.widened}}) {
    SCOPED_TRACE(c.name);
    const WireModel model = buildWireModel(c.points, {}, kSamplesPerSegment, kWireParameter, options);
    RasterRequest request;
    request.camera = perspectiveCamera(400, 300, 5.0);
    request.detail.fixedSamples = kSamplesPerSegment;
    const std::vector<std::vector<Vec3d>> drawn = drawnVertices(*c.store, request);
    ASSERT_EQ(drawn.size(), model.samples.size());
    for (std::size_t k = 0; k < drawn.size(); ++k) EXPECT_TRUE(drawn[k] == model.samples[k]) << "curve " << k;

    request.detail.fixedSamples = 1;
    EXPECT_TRUE(drawnVertices(*c.store, request) == c.points);
  }
}

// The size rule, segment by segment: a segment of 0.1 scene units straight ahead at distance 2
// of a 300-pixel-high view with a 60-degree field spans 0.1 * 150 * sqrt(3) / 2 = 12.99 pixels:
// five steps of at most 3 pixels, 6 samples. Far away every segment is a chord of its input
// points; a curve running into the distance is sampled finely near and coarsely far.
TEST(StoreRaster, SamplesPerSegmentFollowTheProjectedSize) {
  EXPECT_EQ(samplesForSegment(12.99, settledDetail()), 6);
  EXPECT_EQ(samplesForSegment(3.0, settledDetail()), 1);
  EXPECT_EQ(samplesForSegment(3.01, settledDetail()), 3);
  EXPECT_EQ(samplesForSegment(1e9, settledDetail()), kSamplesPerSegment);
  EXPECT_EQ(samplesForSegment(HUGE_VAL, settledDetail()), kSamplesPerSegment);
  EXPECT_EQ(samplesForSegment(std::nan(""), settledDetail()), kSamplesPerSegment);
  EXPECT_EQ(samplesForSegment(12.99, movingDetail()), 4);

  struct Recorder {
    std::vector<int> samples;
    std::size_t vertices = 0;
    void segment(std::size_t, int n, bool) { samples.push_back(n); }
    void vertex(const DrawnVertex&) { ++vertices; }
  };
  const auto record = [](const Polyline& line, double distance) {
    const PolylinePoints points{line};
    Recorder out;
    emitDrawnCurve(points, line.size(), projectedView(perspectiveCamera(400, 300, distance)), settledDetail(), out);
    return out;
  };
  Polyline across;
  for (int i = 0; i <= 10; ++i) across.push_back({-0.5 + 0.1 * i, 0.0, 0.0});
  const Recorder near = record(across, 2.0);
  EXPECT_EQ(near.samples, std::vector<int>(10, 6));
  EXPECT_EQ(near.vertices, 6u + 9u * 5u);
  const Recorder far = record(across, 500.0);
  EXPECT_EQ(far.samples, std::vector<int>(10, 1));
  EXPECT_EQ(far.vertices, across.size());

  // From 0.5 in front of the camera to 15.5: the first segments span about 50 pixels, the last
  // under 2.
  Polyline away;
  for (int i = 0; i < 151; ++i) away.push_back({0.0, 0.0, 1.5 - 0.1 * i});
  const Recorder deep = record(away, 2.0);
  for (std::size_t s = 1; s < deep.samples.size(); ++s) EXPECT_LE(deep.samples[s], deep.samples[s - 1]);
  EXPECT_GE(deep.samples.front(), 15);
  EXPECT_EQ(deep.samples.back(), 1);
}

// The same keys whatever the number of threads, the slicing of the chunks into calls, their
// order, and the subsets of curves drawn one after the other.
TEST(StoreRaster, KeysDoNotDependOnThreadsSlicesOrSubsets) {
  const std::shared_ptr<const CurveStore> store = storeOf(randomCurves(1100, 2, 40, 3));
  ASSERT_GE(store->chunkBounds().size(), 4u);
  RasterRequest plain;
  plain.camera = perspectiveCamera(160, 120, 2.5);
  RasterRequest styled = plain;
  styled.attribute = AttributeKind::direction;
  styled.lit = true;
  styled.lineWidth = 3;
  RasterRequest points = plain;
  points.pointSize = 10;
  for (const RasterRequest& request : {plain, styled, points}) {
    const std::vector<std::uint64_t> whole = drawnKeys(*store, request, 1);
    EXPECT_GT(curvesShown(whole).size(), 300u);
    for (const unsigned threads : {2u, 5u, 16u}) EXPECT_TRUE(drawnKeys(*store, request, threads) == whole) << threads;

    const std::vector<std::size_t> chunks = chunksInView(*store, request);
    KeyBuffer sliced;
    sliced.reset(request.camera.width, request.camera.height);
    for (std::size_t k = chunks.size(); k-- > 0;) rasterizeChunks(*store, request, chunks, k, k + 1, sliced, 3);
    EXPECT_TRUE(keysOf(sliced) == whole);

    KeyBuffer passes;
    passes.reset(request.camera.width, request.camera.height);
    for (const CurveSubset& subset : refinementPasses(0.01)) {
      RasterRequest part = request;
      part.subset = subset;
      rasterizeStore(*store, part, passes, 4);
    }
    EXPECT_TRUE(keysOf(passes) == whole);
  }
}

// A picture drawn in tiles (a figure at several times its size) is the picture: every tile's
// keys are the whole picture's keys where the tile lies.
TEST(StoreRaster, TilesOfAPictureAreThePicture) {
  const std::shared_ptr<const CurveStore> store = storeOf(randomCurves(300, 2, 30, 4));
  RasterRequest whole;
  whole.camera = perspectiveCamera(161, 121, 2.5);
  KeyBuffer picture;
  picture.reset(161, 121);
  rasterizeStore(*store, whole, picture, 2);
  for (const auto& [left, bottom, width, height] :
       {std::array<int, 4>{0, 0, 80, 60}, {80, 0, 81, 60}, {0, 60, 80, 61}, {80, 60, 81, 61}, {37, 21, 50, 33}}) {
    RasterRequest tile = whole;
    tile.camera.width = width;
    tile.camera.height = height;
    tile.camera.left = left;
    tile.camera.bottom = bottom;
    tile.camera.pictureWidth = 161;
    tile.camera.pictureHeight = 121;
    KeyBuffer keys;
    keys.reset(width, height);
    rasterizeStore(*store, tile, keys, 2);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) ASSERT_EQ(keys.at(x, y), picture.at(left + x, bottom + y)) << left << ", " << bottom;
  }
}

// Worked pixels: in a camera that maps scene x, y to window x, y, a segment lights the pixels
// whose centres lie in its half-open span along its major axis; the nearer of two crossing
// segments holds the crossing, and the depth is the window depth in 24 bits.
TEST(StoreRaster, LinesLightThePixelCentresTheyCross) {
  const std::shared_ptr<const CurveStore> store = storeOf({
      {{2.2, 3.7, 0.5}, {7.8, 3.7, 0.5}},    // curve 0: along row 3, columns 2..7, nearer
      {{4.5, 1.2, -0.5}, {4.5, 8.9, -0.5}},  // curve 1: along column 4, rows 1..8
  });
  KeyBuffer keys;
  keys.reset(20, 10);
  rasterizeStore(*store, pixelRequest(20, 10), keys, 1);
  EXPECT_EQ(litColumns(keys, 3), (std::vector<int>{2, 3, 4, 5, 6, 7}));
  for (int y = 0; y < 10; ++y) {
    const bool lit = keys.at(4, y) != raster_key::kEmpty;
    EXPECT_EQ(lit, (y >= 1 && y <= 8) || y == 3) << y;
  }
  EXPECT_EQ(raster_key::curveOf(keys.at(4, 3)), 0u);
  EXPECT_EQ(raster_key::curveOf(keys.at(4, 6)), 1u);
  // Eye z 0.5 is window depth 0.25: 0.25 * (2^24 - 1) rounded.
  EXPECT_EQ(raster_key::depthOf(keys.at(6, 3)), 4194304u);
  EXPECT_EQ(raster_key::depthOf(keys.at(4, 6)), 12582911u);

  // A curve of one point has no extent and lights nothing, as OpenGL's strip of one vertex;
  // a curve shorter than a pixel lights the pixel it lies in; a curve outside the view lights
  // nothing.
  const std::shared_ptr<const CurveStore> points =
      storeOf({{{12.5, 6.5, 0.0}}, {{25.0, 5.0, 0.0}, {30.0, 5.0, 0.0}}, {{7.2, 4.5, 0.0}, {7.3, 4.6, 0.0}, {7.4, 4.5, 0.0}}});
  keys.reset(20, 10);
  rasterizeStore(*points, pixelRequest(20, 10), keys, 1);
  EXPECT_EQ(litColumns(keys, 6), std::vector<int>{});
  EXPECT_EQ(litColumns(keys, 4), std::vector<int>{7});
  EXPECT_EQ(curvesShown(keysOf(keys)), std::set<std::uint32_t>{2});
}

// Worked pixels of control points, 10 pixels across in the camera that maps scene x, y to
// window x, y: the pixels whose centres lie within 5 of the point, at the point's depth. Counted
// by hand, row by row: 78 for a point at (20.3, 10.6) (rows of 6, 8, 9, 10, 10, 10, 9, 8, 6
// and 2), 80 for one on a pixel's corner (4, 8, 8, 10, 10, 10, 10, 8, 8, 4); no pixel centre
// lies within a quarter of a pixel of either circle, so rounding chooses none. A point outside
// the view or beyond a clip plane draws nothing, even where its disc would reach into the view
// or across the plane; one in a corner is cut at the frame's edges (at (0.3, 0.6): rows of 5,
// 5, 5, 4, 3 and 1; at (20.45, 0.45) the bottom row alone reaches column 15). The curve's
// pixel box holds its disc.
TEST(StoreRaster, ControlPointsAreDiscsOfTheirPixelSize) {
  struct Case {
    const char* name;
    Vec3d point;
    std::vector<ClipPlane> planes;
    int pixels;
    PixelBox box;
  };
  const std::vector<Case> cases = {
      {"inside a pixel", {20.3, 10.6, 0.0}, {}, 78, {15, 6, 24, 15}},
      {"on a pixel corner", {20.0, 10.0, 0.0}, {}, 80, {15, 5, 24, 14}},
      {"left of the view", {-1.0, 10.0, 0.0}, {}, 0, {}},
      {"beyond a clip plane", {20.3, 10.6, 0.0}, {{-1.0, 0.0, 0.0, 20.0}}, 0, {}},
      {"inside a clip plane", {20.3, 10.6, 0.0}, {{-1.0, 0.0, 0.0, 21.0}}, 78, {15, 6, 24, 15}},
      {"in the frame's corner", {0.3, 0.6, 0.0}, {}, 23, {0, 0, 4, 5}},
      {"on the frame's bottom", {20.45, 0.45, 0.0}, {}, 41, {15, 0, 24, 4}},
  };
  for (const Case& c : cases) {
    const std::shared_ptr<const CurveStore> store = storeOf({{c.point}});
    RasterRequest request = pixelRequest(40, 30);
    request.pointSize = 10;
    request.filters.planes = c.planes;
    std::vector<PixelBox> boxes(1);
    request.boxes = &boxes;
    KeyBuffer keys;
    keys.reset(40, 30);
    rasterizeStore(*store, request, keys, 1);
    int lit = 0;
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x) {
        const std::uint64_t key = keys.at(x, y);
        if (key == raster_key::kEmpty) continue;
        ++lit;
        const double dx = x + 0.5 - c.point.x;
        const double dy = y + 0.5 - c.point.y;
        EXPECT_LE(dx * dx + dy * dy, 25.0) << c.name << " " << x << ", " << y;
        EXPECT_EQ(raster_key::attributeOf(key), raster_attribute::kControlPoint) << c.name;
        // Eye z 0 is window depth 0.5.
        EXPECT_EQ(raster_key::depthOf(key), raster_key::quantizeDepth(0.5)) << c.name;
      }
    EXPECT_EQ(lit, c.pixels) << c.name;
    EXPECT_EQ(boxes[0].empty(), c.pixels == 0) << c.name;
    if (c.pixels > 0) {
      EXPECT_EQ((std::array<int, 4>{boxes[0].left, boxes[0].bottom, boxes[0].right, boxes[0].top}),
                (std::array<int, 4>{c.box.left, c.box.bottom, c.box.right, c.box.top}))
          << c.name;
    }
  }
}

// Clip planes keep a x + b y + c z + d >= 0 and cut a segment exactly where it crosses one; a
// slab is two.
TEST(StoreRaster, ClipPlanesCutSegmentsWhereTheyCross) {
  double t0 = 0.0;
  double t1 = 0.0;
  const Vec3d a{0, 0, 0};
  const Vec3d b{4, 0, 0};
  const ClipPlane below1{-1, 0, 0, 1.0};  // x <= 1
  const ClipPlane above3{1, 0, 0, -3.0};  // x >= 3
  ASSERT_TRUE(clipToPlanes(a, b, &below1, 1, t0, t1));
  EXPECT_EQ(t0, 0.0);
  EXPECT_EQ(t1, 0.25);
  ASSERT_TRUE(clipToPlanes(a, b, &above3, 1, t0, t1));
  EXPECT_EQ(t0, 0.75);
  EXPECT_EQ(t1, 1.0);
  const ClipPlane both[] = {below1, above3};
  EXPECT_FALSE(clipToPlanes(a, b, both, 2, t0, t1));
  const ClipPlane through{0, -1, 0, 0.0};  // y <= 0: the segment lies in the plane
  EXPECT_TRUE(clipToPlanes(a, b, &through, 1, t0, t1));
  EXPECT_FALSE(clipToPlanes(a, {std::nan(""), 0, 0}, &below1, 1, t0, t1));

  const std::shared_ptr<const CurveStore> store = storeOf({{{2.2, 3.7, 0.0}, {17.8, 3.7, 0.0}}});
  struct Row {
    std::vector<ClipPlane> planes;
    std::vector<int> columns;
  };
  const std::vector<Row> rows = {
      {{}, {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}},
      {{{-1, 0, 0, 10.25}}, {2, 3, 4, 5, 6, 7, 8, 9}},                   // x <= 10.25
      {{{-1, 0, 0, 10.25}, {1, 0, 0, -5.75}}, {6, 7, 8, 9}},            // and x >= 5.75
      {{{0, -1, 0, 2.0}}, {}},                                          // y <= 2
  };
  for (const Row& row : rows) {
    RasterRequest request = pixelRequest(20, 10);
    request.filters.planes = row.planes;
    KeyBuffer keys;
    keys.reset(20, 10);
    rasterizeStore(*store, request, keys, 1);
    EXPECT_EQ(litColumns(keys, 3), row.columns);
  }

  // A chunk wholly outside a plane is not visited at all.
  std::vector<Polyline> two(300, Polyline{{1, 1, 0}, {2, 1, 0}});
  for (std::size_t c = CurveStore::kCurvesPerChunk; c < two.size(); ++c) two[c] = {{15, 5, 0}, {16, 5, 0}};
  RasterRequest request = pixelRequest(20, 10);
  request.filters.planes = {{-1, 0, 0, 10.0}};
  EXPECT_EQ(chunksInView(*storeOf(two), request), std::vector<std::size_t>{0});
}

// Lines that leave the view are cut where they cross its sides, from whichever end they
// leave: in the pixel camera the sides are x = 0 and 20, y = 0 and 10, and eye z = +-1.
TEST(StoreRaster, LinesAreCutWhereTheyLeaveTheView) {
  struct Row {
    Vec3d a;
    Vec3d b;
    std::vector<int> columns;  // of row 3
    const char* why;
  };
  const std::vector<Row> rows = {
      {{2.2, 3.7, 0.0}, {27.8, 3.7, 0.0}, {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}, "right"},
      {{27.8, 3.7, 0.0}, {2.2, 3.7, 0.0}, {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}, "right, reversed"},
      {{-7.8, 3.7, 0.0}, {5.2, 3.7, 0.0}, {0, 1, 2, 3, 4}, "left"},
      {{5.2, 3.7, 0.0}, {-7.8, 3.7, 0.0}, {0, 1, 2, 3, 4}, "left, reversed"},
      {{-7.8, 3.7, 0.0}, {37.8, 3.7, 0.0}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}, "both"},
      // Eye z reaches 1 a third of the way along: at x = 2.2 + 15.6 / 3 = 7.4.
      {{2.2, 3.7, 0.0}, {17.8, 3.7, 3.0}, {2, 3, 4, 5, 6}, "near side"},
      {{17.8, 3.7, 3.0}, {2.2, 3.7, 0.0}, {2, 3, 4, 5, 6}, "near side, reversed"},
      // Eye z reaches -1 two thirds of the way along: at x = 2.2 + 15.6 * 2 / 3 = 12.6.
      {{2.2, 3.7, 0.5}, {17.8, 3.7, -1.75}, {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, "far side"},
  };
  for (const Row& row : rows) {
    KeyBuffer keys;
    keys.reset(20, 10);
    rasterizeStore(*storeOf({{row.a, row.b}}), pixelRequest(20, 10), keys, 1);
    EXPECT_EQ(litColumns(keys, 3), row.columns) << row.why;
  }
  // Up through the bottom side: rows 0 to 5 of column 4, whose centres lie below 6.2.
  KeyBuffer keys;
  keys.reset(20, 10);
  rasterizeStore(*storeOf({{{4.5, -3.3, 0.0}, {4.5, 6.2, 0.0}}}), pixelRequest(20, 10), keys, 1);
  for (int y = 0; y < 10; ++y) EXPECT_EQ(keys.at(4, y) != raster_key::kEmpty, y <= 5) << y;
}

// Every curve of every chunk is drawn: 600 curves (two whole chunks and part of a third), each
// lighting the one pixel of its own in a 30 x 20 picture.
TEST(StoreRaster, EveryCurveOfEveryChunkIsDrawn) {
  constexpr int kColumns = 30;
  constexpr int kRows = 20;
  std::vector<Polyline> polylines;
  for (int c = 0; c < kColumns * kRows; ++c) {
    const double x = c % kColumns;
    const double y = c / kColumns;
    polylines.push_back({{x + 0.2, y + 0.5, 0.0}, {x + 0.8, y + 0.5, 0.0}});
  }
  const std::shared_ptr<const CurveStore> store = storeOf(polylines);
  ASSERT_EQ(store->chunkBounds().size(), 3u);
  for (const unsigned threads : {1u, 3u}) {
    KeyBuffer keys;
    keys.reset(kColumns, kRows);
    rasterizeStore(*store, pixelRequest(kColumns, kRows), keys, threads);
    for (int c = 0; c < kColumns * kRows; ++c) {
      const std::uint64_t key = keys.at(c % kColumns, c / kColumns);
      ASSERT_NE(key, raster_key::kEmpty) << "curve " << c;
      EXPECT_EQ(raster_key::curveOf(key), static_cast<std::uint32_t>(c));
    }
  }
}

// A segment's detail follows its nearer end, in whichever order its ends come. The chord from
// (0, 0, 0) to (0.1, 0, -0.2), seen from distance 2 with 150 sqrt(3) pixels per unit at unit
// depth: sqrt(0.05) * 150 sqrt(3) / 2 = 29.05 pixels at its near end, 10 steps of 3 pixels, 11
// samples (26.41 pixels at its far end would make 10).
TEST(StoreRaster, DetailFollowsTheNearerEndOfASegment) {
  struct Recorder {
    std::vector<int> samples;
    void segment(std::size_t, int n, bool) { samples.push_back(n); }
    void vertex(const DrawnVertex&) {}
  };
  const ProjectedView view = projectedView(perspectiveCamera(400, 300, 2.0));
  for (const Polyline& line : {Polyline{{0.0, 0.0, 0.0}, {0.1, 0.0, -0.2}}, Polyline{{0.1, 0.0, -0.2}, {0.0, 0.0, 0.0}}}) {
    const PolylinePoints points{line};
    Recorder out;
    emitDrawnCurve(points, line.size(), view, settledDetail(), out);
    EXPECT_EQ(out.samples, std::vector<int>{11}) << line.front().z;
  }
}

// Wide lines lie across their centre: a line along row 3.75 lights, in each column it crosses,
// the rows whose centres lie within half its width of 3.75; a line down column 6.75 the same
// columns of each row.
TEST(StoreRaster, WideLinesLieAcrossTheirCentre) {
  struct Row {
    int width;
    std::vector<int> across;
  };
  const std::vector<Row> rows = {
      {1, {3}},           // the row it runs in
      {2, {3, 4}},        // centres 3.5 and 4.5, 0.25 and 0.75 away
      {3, {2, 3, 4}},     // and 2.5, 1.25 away
      {4, {2, 3, 4, 5}},  // and 5.5, 1.75 away
  };
  const std::shared_ptr<const CurveStore> store =
      storeOf({{{2.2, 3.75, 0.0}, {7.8, 3.75, 0.0}}, {{6.75, 12.2, 0.0}, {6.75, 17.8, 0.0}}});
  for (const Row& row : rows) {
    RasterRequest request = pixelRequest(20, 20);
    request.lineWidth = row.width;
    KeyBuffer keys;
    keys.reset(20, 20);
    rasterizeStore(*store, request, keys, 1);
    std::vector<int> rowsLit;
    for (int y = 0; y < 10; ++y)
      if (keys.at(4, y) != raster_key::kEmpty) rowsLit.push_back(y);
    EXPECT_EQ(rowsLit, row.across) << "width " << row.width;
    std::vector<int> columnsLit = litColumns(keys, 15);
    for (int& x : columnsLit) x -= 3;
    EXPECT_EQ(columnsLit, row.across) << "width " << row.width;
  }
}

// The mask of shown curves: hidden ones draw nothing; a mask shorter than the set hides the
// curves beyond it.
TEST(StoreRaster, HiddenCurvesDrawNothing) {
  const std::shared_ptr<const CurveStore> store = storeOf(randomCurves(5, 3, 10, 5));
  RasterRequest request;
  request.camera = perspectiveCamera(120, 90, 3.0);
  EXPECT_EQ(curvesShown(drawnKeys(*store, request)), (std::set<std::uint32_t>{0, 1, 2, 3, 4}));
  request.filters.shown = std::make_shared<const CurveMask>(CurveMask{1, 0, 1});
  EXPECT_EQ(curvesShown(drawnKeys(*store, request)), (std::set<std::uint32_t>{0, 2}));
}

// Colour by value: the source's values at the drawn vertices, interpolated along each line and
// put on the colour scale over the range (the nearest of 256 steps, clamped), shown opaque in
// the map's colour. Along x from 0 to 20, valued by x: column i carries the value i + 0.5,
// which over [0, 20] is step round((i + 0.5) * 12.75); over [5.3, 10.3] the columns below 5
// take step 0 and those from 10 on step 255. A value that is no number shows the colour of
// none.
TEST(StoreRaster, ValuesFollowTheCurvesOntoTheColourScale) {
  const Polyline line = {{0.0, 1.5, 0.0}, {7.0, 1.5, 0.0}, {13.0, 1.5, 0.0}, {20.0, 1.5, 0.0}};
  class XValues : public SegmentValues {
   public:
    explicit XValues(Polyline line, bool number) : line_(std::move(line)), number_(number) {}
    void segmentValues(std::size_t, std::size_t segment, int n, float* out) const override {
      const PolylinePoints points{line_};
      const SmoothCurve<PolylinePoints> curve(points, line_.size());
      if (!number_) {
        for (std::size_t k = 0; k < segmentVertexCount(segment, n); ++k) out[k] = std::nanf("");
        return;
      }
      if (n < 2) {
        if (segment == 0) *out++ = static_cast<float>(line_[0].x);
        *out = static_cast<float>(line_[segment + 1].x);
        return;
      }
      curve.segment(segment, n, [&](const Vec3d& p) { *out++ = static_cast<float>(p.x); });
    }

   private:
    Polyline line_;
    bool number_;
  };
  const std::shared_ptr<const CurveStore> store = storeOf({line});
  std::vector<Rgb> colormap;
  for (int k = 0; k < 256; ++k) colormap.push_back({float(k) / 255.0f, 0.0f, 1.0f - float(k) / 255.0f});
  const Rgb none{0.25f, 0.5f, 0.75f};
  const auto drawn = [&](const XValues& values, int samples, double low, double high, bool lit) {
    RasterRequest request = pixelRequest(20, 3);
    request.detail.fixedSamples = samples;
    request.attribute = AttributeKind::value;
    request.values = &values;
    request.low = low;
    request.high = high;
    request.lit = lit;
    KeyBuffer keys;
    keys.reset(20, 3);
    rasterizeStore(*store, request, keys, 1);
    ResolveStyle style;
    style.coloring = StrandColoring::value;
    style.attribute = AttributeKind::value;
    style.colormap = &colormap;
    style.noValue = none;
    style.lit = lit;
    ResolvedFrame frame;
    resolveKeys(keys, style, frame, 1);
    return frame;
  };
  const XValues byX(line, true);
  for (const int samples : {1, 7}) {
    for (const auto& [low, high] : {std::pair{0.0, 20.0}, std::pair{5.3, 10.3}}) {
      const ResolvedFrame frame = drawn(byX, samples, low, high, false);
      for (int x = 0; x < 20; ++x) {
        const double t = std::clamp((x + 0.5 - low) / (high - low), 0.0, 1.0);
        const Rgb& entry = colormap[static_cast<std::size_t>(std::lround(t * 255.0))];
        const std::uint8_t* pixel = &frame.rgba[std::size_t(1 * 20 + x) * 4];
        const std::string where = std::to_string(samples) + " per segment, x " + std::to_string(x);
        EXPECT_EQ(pixel[0], toByte(entry[0])) << where;
        EXPECT_EQ(pixel[2], toByte(entry[2])) << where;
      }
    }
  }
  const XValues noNumber(line, false);
  for (const bool lit : {false, true}) {
    const ResolvedFrame frame = drawn(noNumber, 7, 0.0, 20.0, lit);
    const std::uint8_t* pixel = &frame.rgba[std::size_t(1 * 20 + 10) * 4];
    if (lit) {
      EXPECT_GT(pixel[2], pixel[1]);  // the colour of none, lit
    } else {
      EXPECT_EQ((std::array<int, 3>{pixel[0], pixel[1], pixel[2]}), (std::array<int, 3>{64, 128, 191}));
    }
  }
}

// The values of a wire's samples, asked for segment by segment: at 20 per segment the samples'
// own values, at other densities the values between them, and at every density the joints'.
TEST(StoreRaster, SampleValuesFollowTheSegments) {
  const std::vector<std::uint32_t> counts = {4, 1, 3};
  SampleValues values = sampleLayout(counts, kSamplesPerSegment);
  for (std::size_t i = 0; i < values.first.back(); ++i) values.values.push_back(float(i));
  const SampleValuesAlongSegments source(std::make_shared<const SampleValues>(values), counts);
  std::array<float, 20> out{};
  source.segmentValues(0, 0, 20, out.data());
  for (int k = 0; k < 20; ++k) EXPECT_EQ(out[std::size_t(k)], float(k));
  source.segmentValues(0, 2, 20, out.data());
  for (int k = 0; k < 19; ++k) EXPECT_EQ(out[std::size_t(k)], float(39 + k));
  // Three samples a segment: the joints and the values halfway.
  source.segmentValues(0, 1, 3, out.data());
  EXPECT_EQ(out[0], 28.5f);
  EXPECT_EQ(out[1], 38.0f);
  source.segmentValues(0, 0, 1, out.data());  // the chord: the two joints
  EXPECT_EQ(out[0], 0.0f);
  EXPECT_EQ(out[1], 19.0f);
  source.segmentValues(1, 0, 20, out.data());  // one point, one sample
  EXPECT_EQ(out[0], 58.0f);
  // Values that do not match the curve's points: none.
  const SampleValuesAlongSegments wrong(std::make_shared<const SampleValues>(values), {5, 1, 3});
  wrong.segmentValues(0, 0, 3, out.data());
  EXPECT_TRUE(std::isnan(out[0]));
}

// The values of a store's points, asked for segment by segment: worked out by hand for point
// values 0, 19, 38, 57 (so that at 20 per segment vertex k of segment s has 19 s + k, as the
// model's samples of the same values give), halfway between two points at 3 per segment, the
// joints on the chord, a one-point curve's value, and none for values of another curve.
TEST(StoreRaster, PointValuesFollowTheSegments) {
  const std::vector<std::uint32_t> counts = {4, 1, 2};
  SampleValues points = sampleLayout(counts, 2);
  points.values = {0.0f, 19.0f, 38.0f, 57.0f, 7.0f, -1.0f, 3.0f};
  const PointValuesAlongSegments source(std::make_shared<const SampleValues>(points), counts);
  std::array<float, 20> out{};
  source.segmentValues(0, 0, 20, out.data());
  for (int k = 0; k < 20; ++k) EXPECT_EQ(out[std::size_t(k)], float(k)) << k;
  source.segmentValues(0, 2, 20, out.data());
  for (int k = 0; k < 19; ++k) EXPECT_EQ(out[std::size_t(k)], float(39 + k)) << k;
  source.segmentValues(0, 1, 3, out.data());
  EXPECT_EQ(out[0], 28.5f);
  EXPECT_EQ(out[1], 38.0f);
  source.segmentValues(2, 0, 1, out.data());  // the chord: the two joints
  EXPECT_EQ(out[0], -1.0f);
  EXPECT_EQ(out[1], 3.0f);
  source.segmentValues(2, 0, 5, out.data());
  EXPECT_EQ((std::vector<float>(out.begin(), out.begin() + 5)), (std::vector<float>{-1.0f, 0.0f, 1.0f, 2.0f, 3.0f}));
  source.segmentValues(1, 0, 20, out.data());  // one point
  EXPECT_EQ(out[0], 7.0f);
  const PointValuesAlongSegments wrong(std::make_shared<const SampleValues>(points), {5, 1, 2});
  wrong.segmentValues(0, 0, 3, out.data());
  EXPECT_TRUE(std::isnan(out[0]));
}

// Resolved colours, worked out by hand: the blend rule c * (c + background) with c in 8 bits
// (0.5 is stored as 128: 0.502 * 1.502 = 0.754 shows as 192 on white, 0.252 as 64 on black),
// the palette of colour by curve, the direction, lit lines, the depth cue's fade, the
// background and far depth of empty pixels, and control points in their own colour in every
// mode: (58, 59, 123) / 255 = (0.2275, 0.2314, 0.4824) blended on white shows as
// (0.2792, 0.2849, 0.7150) = (71, 73, 182), on black as its square, (13, 14, 59).
TEST(StoreRaster, ResolvedColoursKeepTheViewersLook) {
  KeyBuffer keys;
  keys.reset(5, 1);
  const std::uint32_t near = raster_key::quantizeDepth(0.1);
  const std::uint32_t far = raster_key::quantizeDepth(0.9);
  keys.write(0, 0, raster_key::pack(near, 9, static_cast<std::uint16_t>(raster_attribute::encodeDirection(0.0, -2.0, 0.0, 8))));
  keys.write(1, 0, raster_key::pack(far, 9, 0));
  keys.write(2, 0, raster_key::pack(near, 3, raster_attribute::packLit(raster_attribute::encodeShade(1.0), 0)));
  keys.write(4, 0, raster_key::pack(near, 9, raster_attribute::kControlPoint));
  const auto colourAt = [&](const ResolveStyle& style, int x) {
    ResolvedFrame frame;
    resolveKeys(keys, style, frame, 1);
    const std::uint8_t* p = &frame.rgba[std::size_t(x) * 4];
    return std::array<int, 4>{p[0], p[1], p[2], int(frame.depth[std::size_t(x)] == ~std::uint32_t{0})};
  };
  using C = std::array<int, 4>;

  ResolveStyle grey;
  grey.wire = {0.5f, 0.5f, 0.5f};
  EXPECT_EQ(colourAt(grey, 0), (C{192, 192, 192, 0}));
  EXPECT_EQ(colourAt(grey, 3), (C{255, 255, 255, 1}));
  EXPECT_EQ(colourAt(grey, 4), (C{71, 73, 182, 0}));
  grey.background = {0.0f, 0.0f, 0.0f};
  EXPECT_EQ(colourAt(grey, 0), (C{64, 64, 64, 0}));
  EXPECT_EQ(colourAt(grey, 3), (C{0, 0, 0, 1}));
  EXPECT_EQ(colourAt(grey, 4), (C{13, 14, 59, 0}));

  ResolveStyle byCurve;
  byCurve.coloring = StrandColoring::curve;  // curve 9 takes entry 1, (0, 0.4, 1)
  EXPECT_EQ(colourAt(byCurve, 0), (C{0, 143, 255, 0}));
  ResolveStyle byDirection;
  byDirection.coloring = StrandColoring::direction;
  byDirection.attribute = AttributeKind::direction;
  EXPECT_EQ(colourAt(byDirection, 0), (C{0, 255, 0, 0}));
  EXPECT_EQ(colourAt(byCurve, 4), (C{71, 73, 182, 0}));
  EXPECT_EQ(colourAt(byDirection, 4), (C{71, 73, 182, 0}));

  // Fully lit black: only the specular 0.4 * 0.3 = 0.12, opaque.
  ResolveStyle lit;
  lit.lit = true;
  EXPECT_EQ(colourAt(lit, 2), (C{31, 31, 31, 0}));
  EXPECT_EQ(colourAt(lit, 4), (C{71, 73, 182, 0}));
  // Colour by value is opaque for lines; the points blend as ever.
  const std::vector<Rgb> map(256, Rgb{1.0f, 0.0f, 0.0f});
  ResolveStyle byValue;
  byValue.coloring = StrandColoring::value;
  byValue.attribute = AttributeKind::value;
  byValue.colormap = &map;
  EXPECT_EQ(colourAt(byValue, 1), (C{255, 0, 0, 0}));
  EXPECT_EQ(colourAt(byValue, 4), (C{71, 73, 182, 0}));

  // Fog over the eye distances of the two depths: the near pixel keeps the wire's black, the
  // far one fades towards white.
  ResolveStyle cue;
  cue.background = {0.5f, 0.5f, 0.5f};  // on white the blend rule would lighten any fade to white
  cue.depthCue = true;
  cue.camera = perspectiveCamera(4, 1, 5.0, 1.0, 10.0);
  cue.fogStart = eyeDistanceAtDepth(cue.camera, 0.1);
  cue.fogEnd = eyeDistanceAtDepth(cue.camera, 0.9) + 1.0;
  EXPECT_EQ(colourAt(cue, 0), (C{0, 0, 0, 0}));
  const C faded = colourAt(cue, 1);
  EXPECT_GT(faded[0], 40);
  EXPECT_LT(faded[0], 128);
}

TEST(StoreRaster, PickTakesTheNearestDrawnPixel) {
  KeyBuffer keys;
  keys.reset(10, 10);
  keys.write(2, 2, raster_key::pack(10, 1, 0));
  keys.write(5, 5, raster_key::pack(10, 2, 0));
  keys.write(6, 5, raster_key::pack(5, 3, 0));
  EXPECT_EQ(raster_key::curveOf(nearestKey(keys, 5.4, 5.6, 5.0).key), 2u);
  EXPECT_EQ(raster_key::curveOf(nearestKey(keys, 2.0, 2.0, 5.0).key), 1u);
  EXPECT_FALSE(nearestKey(keys, 9.5, 0.5, 2.0).found);
  // Halfway between two pixels: the nearer fragment.
  EXPECT_EQ(raster_key::curveOf(nearestKey(keys, 6.0, 5.5, 5.0).key), 3u);
}

// The moving frame's share of curves follows what its frames cost; refinement passes cover
// every curve exactly once.
TEST(FrameBudget, MovingShareAndRefinementPasses) {
  FrameCosts costs(1);
  costs.addRaster(1000000, 100.0);  // 1e-4 ms per unit of work
  costs.addFixed(2.0);
  EXPECT_DOUBLE_EQ(movingFraction(100.0, costs, 1e5), 1.0);
  EXPECT_DOUBLE_EQ(movingFraction(100.0, costs, 1e7), 0.098);
  EXPECT_DOUBLE_EQ(movingFraction(100.0, costs, 1e15), kSmallestFraction);
  costs.addRaster(1000000, 300.0);  // slower now: the share falls
  EXPECT_LT(movingFraction(100.0, costs, 1e7), 0.098);

  // What showing a frame costs the window comes out of the same budget, down to a tenth of it.
  FrameCosts shown(1);
  shown.addRaster(1000000, 100.0);
  shown.addFixed(2.0);
  shown.addPresent(35.0);
  EXPECT_DOUBLE_EQ(movingFraction(100.0, shown, 1e7), 0.063);
  shown.addPresent(235.0);  // a running mean: (35 + 235) / 2
  EXPECT_DOUBLE_EQ(movingFraction(100.0, shown, 1e7), 0.01);

  const std::vector<CurveSubset> passes = refinementPasses(0.01);
  ASSERT_GE(passes.size(), 2u);
  EXPECT_EQ(passes.front().begin, 0u);
  EXPECT_EQ(passes.back().end, std::uint64_t{1} << 32);
  for (std::size_t i = 1; i < passes.size(); ++i) EXPECT_EQ(passes[i].begin, passes[i - 1].end);
  std::size_t counted = 0;
  for (std::size_t c = 0; c < 20000; ++c)
    for (const CurveSubset& s : passes) counted += inSubset(s, c) ? 1 : 0;
  EXPECT_EQ(counted, 20000u);
  // About the share asked for, spread over the whole set.
  std::size_t leading = 0;
  for (std::size_t c = 0; c < 20000; ++c) leading += inSubset(passes.front(), c) ? 1 : 0;
  EXPECT_NEAR(double(leading), 200.0, 60.0);
}

// A moving frame shows a share of the curves until the first refinement pass has drawn them at
// full detail; slices then complete the picture, which is the full picture drawn at once.
TEST(StoreFrames, RefinementEndsInTheWholePicture) {
  const std::shared_ptr<const CurveStore> store = storeOf(randomCurves(1100, 2, 40, 9));
  RasterRequest request;
  request.camera = perspectiveCamera(160, 120, 1.2);
  StoreFrames whole(2);
  whole.drawWhole(store, request);
  const std::vector<std::uint64_t> expected = keysOf(whole.shown());
  ASSERT_TRUE(whole.complete());

  StoreFrames frames(3);
  // A budget far too small for every curve.
  const StoreFrames::Report moving = frames.drawMoving(store, request, 1e-6);
  EXPECT_LT(moving.fraction, 0.5);
  const std::vector<std::uint64_t> movingKeys = keysOf(frames.shown());
  EXPECT_LT(curvesShown(movingKeys).size(), curvesShown(expected).size());
  frames.beginRefinement(store, request);
  int slices = 0;
  bool firstPassShown = false;
  while (frames.refining()) {
    const StoreFrames::Report slice = frames.refineSlice(1e-6);
    ++slices;
    if (!firstPassShown && !slice.shownChanged) {
      EXPECT_TRUE(keysOf(frames.shown()) == movingKeys);
    }
    firstPassShown = firstPassShown || slice.shownChanged;
    ASSERT_LT(slices, 1000);
  }
  EXPECT_GT(slices, 4);
  EXPECT_TRUE(frames.complete());
  EXPECT_TRUE(keysOf(frames.shown()) == expected);
}

// A moving frame's share is sized by the curves it shows: with every eighth curve shown, the
// share that fits the same budget is larger by the ratio of all the points in view to the
// shown ones (both frames from the same starting costs, neither share at its bounds).
TEST(StoreFrames, MovingShareIsSizedByTheShownCurves) {
  const std::shared_ptr<const CurveStore> store = storeOf(randomCurves(2048, 2, 40, 5));
  RasterRequest request;
  request.camera = perspectiveCamera(160, 120, 1.2);
  auto mask = std::make_shared<CurveMask>(store->curveCount(), 0);
  for (std::size_t c = 0; c < mask->size(); c += 8) (*mask)[c] = 1;
  std::uint64_t all = 0, shown = 0;
  for (const std::size_t k : chunksInView(*store, request)) {
    for (std::size_t c = k * CurveStore::kCurvesPerChunk; c < std::min(store->curveCount(), (k + 1) * CurveStore::kCurvesPerChunk); ++c) {
      all += store->pointCount(c);
      shown += (*mask)[c] != 0 ? store->pointCount(c) : 0;
    }
  }
  ASSERT_GT(shown, 0u);
  // A budget that fits about a sixteenth of every curve by the starting costs, without fixed
  // costs (so the budget is all work).
  FrameCosts start(3);
  start.addFixed(0.0);
  const double budget = start.millisecondsPerWork() * 2.0 * double(all) / 16.0;
  double fractions[2] = {0, 0};
  for (const bool masked : {false, true}) {
    StoreFrames frames(3);
    frames.addFixedCost(0.0);
    RasterRequest r = request;
    if (masked) r.filters.shown = mask;
    fractions[masked] = frames.drawMoving(store, r, budget).fraction;
    EXPECT_GT(fractions[masked], kSmallestFraction);
    EXPECT_LT(fractions[masked], 1.0);
  }
  EXPECT_NEAR(fractions[1] / fractions[0], double(all) / double(shown), 1e-9);
}

// Curves the store has lost (the file behind a mapping shrank) are not drawn.
TEST(StoreRaster, LostCurvesAreNotDrawn) {
  const std::vector<Polyline> polylines = randomCurves(3, 4, 4, 2);
  const CurveStore owned = CurveStore::fromPolylines(polylines);
  std::atomic<std::uint64_t> available{8};  // the first two curves' 4 + 4 triplets
  std::vector<std::uint64_t> first = {0, 4, 8};
  std::vector<std::uint32_t> count = {4, 4, 4};
  const CurveStore mapped(CurveStore::Scalar::f64, owned.tripletBytes(), 12, first, count, nullptr, &available, 1);
  RasterRequest request;
  request.camera = perspectiveCamera(120, 90, 3.0);
  EXPECT_EQ(curvesShown(drawnKeys(mapped, request)), (std::set<std::uint32_t>{0, 1}));
}

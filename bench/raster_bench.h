#pragma once
// What the rasteriser's benchmarks share: the whole-brain tractograms of bench/tractogram.h as a
// store in memory, the 800 x 600 camera that frames them, the clock, and the settled picture
// resolved.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "curve_store.h"
#include "frame_camera.h"
#include "key_buffer.h"
#include "key_resolve.h"
#include "store_raster.h"
#include "thread_runner.h"
#include "tractogram.h"

namespace bench {

using Clock = std::chrono::steady_clock;

inline double msSince(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

inline double median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

constexpr int kWidth = 800;
constexpr int kHeight = 600;

// The points of `count` streamlines as a .tck store holds them: float triplets, owned.
inline std::shared_ptr<const CurveStore> tractogramStore(std::size_t count) {
  std::vector<std::vector<float>> blocks((count + 9999) / 10000);
  runParts(blocks.size(), [&](std::size_t b) {
    for (std::size_t i = b * 10000; i < std::min(count, (b + 1) * 10000); ++i)
      bench::appendStreamline(i, bench::kTractogramSeed, blocks[b]);
  });
  auto xyz = std::make_shared<std::vector<float>>();
  std::vector<std::uint64_t> first;
  std::vector<std::uint32_t> points;
  std::size_t total = 0;
  for (const auto& block : blocks) total += block.size();
  xyz->reserve(total);
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    xyz->insert(xyz->end(), blocks[b].begin(), blocks[b].end());
    std::vector<float>().swap(blocks[b]);
  }
  // The counts again, from the same streams.
  std::uint64_t at = 0;
  for (std::size_t i = 0; i < count; ++i) {
    bench::SplitMix64 random = bench::streamlineRandom(i, bench::kTractogramSeed);
    const auto n = static_cast<std::uint32_t>(bench::streamlinePointCount(random));
    first.push_back(at);
    points.push_back(n);
    at += n;
  }
  const float* data = xyz->data();
  auto store = std::make_shared<CurveStore>(CurveStore::Scalar::f32, data, at, std::move(first), std::move(points), xyz);
  store->setOwnsTriplets(true);
  return store;
}

// A camera at `distance` mm from the brain's centre, looking along -z, 60 degrees high, its
// planes as the viewer's camera puts them around a scene of `radius`.
inline FrameCamera camera(double distance, double radius) {
  FrameCamera c;
  c.width = kWidth;
  c.height = kHeight;
  c.modelView = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -distance, 1};
  const double f = 1.0 / std::tan(std::acos(-1.0) / 6.0);
  const double zNear = std::max(0.01 * radius, distance - 5.0 * radius);
  const double zFar = distance + 5.0 * radius;
  c.projection = {f * kHeight / kWidth, 0, 0, 0, 0, f, 0, 0, 0, 0, (zFar + zNear) / (zNear - zFar), -1,
                  0, 0, 2.0 * zFar * zNear / (zNear - zFar), 0};
  return c;
}

// The settled picture of `request` drawn and resolved on every core, the median of `runs`, and
// what the drawing drew.
struct ResolvedPicture {
  double ms = 0.0;
  RasterStats stats;
};
inline ResolvedPicture resolvedPictureMs(const CurveStore& store, const RasterRequest& request, int runs) {
  ResolveStyle style;
  style.camera = request.camera;
  ResolvedFrame frame;
  ResolvedPicture picture;
  std::vector<double> times;
  for (int r = 0; r < runs; ++r) {
    KeyBuffer keys;
    keys.reset(request.camera.width, request.camera.height);
    const auto start = Clock::now();
    picture.stats = rasterizeStore(store, request, keys);
    resolveKeys(keys, style, frame);
    times.push_back(msSince(start));
  }
  picture.ms = median(times);
  return picture;
}

}  // namespace bench

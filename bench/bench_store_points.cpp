// Control points on the compact store (View > Control Points): the rasteriser's frames of
// whole-brain tractograms (bench/tractogram.h) of 10k, 100k and 1M streamlines in a 800 x 600
// view that frames the brain, with every input point drawn as a disc 10 pixels across, beside
// the same frames without them, measured in the same run:
//   - a settled frame (every curve, the settled detail rule), drawn and resolved;
//   - a frame while the camera moves, sized by the 100 ms budget from the costs of the frames
//     before it (the share of curves it draws, and so of points, shrinks with their cost);
//   - the time from the camera stopping to full detail (refinement in 40 ms slices);
//   - vertices per frame (control points among them) and the store's bytes per input point,
//     which the points do not change.
//
//   bench_store_points [STREAMLINES...]      (default 10000 100000 1000000)
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench_summary.h"
#include "curve_store.h"
#include "frame_budget.h"
#include "key_buffer.h"
#include "key_resolve.h"
#include "palette.h"
#include "raster_bench.h"
#include "store_frames.h"
#include "store_raster.h"
#include "thread_runner.h"

namespace {

using bench::Clock;
using bench::median;
using bench::msSince;

struct Frames {
  double settledMs = 0.0;
  std::uint64_t settledVertices = 0;
  double movingMs = 0.0;
  double movingShare = 0.0;
  std::uint64_t movingVertices = 0;
  double toDetailMs = 0.0;
};

// The settled frame drawn and resolved (median of `runs`), the moving frames of a turn by the
// 100 ms budget, and the refinement after it, for one request.
Frames measure(const std::shared_ptr<const CurveStore>& store, const RasterRequest& settled, int runs) {
  Frames f;
  const bench::ResolvedPicture picture = bench::resolvedPictureMs(*store, settled, runs);
  f.settledMs = picture.ms;
  f.settledVertices = picture.stats.vertices;
  ResolveStyle style;
  style.camera = settled.camera;
  ResolvedFrame resolved;

  StoreFrames frames;
  RasterRequest moving = settled;
  StoreFrames::Report report;
  std::vector<double> movingMs;
  std::vector<double> shares;
  for (int step = 0; step < 8; ++step) {
    const double angle = 0.02 * step;
    moving.camera.modelView = {std::cos(angle), 0, -std::sin(angle), 0, 0, 1, 0, 0, std::sin(angle), 0, std::cos(angle), 0,
                               0, 0, settled.camera.modelView[14], 1};
    const auto start = Clock::now();
    report = frames.drawMoving(store, moving, kMoveBudgetMs);
    resolveKeys(frames.shown(), style, resolved);
    movingMs.push_back(msSince(start));
    shares.push_back(report.fraction);
  }
  // The first frames learn the costs; the rest are the budget's.
  f.movingMs = median(std::vector<double>(movingMs.begin() + 3, movingMs.end()));
  f.movingShare = median(std::vector<double>(shares.begin() + 3, shares.end()));
  f.movingVertices = report.stats.vertices;
  const auto stopped = Clock::now();
  frames.beginRefinement(store, moving);
  while (frames.refining()) frames.refineSlice(kRefineSliceMs);
  f.toDetailMs = msSince(stopped);
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::size_t> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(static_cast<std::size_t>(std::strtoull(argv[i], nullptr, 10)));
  if (sizes.empty()) sizes = {10000, 100000, 1000000};
  bench::Summary summary("streamlines");
  const double radius = 84.0;
  const FrameCamera framed = bench::camera(radius / std::sin(std::acos(-1.0) / 6.0), radius);
  std::printf("Control points on the compact store, %d x %d, %u cores\n", bench::kWidth, bench::kHeight, usableCores());
  std::printf("%-12s %-16s %12s %12s %12s %12s %12s %14s\n", "streamlines", "drawing", "settled ms", "vertices",
              "moving ms", "share", "vertices", "stop->full ms");
  for (const std::size_t size : sizes) {
    const std::shared_ptr<const CurveStore> store = bench::tractogramStore(size);
    RasterRequest plain;
    plain.camera = framed;
    plain.detail = settledDetail();
    RasterRequest points = plain;
    points.pointSize = static_cast<int>(kControlPointPixels);
    const int runs = size >= 1000000 ? 1 : 3;
    const Frames without = measure(store, plain, runs);
    const Frames with = measure(store, points, runs);
    for (const auto& [name, f] : {std::pair<const char*, const Frames&>{"curves", without}, {"curves + points", with}}) {
      std::printf("%-12zu %-16s %12.1f %12llu %12.1f %12.4f %12llu %14.1f\n", size, name, f.settledMs,
                  static_cast<unsigned long long>(f.settledVertices), f.movingMs, f.movingShare,
                  static_cast<unsigned long long>(f.movingVertices), f.toDetailMs);
    }
    std::printf("%-12zu store: %.1f bytes per input point, %zu input points\n", size,
                double(store->heapBytes()) / double(store->pointCount()), static_cast<std::size_t>(store->pointCount()));
    summary.add("settled frame with control points", size, with.settledMs / without.settledMs, "the same without");
    summary.add("moving frame with control points", size, with.movingMs / without.movingMs, "the same without");
    summary.add("moving frame with control points", size, with.movingMs / kMoveBudgetMs, "the 100 ms budget",
                bench::atMost(1.0));
    summary.add("moving frame's share with control points", size, with.movingShare / without.movingShare,
                "the share without");
    summary.add("camera stop to full detail with control points", size, with.toDetailMs / without.toDetailMs,
                "the same without");
  }
  summary.print();
  return 0;
}

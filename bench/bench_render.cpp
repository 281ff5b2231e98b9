// The rasteriser of large sets on whole-brain tractograms (bench/tractogram.h) of 10k, 100k and
// 1M streamlines, in a 800 x 600 view that frames the brain, beside OpenGL (llvmpipe) drawing
// the same input points as plain line strips, measured in the same run:
//   - a settled frame (every curve, the settled detail rule) on every core, and on 1 and 2
//     threads: points per second, per core;
//   - a frame while the camera moves, sized by the 100 ms budget from the costs of the frames
//     before it, and the time from the camera stopping to full detail (refinement in 40 ms
//     slices);
//   - vertices per frame, moving and settled, and the level of detail chosen segment by
//     segment against one choice per chunk of 256 curves, zoomed in;
//   - memory: the store's bytes per input point and the frame buffers' fixed size;
//   - the figure effects (antialias 2, halos 2, opacity 0.5, ambient occlusion), each alone
//     and all four, beside the plain settled picture resolved.
// Needs an X server for the OpenGL baseline (xvfb-run).
//
//   bench_render [STREAMLINES...]
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QSurfaceFormat>
#include <QtGui/qopengl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench_summary.h"
#include "curve_store.h"
#include "drawn_curve.h"
#include "figure_frame.h"
#include "frame_budget.h"
#include "key_buffer.h"
#include "key_resolve.h"
#include "store_frames.h"
#include "store_raster.h"
#include "thread_runner.h"
#include "raster_bench.h"
#include "tractogram.h"

namespace {

using bench::Clock;
using bench::camera;
using bench::kHeight;
using bench::kWidth;
using bench::median;
using bench::msSince;
using bench::tractogramStore;

struct Timed {
  double ms = 0.0;
  RasterStats stats;
};

Timed settledFrame(const CurveStore& store, const RasterRequest& request, unsigned threads, int runs) {
  KeyBuffer keys;
  keys.reset(request.camera.width, request.camera.height);
  std::vector<double> times;
  Timed result;
  for (int r = 0; r < runs; ++r) {
    keys.clear();
    const auto start = Clock::now();
    result.stats = rasterizeStore(store, request, keys, threads);
    times.push_back(msSince(start));
  }
  result.ms = median(times);
  return result;
}

// The plain settled picture (drawn and resolved) beside the figure effects of the same view
// (figure_frame.h), each alone and all together, on every core: milliseconds, medians of `runs`.
void figureRows(const CurveStore& store, const RasterRequest& settled, std::size_t size, int runs,
                bench::Summary& summary) {
  ResolveStyle style;
  style.camera = settled.camera;
  ResolvedFrame frame;
  std::vector<double> times;
  const double plain = bench::resolvedPictureMs(store, settled, runs).ms;
  std::printf("%-12zu %-28s %12.1f\n", size, "plain picture, resolved", plain);
  struct Effect {
    const char* name;
    FigureEffects effects;
  };
  FigureEffects all;
  all.samples = 2;
  all.haloPixels = 2.0;
  all.opacity = 0.5;
  all.occlusion = true;
  FigureEffects smooth, halos, opacity, occlusion;
  smooth.samples = 2;
  halos.haloPixels = 2.0;
  opacity.opacity = 0.5;
  occlusion.occlusion = true;
  const Effect effects[] = {{"antialias 2", smooth},
                            {"halos 2", halos},
                            {"opacity 0.5", opacity},
                            {"ambient occlusion", occlusion},
                            {"all four", all}};
  for (const Effect& e : effects) {
    times.clear();
    for (int r = 0; r < runs; ++r) {
      const auto start = Clock::now();
      drawFigure(store, settled, style, e.effects, frame);
      times.push_back(msSince(start));
    }
    const double ms = median(times);
    std::printf("%-12zu %-28s %12.1f %12s %14s %12s %10.2fx\n", size, (std::string("figure: ") + e.name).c_str(), ms, "",
                "", "", ms / plain);
    const bool everything = std::string(e.name) == "all four";
    summary.add(std::string("figure, ") + e.name, size, ms / plain, "the plain settled picture",
                everything ? bench::atMost(3.0) : bench::Target{});
  }
}

// Vertices a settled frame would draw with one choice of samples per segment for each chunk of
// curves: the finest any of its segments needs, as a per-chunk rule must take it.
std::uint64_t perChunkVertices(const CurveStore& store, const RasterRequest& request) {
  const ProjectedView view = projectedView(request.camera);
  struct Finest {
    int most = 1;
    void segment(std::size_t, int n, bool culled) {
      if (!culled) most = std::max(most, n);
    }
    void vertex(const DrawnVertex&) {}
  };
  std::uint64_t vertices = 0;
  for (std::size_t k = 0; k < store.chunkBounds().size(); ++k) {
    const std::size_t begin = k * CurveStore::kCurvesPerChunk;
    const std::size_t end = std::min(store.curveCount(), begin + CurveStore::kCurvesPerChunk);
    Finest finest;
    std::uint64_t segments = 0;
    store.withPoints([&](auto triplets) {
      using T = typename decltype(triplets)::value_type;
      for (std::size_t c = begin; c < end; ++c) {
        const TripletPoints<T> points{triplets + 3 * store.firstTriplet(c)};
        emitDrawnCurve(points, store.pointCount(c), view, request.detail, finest);
        segments += store.pointCount(c) > 1 ? store.pointCount(c) - 1 : 1;
      }
    });
    vertices += segments * static_cast<std::uint64_t>(std::max(finest.most, 2) - 1) + (end - begin);
  }
  return vertices;
}

// OpenGL drawing the store's input points as one line strip per curve, from client arrays, in
// an 800 x 600 framebuffer, finished: the driver's own rate for the same points.
class PlainLines {
 public:
  bool start() {
    QSurfaceFormat format;
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    context_.setFormat(format);
    if (!context_.create()) return false;
    surface_.setFormat(context_.format());
    surface_.create();
    if (!context_.makeCurrent(&surface_)) return false;
    QOpenGLFramebufferObjectFormat fbo;
    fbo.setAttachment(QOpenGLFramebufferObject::Depth);
    framebuffer_ = std::make_unique<QOpenGLFramebufferObject>(kWidth, kHeight, fbo);
    return framebuffer_->bind();
  }

  double frameMs(const CurveStore& store, const FrameCamera& camera, int runs) {
    std::vector<GLint> firsts(store.curveCount());
    std::vector<GLsizei> counts(store.curveCount());
    for (std::size_t c = 0; c < store.curveCount(); ++c) {
      firsts[c] = static_cast<GLint>(store.firstTriplet(c));
      counts[c] = static_cast<GLsizei>(store.pointCount(c));
    }
    glViewport(0, 0, kWidth, kHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixd(camera.projection.data());
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixd(camera.modelView.data());
    glEnable(GL_DEPTH_TEST);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, store.tripletBytes());
    auto* multiDraw = reinterpret_cast<void (*)(GLenum, const GLint*, const GLsizei*, GLsizei)>(
        context_.getProcAddress("glMultiDrawArrays"));
    std::vector<double> times;
    for (int r = 0; r < runs; ++r) {
      const auto start = Clock::now();
      glClearColor(1, 1, 1, 1);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      glColor3d(0, 0, 0);
      // In slices: a single call over a billion vertices overflows the driver's counts.
      for (std::size_t c = 0; c < firsts.size(); c += 65536) {
        const std::size_t n = std::min<std::size_t>(65536, firsts.size() - c);
        multiDraw(GL_LINE_STRIP, firsts.data() + c, counts.data() + c, static_cast<GLsizei>(n));
      }
      glFinish();
      times.push_back(msSince(start));
    }
    glDisableClientState(GL_VERTEX_ARRAY);
    return median(times);
  }

 private:
  QOpenGLContext context_;
  QOffscreenSurface surface_;
  std::unique_ptr<QOpenGLFramebufferObject> framebuffer_;
};

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication application(argc, argv);
  std::vector<std::size_t> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(static_cast<std::size_t>(std::strtoull(argv[i], nullptr, 10)));
  if (sizes.empty()) sizes = {10000, 100000, 1000000};
  PlainLines plain;
  const bool haveGl = plain.start();
  const unsigned cores = usableCores();
  bench::Summary summary("streamlines");
  // The brain's ellipsoid fits a sphere of 84 mm: framed at 84 / sin(30 degrees).
  const double radius = 84.0;
  const FrameCamera framed = camera(radius / std::sin(std::acos(-1.0) / 6.0), radius);
  std::printf("Rasteriser, %d x %d, %u cores; frame buffers %zu bytes (24 per pixel)\n", kWidth, kHeight, cores,
              std::size_t(kWidth) * kHeight * 24);
  std::printf("%-12s %-28s %12s %12s %14s %12s %10s\n", "streamlines", "frame", "ms", "vertices", "M points/s",
              "per core", "share");
  for (const std::size_t size : sizes) {
    const std::shared_ptr<const CurveStore> store = tractogramStore(size);
    const double points = double(store->pointCount());
    RasterRequest settled;
    settled.camera = framed;
    settled.detail = settledDetail();
    const int runs = size >= 1000000 ? 3 : 5;
    const Timed all = settledFrame(*store, settled, 0, runs);
    const auto row = [&](const char* what, double ms, std::uint64_t vertices, unsigned threads, double share) {
      std::printf("%-12zu %-28s %12.1f %12llu %14.1f %12.1f %10.4f\n", size, what, ms,
                  static_cast<unsigned long long>(vertices), points * share / ms / 1e3,
                  points * share / ms / 1e3 / threads, share);
    };
    row("settled, every core", all.ms, all.stats.vertices, cores, 1.0);
    figureRows(*store, settled, size, size >= 1000000 ? 1 : 3, summary);
    double perCoreOne = 0.0;
    if (size <= 100000) {
      for (const unsigned threads : {1u, 2u}) {
        const Timed few = settledFrame(*store, settled, threads, 3);
        row(threads == 1 ? "settled, 1 thread" : "settled, 2 threads", few.ms, few.stats.vertices, threads, 1.0);
        if (threads == 1) perCoreOne = few.ms;
      }
      summary.add("settled frame on every core", size, perCoreOne / all.ms, "the same frame on 1 thread (speed-up)");
    }

    // Moving frames after the camera turned a little each time, then the refinement.
    StoreFrames frames;
    RasterRequest moving = settled;
    StoreFrames::Report report;
    std::vector<double> movingMs;
    for (int step = 0; step < 8; ++step) {
      const double angle = 0.02 * step;
      // Turned about the brain's vertical axis, at the framed distance.
      moving.camera.modelView = {std::cos(angle), 0, -std::sin(angle), 0, 0, 1, 0, 0, std::sin(angle), 0, std::cos(angle), 0,
                                 0, 0, framed.modelView[14], 1};
      const auto start = Clock::now();
      report = frames.drawMoving(store, moving, kMoveBudgetMs);
      ResolvedFrame resolved;
      resolveKeys(frames.shown(), ResolveStyle{}, resolved);
      movingMs.push_back(msSince(start));
    }
    const double moveMs = median(std::vector<double>(movingMs.begin() + 3, movingMs.end()));
    row("moving (100 ms budget)", moveMs, report.stats.vertices, cores, report.fraction);
    const auto stopped = Clock::now();
    frames.beginRefinement(store, moving);
    int slices = 0;
    while (frames.refining()) {
      frames.refineSlice(kRefineSliceMs);
      ++slices;
    }
    const double toDetail = msSince(stopped);
    std::printf("%-12zu %-28s %12.1f %12s %14s %12s %10d slices\n", size, "camera stop to full detail", toDetail, "", "",
                "", slices);
    summary.add("moving frame with resolve", size, moveMs / kMoveBudgetMs, "the 100 ms budget", bench::atMost(1.0));
    summary.add("camera stop to full detail", size, toDetail / all.ms, "one settled frame at once");

    if (haveGl) {
      const double glMs = plain.frameMs(*store, framed, size >= 1000000 ? 1 : 3);
      std::printf("%-12zu %-28s %12.1f %12.0f %14.1f %12s %10s\n", size, "OpenGL lines, input points", glMs, points,
                  points / glMs / 1e3, "", "");
      summary.add("settled frame (smooth curves, every core)", size, all.ms / glMs,
                  "OpenGL line strips of the input points", bench::atMost(1.0));
    }

    // Zoomed in to a tenth of the brain: the level of detail segment by segment against one
    // choice per chunk.
    RasterRequest near = settled;
    near.camera = camera(radius / 10.0 / std::sin(std::acos(-1.0) / 6.0), radius);
    const Timed zoomed = settledFrame(*store, near, 0, 1);
    const std::uint64_t chunked = perChunkVertices(*store, near);
    std::printf("%-12zu %-28s %12.1f %12llu %14s %12s %10s\n", size, "zoomed in, settled", zoomed.ms,
                static_cast<unsigned long long>(zoomed.stats.vertices), "", "", "");
    std::printf("%-12zu %-28s %12s %12llu\n", size, "zoomed in, a rule per chunk", "",
                static_cast<unsigned long long>(chunked));
    summary.add("vertices zoomed in, per-segment detail", size, double(zoomed.stats.vertices) / double(chunked),
                "the same with one choice per chunk of 256 curves");
    std::printf("%-12zu store: %.1f bytes per input point\n", size, double(store->heapBytes()) / points);
  }
  summary.print();
  return 0;
}

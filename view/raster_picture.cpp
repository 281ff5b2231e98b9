// A viewer's drawing of large sets (and of wires shown with pixel tubes) with the program's own
// rasteriser: a frame with a time budget while the camera moves, refinement to full detail in
// slices from the event loop once it rests, the figure at rest, picking from the frame's keys.
#include "raster_picture.h"

#include <QGLViewer/camera.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>
#include <thread>

#include "color_scale.h"
#include "depth_cue.h"
#include "frame_composite.h"
#include "palette.h"
#include "pixel_tubes.h"
#include "scene_bounds.h"
#include "smooth_curve.h"
#include "wire_settings.h"

namespace {

// After the last frame of a camera move, the time without change before refinement starts.
constexpr int kSettleMs = 150;
// While refining, the picture goes on screen at each pass's end and at least this often.
constexpr qint64 kShowEveryMs = 250;

int devicePixels(int logical, double ratio) { return static_cast<int>(std::lround(logical * ratio)); }

// How many times its size a figure is drawn at: lines as many pixels wide.
double pixelScaleOfStyle(const ViewStyle& style) { return style.pixelScale > 0.0 ? style.pixelScale : 1.0; }

Rgb rgbOf(const QColor& colour) {
  return {static_cast<float>(colour.redF()), static_cast<float>(colour.greenF()), static_cast<float>(colour.blueF())};
}

// The dissection's shown curves as the frame's mask: a copy, kept while they do not change, so
// that refinement drawn later sees the mask of the frame it completes.
std::shared_ptr<const CurveMask> maskOf(const std::vector<std::uint8_t>* shown, std::shared_ptr<const CurveMask>& kept) {
  if (shown == nullptr) return nullptr;
  if (kept == nullptr || *kept != *shown) kept = std::make_shared<const CurveMask>(*shown);
  return kept;
}

// Whether two requests give the same keys.
bool sameKeys(const RasterRequest& a, const RasterRequest& b) {
  if (a.camera != b.camera || a.filters.shown != b.filters.shown || a.attribute != b.attribute || a.lit != b.lit ||
      a.roundCaps != b.roundCaps || a.pointSize != b.pointSize ||
      a.lineWidth != b.lineWidth || a.filters.planes.size() != b.filters.planes.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.filters.planes.size(); ++i) {
    const ClipPlane& p = a.filters.planes[i];
    const ClipPlane& q = b.filters.planes[i];
    if (p.a != q.a || p.b != q.b || p.c != q.c || p.d != q.d) return false;
  }
  if (a.attribute == AttributeKind::value && (a.values != b.values || a.low != b.low || a.high != b.high)) return false;
  return true;
}

ResolveStyle resolveStyleFor(const RasterScene& scene, const RasterRequest& request, std::vector<Rgb>& colormap) {
  const ViewStyle& viewStyle = *scene.style;
  ResolveStyle style;
  style.background = rgbOf(scene.backColor);
  style.wire = rgbOf(scene.wireColor);
  style.attribute = request.attribute;
  style.lit = request.lit;
  style.shiny = request.lit && viewStyle.shinyTubes;
  style.camera = request.camera;
  if (request.attribute == AttributeKind::value) {
    style.coloring = StrandColoring::value;
    colormap.resize(256);
    for (int i = 0; i < 256; ++i) {
      const std::array<std::uint8_t, 3> entry = colormapEntry(viewStyle.scale.map, i);
      colormap[std::size_t(i)] = {entry[0] / 255.0f, entry[1] / 255.0f, entry[2] / 255.0f};
    }
    style.colormap = &colormap;
    style.noValue = {kNoValueColor[0] / 255.0f, kNoValueColor[1] / 255.0f, kNoValueColor[2] / 255.0f};
  } else if (viewStyle.coloring == CurveColoring::curve) {
    style.coloring = StrandColoring::curve;
  } else if (viewStyle.coloring == CurveColoring::direction) {
    style.coloring = StrandColoring::direction;
  }
  if (viewStyle.depthCue) {
    const FogSpan span = fogSpanFor(eyeDepthRangeOfBoxes(scene.source->chunkBounds(), request.camera.modelView.data()));
    style.depthCue = true;
    style.fogStart = span.start;
    style.fogEnd = span.end;
  }
  return style;
}

FigureEffects figureEffectsOf(const ViewStyle& style) {
  FigureEffects effects;
  effects.samples = std::max(1, style.antialias);
  effects.haloPixels = style.halos * pixelScaleOfStyle(style);
  effects.opacity = style.opacity;
  effects.occlusion = style.ambientOcclusion;
  effects.occlusionPixels = kOcclusionPixels * pixelScaleOfStyle(style);
  return effects;
}

// Whether two resolve styles give keys the same colours.
bool sameLook(const ResolveStyle& a, const ResolveStyle& b, const std::vector<Rgb>& mapA, const std::vector<Rgb>& mapB) {
  return a.background == b.background && a.wire == b.wire && a.coloring == b.coloring && a.attribute == b.attribute &&
         a.lit == b.lit && a.shiny == b.shiny && a.noValue == b.noValue && a.depthCue == b.depthCue && a.fogStart == b.fogStart &&
         a.fogEnd == b.fogEnd && a.camera == b.camera && (a.colormap != nullptr) == (b.colormap != nullptr) &&
         (a.colormap == nullptr || mapA == mapB);
}

// The middle of the wire's box; the origin for a wire without points.
Vec3d middleOf(const WireModel& wire) {
  WireBounds bounds;
  bounds.add(wire);
  if (bounds.empty) return {};
  return {0.5 * (bounds.min.x + bounds.max.x), 0.5 * (bounds.min.y + bounds.max.y), 0.5 * (bounds.min.z + bounds.max.z)};
}

}  // namespace

FrameCamera frameCameraOf(const qglviewer::Camera& view, int width, int height, double devicePixelRatio,
                          const PictureTile& tile) {
  FrameCamera camera;
  view.getModelViewMatrix(camera.modelView.data());
  camera.width = devicePixels(width, devicePixelRatio);
  camera.height = devicePixels(height, devicePixelRatio);
  if (tile.active()) {
    // One tile of a larger picture: the whole picture's projection, this frame's part of it.
    qglviewer::Camera whole(view);
    whole.setScreenWidthAndHeight(tile.picture.width(), tile.picture.height());
    whole.getProjectionMatrix(camera.projection.data());
    camera.pictureWidth = tile.picture.width();
    camera.pictureHeight = tile.picture.height();
    camera.left = tile.origin.x();
    camera.bottom = camera.pictureHeight - tile.origin.y() - camera.height;
  } else {
    view.getProjectionMatrix(camera.projection.data());
  }
  return camera;
}

std::vector<Vec3d> curveSamplesOf(const CurveStore& store, std::size_t curve) {
  std::vector<Vec3d> samples;
  store.withPoints([&](auto triplets) {
    using T = typename decltype(triplets)::value_type;
    const TripletPoints<T> points{triplets + 3 * store.firstTriplet(curve)};
    const SmoothCurve<TripletPoints<T>> smooth(points, store.pointCount(curve));
    smooth.samples(kSamplesPerSegment, [&](const Vec3d& p) { samples.push_back(p); });
  });
  return samples;
}

// A figure drawn on a thread of its own, with copies of all it reads: the GUI thread may
// change its own colour map, values and mask meanwhile.
struct RasterPicture::FigureJob {
  std::shared_ptr<const CurveStore> source;
  std::shared_ptr<const SegmentValues> values;  // what the request's values point to
  RasterRequest request;
  FigureEffects effects;
  ResolveStyle look;
  std::vector<Rgb> colormap;  // what the look's colour map points to
  ResolvedFrame frame;
  std::atomic<bool> stop{false};
  std::atomic<bool> done{false};
  bool failed = false;  // out of memory: the frame keeps showing the picture without it
  std::thread thread;
};

namespace {
// How often the GUI thread looks whether a figure drawn off it has ended.
constexpr int kFigureLookMs = 10;
std::function<void()>& figureThreadHook() {
  static std::function<void()> hook;
  return hook;
}
}  // namespace

void setFigureThreadHook(std::function<void()> hook) { figureThreadHook() = std::move(hook); }

RasterPicture::RasterPicture() {
  settleTimer.setSingleShot(true);
  sliceTimer.setSingleShot(true);
  figureTimer.setInterval(kFigureLookMs);
}

RasterPicture::~RasterPicture() {
  stopFigure();
  for (const std::shared_ptr<FigureJob>& job : stoppedJobs_) job->thread.join();
}

bool RasterPicture::figureCurrent(const std::shared_ptr<const CurveStore>& source, const RasterRequest& request,
                                  const FigureEffects& effects, const ResolveStyle& look) const {
  return haveFigure_ && figureSource_ == source && sameKeys(request, figureRequest_) && figureEffects_ == effects &&
         sameLook(look, figureStyle_, colormap_, figureColormap_);
}

void RasterPicture::keepFigure(const std::shared_ptr<const CurveStore>& source, const RasterRequest& request,
                               const FigureEffects& effects, const ResolveStyle& look, const std::vector<Rgb>& colormap) {
  haveFigure_ = true;
  figureSource_ = source;
  figureRequest_ = request;
  figureEffects_ = effects;
  figureStyle_ = look;
  figureColormap_ = colormap;
}

void RasterPicture::startFigure(const std::shared_ptr<const CurveStore>& source, const RasterRequest& request,
                                const FigureEffects& effects, const ResolveStyle& look) {
  auto job = std::make_shared<FigureJob>();
  job->source = source;
  job->values = valueSource_;
  job->request = request;
  job->request.stop = &job->stop;
  job->effects = effects;
  job->colormap = colormap_;
  job->look = look;
  if (job->look.colormap != nullptr) job->look.colormap = &job->colormap;
  FigureJob* j = job.get();
  job->thread = std::thread([j, hook = figureThreadHook()] {
    if (hook) hook();
    try {
      drawFigure(*j->source, j->request, j->look, j->effects, j->frame);
    } catch (const std::bad_alloc&) {
      j->failed = true;
    }
    j->done.store(true);
  });
  figureJob_ = std::move(job);
  figureTimer.start();
}

void RasterPicture::stopFigure() {
  if (figureJob_ == nullptr) return;
  figureJob_->stop.store(true);
  stoppedJobs_.push_back(std::move(figureJob_));
  figureJob_.reset();
  figureTimer.start();
}

bool RasterPicture::figureDone() {
  // Threads of stopped figures that have ended are joined here, never waited for.
  for (auto it = stoppedJobs_.begin(); it != stoppedJobs_.end();) {
    if ((*it)->done.load()) {
      (*it)->thread.join();
      it = stoppedJobs_.erase(it);
    } else {
      ++it;
    }
  }
  const bool ended = figureJob_ == nullptr || figureJob_->done.load();
  if (stoppedJobs_.empty() && ended) figureTimer.stop();
  return figureJob_ != nullptr && ended && !figureJob_->failed;
}

// Color by Value's values of the viewer, as a source the rasteriser asks segment by segment:
// values held per point are shared with the source; values held per sample are copied, made
// again when the viewer's values change. Either way slices of refinement drawn later never
// read values that went.
const SegmentValues* RasterPicture::valueSourceOf(const RasterScene& scene) {
  const NamedValues* named = scene.values;
  if (named == nullptr) return nullptr;
  if (valueSource_ == nullptr || valuesGeneration_ != scene.valuesGeneration || valuesKey_ != named->key) {
    const CurveStore& source = *scene.source;
    std::vector<std::uint32_t> counts(source.curveCount());
    for (std::size_t c = 0; c < counts.size(); ++c) counts[c] = source.pointCount(c);
    if (named->points != nullptr) {
      valueSource_ = std::make_shared<const PointValuesAlongSegments>(named->points, std::move(counts));
    } else {
      valueSource_ = std::make_shared<const SampleValuesAlongSegments>(std::make_shared<const SampleValues>(named->samples),
                                                                        std::move(counts));
    }
    valuesGeneration_ = scene.valuesGeneration;
    valuesKey_ = named->key;
  }
  return valueSource_.get();
}

RasterRequest RasterPicture::requestFor(const RasterScene& scene) {
  const ViewStyle& style = *scene.style;
  RasterRequest request;
  request.camera = scene.camera;
  request.filters.shown = maskOf(scene.shown, mask_);
  const Slab& slab = scene.slab;
  if (slab.on && slab.valid()) {
    ClipPlane near;
    ClipPlane far;
    slab.planes(near, far);
    request.filters.planes = {near, far};
  }
  const SegmentValues* values = style.coloring == CurveColoring::value ? valueSourceOf(scene) : nullptr;
  if (values != nullptr) {
    request.attribute = AttributeKind::value;
    request.values = values;
    request.low = style.scale.low;
    request.high = style.scale.high;
  } else if (style.coloring == CurveColoring::direction) {
    request.attribute = AttributeKind::direction;
  }
  // Lines one pixel wide and tubes of kPixelTubeWidth pixels, both times the figure's scale.
  const double scale = pixelScaleOfStyle(style);
  request.lineWidth = std::max(1, static_cast<int>(std::lround(scale)));
  if (style.tubes) {
    request.lit = true;
    request.roundCaps = style.shinyTubes;
    request.lineWidth = std::max(1, static_cast<int>(std::lround(kPixelTubeWidth * scene.devicePixelRatio * scale)));
  }
  // As many device pixels across as OpenGL's points, times the figure's scale.
  if (scene.controlPoints) request.pointSize = std::max(1, static_cast<int>(std::lround(kControlPointPixels * scale)));
  return request;
}

bool RasterPicture::fullDetailShown(const RasterScene& scene) {
  const RasterRequest request = requestFor(scene);
  if (!haveShown_ || !frames_.complete() || shownSource_ != scene.source || !sameKeys(request, frames_.shownRequest()))
    return false;
  const FigureEffects effects = figureEffectsOf(*scene.style);
  return !effects.drawsItsOwn() || figureCurrent(scene.source, request, effects, resolveStyleFor(scene, request, colormap_));
}

RasterPicture::Drawn RasterPicture::draw(const RasterScene& scene, bool fullDetail, double budgetMs) {
  const std::shared_ptr<const CurveStore>& source = scene.source;
  const RasterRequest request = requestFor(scene);
  const bool same = haveShown_ && source == shownSource_ && sameKeys(request, frames_.shownRequest());
  Drawn drawn;
  FrameRecord& frame = drawn.frame;
  frame.kind = "shown";
  StoreFrames::Report report;
  bool drew = false;
  if (fullDetail) {
    if (!same || !frames_.complete()) {
      report = frames_.drawWhole(source, request);
      frame.kind = "whole";
      drew = true;
    }
  } else if (!same) {
    report = frames_.drawMoving(source, request, budgetMs);
    frame.kind = "moving";
    drew = true;
    drawn.moving = true;
    sliceTimer.stop();
    settleTimer.start(kSettleMs);
  }
  if (drew) {
    shownSource_ = source;
    haveShown_ = true;
    frame.curves = report.stats.curves;
    frame.points = report.stats.points;
    frame.vertices = report.stats.vertices;
    frame.share = report.fraction;
    frame.rasterMs = report.milliseconds;
  }

  QElapsedTimer fixed;
  fixed.start();
  const ResolveStyle look = resolveStyleFor(scene, request, colormap_);
  const FigureEffects effects = figureEffectsOf(*scene.style);
  // A figure being drawn for another view, or effects, is of no use any more.
  if (figureJob_ != nullptr &&
      (!effects.drawsItsOwn() || figureJob_->source != source || !sameKeys(request, figureJob_->request) ||
       figureJob_->effects != effects || !sameLook(look, figureJob_->look, colormap_, figureJob_->colormap)))
    stopFigure();
  bool showFigure = false;
  if (effects.drawsItsOwn() && frames_.complete()) {
    // At rest: the figure, drawn again only when what it shows changed.
    if (figureCurrent(source, request, effects, look)) {
      showFigure = true;
    } else if (fullDetail) {
      drawFigure(*source, request, look, effects, figure_);
      keepFigure(source, request, effects, look, colormap_);
      frame.kind = "figure";
      showFigure = true;
    } else if (figureJob_ != nullptr && figureJob_->done.load() && !figureJob_->failed) {
      figureJob_->thread.join();
      figure_ = std::move(figureJob_->frame);
      keepFigure(source, request, effects, look, figureJob_->colormap);
      figureJob_.reset();
      frame.kind = "figure";
      showFigure = true;
    } else if (figureJob_ == nullptr) {
      startFigure(source, request, effects, look);
    }
  }
  if (showFigure) {
    compositeResolvedFrame(figure_);
  } else if (effects.any()) {
    // Moving, or no drawing of their own: halos and occlusion over the frame's keys.
    FigureEffects overKeys = effects;
    overKeys.samples = 1;
    overKeys.opacity = 1.0;
    resolveFigureKeys(frames_.shown(), look, overKeys, figureSceneSize(*source), resolved_);
    compositeResolvedFrame(resolved_);
  } else {
    resolveKeys(frames_.shown(), look, resolved_);
    compositeResolvedFrame(resolved_);
  }
  if (drew) frames_.addFixedCost(static_cast<double>(fixed.nsecsElapsed()) * 1e-6);
  return drawn;
}

void RasterPicture::movingFrameShown() {
  if (!sinceMovingDrawn_.isValid()) return;
  frames_.addPresentCost(static_cast<double>(sinceMovingDrawn_.nsecsElapsed()) * 1e-6);
  sinceMovingDrawn_.invalidate();
}

RasterPicture::Settling RasterPicture::settle(const RasterScene& scene) {
  const RasterRequest request = requestFor(scene);
  // The camera moved after the last frame: that frame's own settling comes.
  if (scene.source != shownSource_ || !sameKeys(request, frames_.shownRequest())) return Settling::redraw;
  if (frames_.complete() || frames_.refining()) return Settling::none;
  frames_.beginRefinement(scene.source, request);
  sinceSettled_.start();
  sinceShown_.start();
  slices_ = 0;
  sliceTimer.start(0);
  return Settling::started;
}

RasterPicture::Slice RasterPicture::refineSlice(const FrameCamera& now, bool visible) {
  Slice slice;
  // Input moved the camera since: the next frame starts over.
  if (now != frames_.shownRequest().camera || !visible) {
    frames_.stopRefinement();
    slice.stopped = true;
    return slice;
  }
  QElapsedTimer clock;
  clock.start();
  const StoreFrames::Report report = frames_.refineSlice(kRefineSliceMs);
  ++slices_;
  FrameRecord& record = slice.record;
  record.kind = "slice";
  record.curves = report.stats.curves;
  record.points = report.stats.points;
  record.vertices = report.stats.vertices;
  record.share = report.fraction;
  record.rasterMs = report.milliseconds;
  record.frameMs = static_cast<double>(clock.nsecsElapsed()) * 1e-6;
  slice.done = !frames_.refining();
  if (report.shownChanged && (slice.done || report.passEnded || sinceShown_.elapsed() >= kShowEveryMs)) {
    slice.show = true;
    sinceShown_.restart();
  }
  if (!slice.done) sliceTimer.start(0);
  slice.settledMs = static_cast<long long>(sinceSettled_.elapsed());
  slice.slices = slices_;
  return slice;
}

KeyHit RasterPicture::shownKeyNear(double x, double y, double radius) const {
  if (!haveShown_) return KeyHit{};
  const KeyBuffer& keys = frames_.shown();
  return nearestKey(keys, x, keys.height() - y, radius);
}

Vec3d RasterPicture::wireMiddle(const WireModel& wire, std::uint64_t generation) {
  if (middleGeneration_ != generation) {
    wireMiddle_ = middleOf(wire);
    middleGeneration_ = generation;
  }
  return wireMiddle_;
}

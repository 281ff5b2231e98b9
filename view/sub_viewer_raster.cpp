// SubViewer's drawing of large sets (and of wires shown with pixel tubes) with the program's
// own rasteriser: a frame with a time budget while the camera moves, refinement to full
// detail in slices from the event loop once it rests, picking from the frame's keys.
#include <QFileInfo>
#include <QGLViewer/camera.h>
#include <QGLViewer/manipulatedCameraFrame.h>
#include <QtGui/qopengl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "color_scale.h"
#include "curve_pick.h"
#include "depth_cue.h"
#include "dissection_drawing.h"
#include "frame_composite.h"
#include "key_pick.h"
#include "pixel_tubes.h"
#include "scene_bounds.h"
#include "smooth_curve.h"
#include "styled_drawing.h"
#include "sub_viewer.h"
#include "sub_viewer_raster.h"
#include "wire_settings.h"

namespace {

// After the last frame of a camera move, the time without change before refinement starts.
constexpr int kSettleMs = 150;
// While refining, the picture goes on screen at each pass's end and at least this often.
constexpr qint64 kShowEveryMs = 250;
// A click this close to a curve on the screen picks it, as for a wire model.
constexpr double kPickPixels = 5.0;

bool frameLogOn() {
  static const bool on = !qEnvironmentVariableIsEmpty("WIREVIEWER_FRAME_LOG");
  return on;
}

QString viewerName(const SubViewer& viewer) {
  return viewer.sourcePath.isEmpty() ? QStringLiteral("viewer") : QFileInfo(viewer.sourcePath).fileName();
}

int devicePixels(int logical, qreal ratio) { return static_cast<int>(std::lround(logical * ratio)); }

// How many times its size a figure is drawn at: lines as many pixels wide.
double pixelScaleOfStyle(const ViewStyle& style) { return style.pixelScale > 0.0 ? style.pixelScale : 1.0; }
double pixelScaleOf(const SubViewer& viewer) { return pixelScaleOfStyle(viewer.style); }

FrameCamera cameraOf(const SubViewer& viewer) {
  FrameCamera camera;
  viewer.camera()->getModelViewMatrix(camera.modelView.data());
  camera.width = devicePixels(viewer.width(), viewer.devicePixelRatioF());
  camera.height = devicePixels(viewer.height(), viewer.devicePixelRatioF());
  if (viewer.tile.active()) {
    // One tile of a larger picture: the whole picture's projection, this frame's part of it.
    qglviewer::Camera whole(*viewer.camera());
    whole.setScreenWidthAndHeight(viewer.tile.picture.width(), viewer.tile.picture.height());
    whole.getProjectionMatrix(camera.projection.data());
    camera.pictureWidth = viewer.tile.picture.width();
    camera.pictureHeight = viewer.tile.picture.height();
    camera.left = viewer.tile.origin.x();
    camera.bottom = camera.pictureHeight - viewer.tile.origin.y() - camera.height;
  } else {
    viewer.camera()->getProjectionMatrix(camera.projection.data());
  }
  return camera;
}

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

// Color by Value's values of the viewer, as a source the rasteriser asks segment by segment:
// values held per point are shared with the source; values held per sample are copied, made
// again when the viewer's values change. Either way slices of refinement drawn later never
// read values that went.
const SegmentValues* valueSourceOf(const SubViewer& viewer, const CurveStore& source, SubViewer::RasterState& r) {
  const NamedValues* named = viewer.valuesFor(viewer.style.scale.value);
  if (named == nullptr) return nullptr;
  if (r.valueSource == nullptr || r.valuesGeneration != viewer.valuesGeneration() || r.valuesKey != named->key) {
    std::vector<std::uint32_t> counts(source.curveCount());
    for (std::size_t c = 0; c < counts.size(); ++c) counts[c] = source.pointCount(c);
    if (named->points != nullptr) {
      r.valueSource = std::make_shared<const PointValuesAlongSegments>(named->points, std::move(counts));
    } else {
      r.valueSource = std::make_shared<const SampleValuesAlongSegments>(std::make_shared<const SampleValues>(named->samples),
                                                                        std::move(counts));
    }
    r.valuesGeneration = viewer.valuesGeneration();
    r.valuesKey = named->key;
  }
  return r.valueSource.get();
}

RasterRequest requestFor(const SubViewer& viewer, const CurveStore& source, SubViewer::RasterState& r) {
  RasterRequest request;
  request.camera = cameraOf(viewer);
  request.filters.shown = maskOf(viewer.shownCurves(), r.mask);
  const Slab slab = viewer.slabInView();
  if (slab.on && slab.valid()) {
    ClipPlane near;
    ClipPlane far;
    slab.planes(near, far);
    request.filters.planes = {near, far};
  }
  const SegmentValues* values =
      viewer.style.coloring == CurveColoring::value ? valueSourceOf(viewer, source, r) : nullptr;
  if (values != nullptr) {
    request.attribute = AttributeKind::value;
    request.values = values;
    request.low = viewer.style.scale.low;
    request.high = viewer.style.scale.high;
  } else if (viewer.style.coloring == CurveColoring::direction) {
    request.attribute = AttributeKind::direction;
  }
  // Lines one pixel wide and tubes of kPixelTubeWidth pixels, both times the figure's scale.
  const double scale = pixelScaleOf(viewer);
  request.lineWidth = std::max(1, static_cast<int>(std::lround(scale)));
  if (viewer.style.tubes) {
    request.lit = true;
    request.roundCaps = viewer.style.shinyTubes;
    request.lineWidth = std::max(1, static_cast<int>(std::lround(kPixelTubeWidth * viewer.devicePixelRatioF() * scale)));
  }
  return request;
}

// Whether two requests give the same keys.
bool sameKeys(const RasterRequest& a, const RasterRequest& b) {
  if (a.camera != b.camera || a.filters.shown != b.filters.shown || a.attribute != b.attribute || a.lit != b.lit ||
      a.roundCaps != b.roundCaps ||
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

ResolveStyle resolveStyleFor(const SubViewer& viewer, const RasterRequest& request, const CurveStore& source,
                             std::vector<Rgb>& colormap) {
  ResolveStyle style;
  style.background = rgbOf(viewer.backColor);
  style.wire = rgbOf(viewer.wireColor);
  style.attribute = request.attribute;
  style.lit = request.lit;
  style.shiny = request.lit && viewer.style.shinyTubes;
  style.camera = request.camera;
  if (request.attribute == AttributeKind::value) {
    style.coloring = StrandColoring::value;
    colormap.resize(256);
    for (int i = 0; i < 256; ++i) {
      const std::array<std::uint8_t, 3> entry = colormapEntry(viewer.style.scale.map, i);
      colormap[std::size_t(i)] = {entry[0] / 255.0f, entry[1] / 255.0f, entry[2] / 255.0f};
    }
    style.colormap = &colormap;
    style.noValue = {kNoValueColor[0] / 255.0f, kNoValueColor[1] / 255.0f, kNoValueColor[2] / 255.0f};
  } else if (viewer.style.coloring == CurveColoring::curve) {
    style.coloring = StrandColoring::curve;
  } else if (viewer.style.coloring == CurveColoring::direction) {
    style.coloring = StrandColoring::direction;
  }
  if (viewer.style.depthCue) {
    const FogSpan span = fogSpanFor(eyeDepthRangeOfBoxes(source.chunkBounds(), request.camera.modelView.data()));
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

// The viewers of the window that draw with the rasteriser share one camera move's budget:
// a coupled viewer repaints inside the event of the one that moved.
int rasterViewersIn(const SubViewer& viewer) {
  int count = 0;
  QWidget* window = viewer.window();
  if (auto* self = qobject_cast<SubViewer*>(window)) count += self->drawsWithRaster() ? 1 : 0;
  for (const SubViewer* other : window->findChildren<SubViewer*>()) {
    if (other->isVisible() && other->drawsWithRaster()) ++count;
  }
  return std::max(1, count);
}

// The middle of the wire's box; the origin for a wire without points.
Vec3d middleOf(const WireModel& wire) {
  WireBounds bounds;
  bounds.add(wire);
  if (bounds.empty) return {};
  return {0.5 * (bounds.min.x + bounds.max.x), 0.5 * (bounds.min.y + bounds.max.y), 0.5 * (bounds.min.z + bounds.max.z)};
}

// The samples of one curve of a store at the wire settings' density: what the viewer draws of
// a wire model's curve.
std::vector<Vec3d> samplesOf(const CurveStore& store, std::size_t curve) {
  std::vector<Vec3d> samples;
  store.withPoints([&](auto triplets) {
    using T = typename decltype(triplets)::value_type;
    const TripletPoints<T> points{triplets + 3 * store.firstTriplet(curve)};
    const SmoothCurve<TripletPoints<T>> smooth(points, store.pointCount(curve));
    smooth.samples(kSamplesPerSegment, [&](const Vec3d& p) { samples.push_back(p); });
  });
  return samples;
}

}  // namespace

bool SubViewer::drawsWithRaster() const {
  if (!showsModel_) return true;
  // Figure effects are the rasteriser's.
  if (style.hasFigureEffects() && !wire.samples.empty()) return true;
  // A wire whose tubes were not built keeps its lines in tube mode.
  if (!style.tubes || wire.samples.empty() || tubesMissing(wire)) return false;
  RasterState& r = *raster_;
  if (r.middleGeneration != curvesGeneration_) {
    r.wireMiddle = middleOf(wire);
    r.middleGeneration = curvesGeneration_;
  }
  // As wide as the tubes show at the wire's middle, in this view as the camera stands now.
  const qglviewer::Vec eye = camera()->position();
  const double dx = eye.x - r.wireMiddle.x;
  const double dy = eye.y - r.wireMiddle.y;
  const double dz = eye.z - r.wireMiddle.z;
  const double distance = std::sqrt(dx * dx + dy * dy + dz * dz);
  return !sweptTubesVisible(tubePixelsAt(kTubeRadius, distance, height() * devicePixelRatioF(), camera()->fieldOfView()));
}

bool SubViewer::fullDetailShown() const {
  const RasterState& r = *raster_;
  const std::shared_ptr<const CurveStore> source = store_;
  return r.haveShown && r.frames.complete() && r.shownSource == source &&
         sameKeys(requestFor(*this, *source, *raster_), r.frames.shownRequest());
}

void SubViewer::record(const FrameRecord& frame) {
  lastFrame_ = frame;
  if (!frameLogOn()) return;
  std::fprintf(stderr, "frame %s %s curves=%llu points=%llu vertices=%llu share=%.4g raster_ms=%.2f frame_ms=%.2f\n",
               viewerName(*this).toUtf8().constData(), frame.kind, static_cast<unsigned long long>(frame.curves),
               static_cast<unsigned long long>(frame.points), static_cast<unsigned long long>(frame.vertices),
               frame.share, frame.rasterMs, frame.frameMs);
  std::fflush(stderr);
}

void SubViewer::drawWithRaster() {
  RasterState& r = *raster_;
  QElapsedTimer clock;
  clock.start();
  const std::shared_ptr<const CurveStore> source = store_;
  const RasterRequest request = requestFor(*this, *source, *raster_);
  const bool same = r.haveShown && source == r.shownSource && sameKeys(request, r.frames.shownRequest());
  FrameRecord frame;
  frame.kind = "shown";
  StoreFrames::Report report;
  bool drew = false;
  bool moving = false;
  if (fullDetail_) {
    if (!same || !r.frames.complete()) {
      report = r.frames.drawWhole(source, request);
      frame.kind = "whole";
      drew = true;
    }
  } else if (!same) {
    report = r.frames.drawMoving(source, request, moveBudgetMs_ / rasterViewersIn(*this));
    frame.kind = "moving";
    drew = true;
    moving = true;
    r.sliceTimer.stop();
    r.settleTimer.start(kSettleMs);
  }
  if (drew) {
    r.shownSource = source;
    r.haveShown = true;
    frame.curves = report.stats.curves;
    frame.points = report.stats.points;
    frame.vertices = report.stats.vertices;
    frame.share = report.fraction;
    frame.rasterMs = report.milliseconds;
  }

  QElapsedTimer fixed;
  fixed.start();
  const ResolveStyle look = resolveStyleFor(*this, request, *source, r.colormap);
  const FigureEffects effects = figureEffectsOf(style);
  if (effects.drawsItsOwn() && r.frames.complete()) {
    // At rest: the figure, drawn again only when what it shows changed.
    if (!r.haveFigure || r.figureSource != source || !sameKeys(request, r.figureRequest) ||
        r.figureEffects != effects || !sameLook(look, r.figureStyle, r.colormap, r.figureColormap)) {
      drawFigure(*source, request, look, effects, r.figure);
      r.haveFigure = true;
      r.figureSource = source;
      r.figureRequest = request;
      r.figureEffects = effects;
      r.figureStyle = look;
      r.figureColormap = r.colormap;
      frame.kind = "figure";
    }
    compositeResolvedFrame(r.figure);
  } else if (effects.any()) {
    // Moving, or no drawing of their own: halos and occlusion over the frame's keys.
    FigureEffects overKeys = effects;
    overKeys.samples = 1;
    overKeys.opacity = 1.0;
    resolveFigureKeys(r.frames.shown(), look, overKeys, figureSceneSize(*source), r.resolved);
    compositeResolvedFrame(r.resolved);
  } else {
    resolveKeys(r.frames.shown(), look, r.resolved);
    compositeResolvedFrame(r.resolved);
  }
  if (drew) r.frames.addFixedCost(static_cast<double>(fixed.nsecsElapsed()) * 1e-6);

  drawOverPicture(*source);
  frame.frameMs = static_cast<double>(clock.nsecsElapsed()) * 1e-6;
  record(frame);
  if (moving) r.sinceMovingDrawn.start();
}

// What is drawn over the rasteriser's picture: the control points of a wire model drawn here
// for its figure effects (against the picture's depths, as the model's own drawing draws
// them), and the picked curve.
void SubViewer::drawOverPicture(const CurveStore& source) {
  // A wire model drawn here for its figure effects keeps its control points, drawn over the
  // picture (and against its depths) as the model's own drawing draws them.
  if (showsModel() && style.controlPoints && style.hasFigureEffects()) {
    setDrawingPixelScale(static_cast<float>(pixelScaleOf(*this)));
    glEnable(GL_BLEND);
    beginSlabClip(slabInView());
    drawWirePasses(wire, false, false, true, -1, -1, wireColor, shownCurves());
    endSlabClip();
    setDrawingPixelScale(1.0f);
  }
  // The picked curve over the picture, as for a wire model.
  const auto picked = static_cast<std::size_t>(selection.curve);
  if (selection.any() && picked < source.curveCount()) {
    WireModel one;
    one.polylines.push_back(source.polyline(picked));
    one.samples.push_back(pickedSamples(picked));
    drawPickHighlight(one.samples.front(), static_cast<float>(pixelScaleOf(*this)));
    glEnable(GL_BLEND);
    one.drawWire(false, false, style.controlPoints, 0, selection.point, wireColor);
  }
}

void SubViewer::movingFrameShown() {
  RasterState& r = *raster_;
  if (!r.sinceMovingDrawn.isValid()) return;
  r.frames.addPresentCost(static_cast<double>(r.sinceMovingDrawn.nsecsElapsed()) * 1e-6);
  r.sinceMovingDrawn.invalidate();
}

void SubViewer::settleNow() {
  RasterState& r = *raster_;
  r.settleTimer.stop();
  if (fullDetail_ || !r.haveShown || !drawsWithRaster() || !isVisible()) return;
  const std::shared_ptr<const CurveStore> source = store_;
  const RasterRequest request = requestFor(*this, *source, *raster_);
  // The camera moved after the last frame: that frame's own settling comes.
  if (source != r.shownSource || !sameKeys(request, r.frames.shownRequest())) {
    update();
    return;
  }
  if (r.frames.complete() || r.frames.refining()) return;
  r.frames.beginRefinement(source, request);
  r.sinceSettled.start();
  r.sinceShown.start();
  r.slices = 0;
  r.sliceTimer.start(0);
}

void SubViewer::refineSlice() {
  RasterState& r = *raster_;
  if (!r.frames.refining()) return;
  // Input moved the camera since: the next frame starts over.
  if (cameraOf(*this) != r.frames.shownRequest().camera || !isVisible()) {
    r.frames.stopRefinement();
    update();
    return;
  }
  QElapsedTimer clock;
  clock.start();
  const StoreFrames::Report report = r.frames.refineSlice(kRefineSliceMs);
  ++r.slices;
  FrameRecord slice;
  slice.kind = "slice";
  slice.curves = report.stats.curves;
  slice.points = report.stats.points;
  slice.vertices = report.stats.vertices;
  slice.share = report.fraction;
  slice.rasterMs = report.milliseconds;
  slice.frameMs = static_cast<double>(clock.nsecsElapsed()) * 1e-6;
  record(slice);
  const bool done = !r.frames.refining();
  if (report.shownChanged && (done || report.passEnded || r.sinceShown.elapsed() >= kShowEveryMs)) {
    update();
    r.sinceShown.restart();
  }
  if (!done) {
    r.sliceTimer.start(0);
  } else if (frameLogOn()) {
    std::fprintf(stderr, "settled %s ms=%lld slices=%zu\n", viewerName(*this).toUtf8().constData(),
                 static_cast<long long>(r.sinceSettled.elapsed()), r.slices);
    std::fflush(stderr);
  }
}

void SubViewer::selectFromRaster(const QPoint& point) {
  RasterState& r = *raster_;
  const std::shared_ptr<const CurveStore> source = store_;
  selection = WireSelection{};
  const qreal ratio = devicePixelRatioF();
  const KeyBuffer& keys = r.frames.shown();
  const KeyHit hit = r.haveShown ? nearestKey(keys, (point.x() + 0.5) * ratio, keys.height() - (point.y() + 0.5) * ratio,
                                              kPickPixels * ratio)
                                 : KeyHit{};
  if (!hit.found) return;
  GLdouble modelViewProjection[16];
  camera()->getModelViewProjectionMatrix(modelViewProjection);
  // Curves share their key's bits 2^24 apart: the candidate whose points come nearest.
  std::size_t curve = raster_key::curveOf(hit.key);
  double best = std::numeric_limits<double>::infinity();
  for (std::size_t c = curve; c < source->curveCount(); c += std::size_t{1} << raster_key::kCurveBits) {
    const Polyline line = source->polyline(c);
    for (const Vec3d& p : line) {
      const ScreenPoint s = projectToScreen(p, modelViewProjection, width(), height());
      const double d = s.visible ? std::hypot(point.x() - s.x, point.y() - s.y) : std::numeric_limits<double>::infinity();
      if (d < best) {
        best = d;
        curve = c;
        selection.point = static_cast<int>(&p - line.data());
      }
    }
  }
  selection.curve = static_cast<int>(curve);
}

std::vector<Vec3d> SubViewer::pickedSamples(std::size_t curve) const {
  if (showsModel_) return curve < wire.samples.size() ? wire.samples[curve] : std::vector<Vec3d>{};
  return curve < store_->curveCount() ? samplesOf(*store_, curve) : std::vector<Vec3d>{};
}

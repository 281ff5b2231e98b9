#include "snapshot_render.h"

#include <QGLViewer/camera.h>
#include <QGLViewer/quaternion.h>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "sub_viewer.h"
#include "view_state.h"

QColor effectiveBackground(const RenderSettings& settings) {
  return settings.backColor.isValid() ? settings.backColor : QColor(255, 255, 255, 255);
}

namespace {

// The largest frame the context draws: its renderbuffer and viewport limits.
int largestFrame(SubViewer& viewer) {
  viewer.makeCurrent();
  GLint renderbuffer = 0;
  GLint viewport[2] = {0, 0};
  if (QOpenGLContext* context = QOpenGLContext::currentContext()) {
    context->functions()->glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbuffer);
    context->functions()->glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
  }
  viewer.doneCurrent();
  return std::max(1, std::min({renderbuffer, viewport[0], viewport[1]}));
}

}  // namespace

int tileMargin(int scale) { return 8 * std::max(1, scale) + 8; }

WireRenderer::WireRenderer() = default;

WireRenderer::~WireRenderer() = default;

bool WireRenderer::makeViewer(QSize size) {
  viewer_ = std::make_unique<SubViewer>();
  size_ = size;
  // Shown for the toolkit (resize events, an OpenGL context of its own) but never on screen.
  viewer_->setAttribute(Qt::WA_DontShowOnScreen);
  // Every curve at full detail in every image: no time budget, no refinement.
  viewer_->setFullDetail(true);
  viewer_->resize(size);
  viewer_->show();
  // The first frame, still without a wire, makes the context and runs init, which sets the
  // default colours and camera; only the last frame draws the wire.
  if (viewer_->grabFramebuffer().isNull()) {
    viewer_.reset();
    return false;
  }
  const qglviewer::Camera& camera = *viewer_->camera();
  const qglviewer::Vec position = camera.position();
  const qglviewer::Vec centre = camera.sceneCenter();
  const qglviewer::Quaternion orientation = camera.orientation();
  start_.position = {position.x, position.y, position.z};
  start_.sceneCenter = {centre.x, centre.y, centre.z};
  start_.sceneRadius = camera.sceneRadius();
  for (int i = 0; i < 4; ++i) start_.orientation[i] = orientation[i];
  largestFrame_ = largestFrame(*viewer_);
  return true;
}

void WireRenderer::restartCamera() {
  // As a new viewer would start: the base class's camera and scene.
  qglviewer::Camera& camera = *viewer_->camera();
  camera.setSceneRadius(start_.sceneRadius);
  camera.setSceneCenter(qglviewer::Vec(start_.sceneCenter.x, start_.sceneCenter.y, start_.sceneCenter.z));
  camera.setPosition(qglviewer::Vec(start_.position.x, start_.position.y, start_.position.z));
  camera.setOrientation(qglviewer::Quaternion(start_.orientation[0], start_.orientation[1], start_.orientation[2],
                                              start_.orientation[3]));
}

namespace {

// The settings' bounds, with the volume's box when slices are drawn; the slices go to the viewer.
WireBounds boundsWithVolume(SubViewer& viewer, const RenderSettings& settings) {
  WireBounds bounds = settings.bounds;
  viewer.volumeSlices.reset();
  if (settings.volume) {
    viewer.volumeSlices = std::make_shared<VolumeSlices>(settings.volume, settings.slices);
    WireBounds box;
    box.empty = false;
    box.min = viewer.volumeSlices->box().min;
    box.max = viewer.volumeSlices->box().max;
    bounds.add(box);
  }
  return bounds;
}

// The camera of a view file, of Fit View, of a new window's framing, then of a standard view.
void placeCamera(SubViewer& viewer, const RenderSettings& settings, const WireBounds& bounds) {
  qglviewer::Camera& camera = *viewer.camera();
  const double aspect = double(settings.size.width()) / settings.size.height();
  const bool frameUnlessInView = settings.frameUnlessInView || settings.volume != nullptr;
  if (settings.hasView) {
    applyViewCamera(settings.view, camera);
  } else if (settings.fit && !bounds.empty) {
    // A single file on the points of its curves, as Fit View frames it; a group on its box.
    if (viewer.setSceneBounds(bounds)) viewer.fitView(aspect);
  } else if (frameUnlessInView && !boxInView(camera, bounds)) {
    // As the window frames a file when it loads: by the viewer's width / height ratio.
    if (setSceneBounds(camera, bounds)) frameScene(camera, aspect);
  }
  if (settings.oriented && setSceneBounds(camera, bounds)) {
    orientToStandardView(camera, settings.orientation);
    fitBoxInView(camera, bounds, aspect);
  }
}

// The picture in tiles. OpenGL clips lines and points at a frame's edge, which moves the pixels
// next to it; so each frame reaches `margin` beyond its tile on every side (more than the widest
// line, point or highlight spreads) and only the tile is kept.
QImage grabInTiles(SubViewer& viewer, QSize picture, int largest, int scale) {
  if (static_cast<qint64>(picture.width()) * picture.height() > std::numeric_limits<int>::max() / 4) return QImage();
  const int margin = tileMargin(scale);
  if (largest <= 2 * margin) return QImage();
  QImage whole(picture, QImage::Format_ARGB32);
  if (whole.isNull()) return whole;
  const QSize frame(std::min(largest, picture.width() + 2 * margin), std::min(largest, picture.height() + 2 * margin));
  const QSize inner = frame - QSize(2 * margin, 2 * margin);
  if (viewer.size() != frame) viewer.resize(frame);
  QPainter painter(&whole);
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  bool ok = true;
  for (int top = 0; ok && top < picture.height(); top += inner.height()) {
    for (int left = 0; ok && left < picture.width(); left += inner.width()) {
      viewer.tile = PictureTile{picture, QPoint(left - margin, top - margin)};
      const QImage tile = viewer.grabFramebuffer();
      ok = tile.size() == frame;
      if (ok) painter.drawImage(QPoint(left, top), tile.convertToFormat(QImage::Format_ARGB32), QRect(QPoint(margin, margin), inner));
    }
  }
  painter.end();
  viewer.tile = PictureTile{};
  return ok ? whole : QImage();
}

}  // namespace

QImage WireRenderer::render(std::shared_ptr<const CurveStore> points, std::optional<WireModel> model,
                            const RenderSettings& settings) {
  if ((viewer_ == nullptr || size_ != settings.size) && !makeViewer(settings.size)) return QImage();
  SubViewer& viewer = *viewer_;
  restartCamera();
  // init's colours.
  viewer.wireColor = settings.wireColor.isValid() ? settings.wireColor : QColor(0, 0, 0, 255);
  viewer.backColor = settings.backColor.isValid() ? settings.backColor : QColor(255, 255, 255, 255);
  viewer.selection = WireSelection{};
  // New curves, a new generation: the viewer's tube buffers and filter are made anew.
  viewer.setCurves(std::move(points), std::move(model));
  viewer.replaceValues(settings.values);
  viewer.tile = PictureTile{};
  placeCamera(viewer, settings, boundsWithVolume(viewer, settings));
  const int scale = std::max(1, settings.scale);
  viewer.style = settings.style;
  viewer.style.pixelScale = scale;
  viewer.sourcePath = settings.sourcePath;
  viewer.curveGroups = settings.groups;
  viewer.setDissection(settings.dissection);
  const QSize picture = settings.size * scale;
  const int largest = settings.tileSize > 0 ? std::min(largestFrame_, settings.tileSize) : largestFrame_;
  if (picture.width() > largest || picture.height() > largest) return grabInTiles(viewer, picture, largest, scale);
  if (viewer.size() != picture) viewer.resize(picture);
  QImage image = viewer.grabFramebuffer();
  if (image.size() != picture) return QImage();
  return image.convertToFormat(QImage::Format_ARGB32);
}

QImage renderWire(WireModel model, const RenderSettings& settings) {
  WireRenderer renderer;
  auto points = std::make_shared<const CurveStore>(CurveStore::fromPolylines(model.polylines));
  return renderer.render(std::move(points), std::move(model), settings);
}

QImage composeGrid(const std::vector<QImage>& viewers, QSize cell, QColor background) {
  const qint64 columns = viewers.size() > 1 ? 2 : 1;
  const qint64 rows = (static_cast<qint64>(viewers.size()) + 1) / 2;
  const qint64 width = columns * cell.width();
  const qint64 height = rows * cell.height();
  // A QImage holds less than 2^31 bytes.
  if (viewers.empty() || width * height > std::numeric_limits<int>::max() / 4) return QImage();
  QImage grid(static_cast<int>(width), static_cast<int>(height), QImage::Format_ARGB32);
  if (grid.isNull()) return grid;
  grid.fill(background);
  QPainter painter(&grid);
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  for (std::size_t i = 0; i < viewers.size(); ++i) {
    const int row = static_cast<int>(i / 2);
    const int column = static_cast<int>(i % 2);
    painter.drawImage(QPoint(column * cell.width(), row * cell.height()), viewers[i]);
  }
  painter.end();
  return grid;
}

#include "snapshot_render.h"

#include <QGLViewer/camera.h>
#include <QGLViewer/quaternion.h>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "sub_viewer.h"

QColor effectiveBackground(const RenderSettings& settings) {
  return settings.backColor.isValid() ? settings.backColor : QColor(255, 255, 255, 255);
}

namespace {

// Puts the whole box in view, keeping the camera's direction. The scene radius follows the
// box, so the clipping planes do too.
void frameCamera(qglviewer::Camera& camera, const WireBounds& bounds) {
  if (setSceneBounds(camera, bounds)) camera.showEntireScene();
}

}  // namespace

WireRenderer::WireRenderer() = default;

WireRenderer::~WireRenderer() = default;

QImage WireRenderer::render(WireModel model, const RenderSettings& settings) {
  if (viewer_ == nullptr || size_ != settings.size) {
    viewer_ = std::make_unique<SubViewer>();
    size_ = settings.size;
    // Shown for the toolkit (resize events, an OpenGL context of its own) but never on screen.
    viewer_->setAttribute(Qt::WA_DontShowOnScreen);
    viewer_->resize(settings.size);
    viewer_->show();
    // The first frame, still without a wire, makes the context and runs init, which sets the
    // default colours and camera; only the last frame draws the wire.
    if (viewer_->grabFramebuffer().isNull()) {
      viewer_.reset();
      return QImage();
    }
    const qglviewer::Camera& camera = *viewer_->camera();
    const qglviewer::Vec position = camera.position();
    const qglviewer::Vec centre = camera.sceneCenter();
    const qglviewer::Quaternion orientation = camera.orientation();
    start_.position = {position.x, position.y, position.z};
    start_.sceneCenter = {centre.x, centre.y, centre.z};
    start_.sceneRadius = camera.sceneRadius();
    for (int i = 0; i < 4; ++i) start_.orientation[i] = orientation[i];
  }
  SubViewer& viewer = *viewer_;
  // As a new viewer would start: init's colours, the base class's camera and scene.
  qglviewer::Camera& camera = *viewer.camera();
  camera.setSceneRadius(start_.sceneRadius);
  camera.setSceneCenter(qglviewer::Vec(start_.sceneCenter.x, start_.sceneCenter.y, start_.sceneCenter.z));
  camera.setPosition(qglviewer::Vec(start_.position.x, start_.position.y, start_.position.z));
  camera.setOrientation(qglviewer::Quaternion(start_.orientation[0], start_.orientation[1], start_.orientation[2],
                                              start_.orientation[3]));
  viewer.wireColor = settings.wireColor.isValid() ? settings.wireColor : QColor(0, 0, 0, 255);
  viewer.backColor = settings.backColor.isValid() ? settings.backColor : QColor(255, 255, 255, 255);
  viewer.selection = WireSelection{};
  // The previous model goes only now: the new one, allocated while it lived, never has its
  // storage, so the tube buffers (which know their model by it) are built anew.
  viewer.setWire(std::move(model));
  if (settings.fit && !settings.bounds.empty) frameCamera(camera, settings.bounds);
  viewer.style = settings.style;
  viewer.sourcePath = settings.sourcePath;
  viewer.setDissection(settings.dissection);
  QImage image = viewer.grabFramebuffer();
  if (image.size() != settings.size) return QImage();
  return image.convertToFormat(QImage::Format_ARGB32);
}

QImage renderWire(WireModel model, const RenderSettings& settings) {
  WireRenderer renderer;
  return renderer.render(std::move(model), settings);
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

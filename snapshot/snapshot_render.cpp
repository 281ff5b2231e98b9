#include "snapshot_render.h"

#include <QGLViewer/camera.h>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "sub_viewer.h"

void WireBounds::add(const WireModel& model) {
  for (const std::vector<Vec3d>& curve : model.samples) {
    for (const Vec3d& p : curve) {
      if (empty) {
        min = max = p;
        empty = false;
        continue;
      }
      min = {std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z)};
      max = {std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z)};
    }
  }
}

QColor effectiveBackground(const RenderSettings& settings) {
  return settings.backColor.isValid() ? settings.backColor : QColor(255, 255, 255, 255);
}

namespace {

// Puts the whole box in view, keeping the camera's direction. The scene radius follows the
// box, so the clipping planes do too.
void frameCamera(qglviewer::Camera& camera, const WireBounds& bounds) {
  qglviewer::Vec low(bounds.min.x, bounds.min.y, bounds.min.z);
  qglviewer::Vec high(bounds.max.x, bounds.max.y, bounds.max.z);
  const double diagonal = (high - low).norm();
  if (!std::isfinite(diagonal)) return;  // coordinates near the double range: keep the default camera
  if (diagonal == 0.0) {
    // A single point: a unit box around it.
    low -= qglviewer::Vec(0.5, 0.5, 0.5);
    high += qglviewer::Vec(0.5, 0.5, 0.5);
  }
  camera.setSceneBoundingBox(low, high);
  camera.showEntireScene();
}

}  // namespace

QImage renderWire(WireModel model, const RenderSettings& settings) {
  SubViewer viewer;
  // Shown for the toolkit (resize events, an OpenGL context of its own) but never on screen.
  viewer.setAttribute(Qt::WA_DontShowOnScreen);
  viewer.resize(settings.size);
  viewer.show();
  // The first frame, still without a wire, makes the context and runs init, which sets the
  // default colours and camera; only the last frame draws the wire.
  if (viewer.grabFramebuffer().isNull()) return QImage();
  viewer.setWire(std::move(model));
  if (settings.wireColor.isValid()) viewer.wireColor = settings.wireColor;
  if (settings.backColor.isValid()) viewer.backColor = settings.backColor;
  if (settings.fit && !settings.bounds.empty) frameCamera(*viewer.camera(), settings.bounds);
  QImage image = viewer.grabFramebuffer();
  if (image.size() != settings.size) return QImage();
  return image.convertToFormat(QImage::Format_ARGB32);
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

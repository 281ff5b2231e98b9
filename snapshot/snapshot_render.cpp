#include "snapshot_render.h"

#include <QGLViewer/camera.h>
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
  viewer.style = settings.style;
  viewer.sourcePath = settings.sourcePath;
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

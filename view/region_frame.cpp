#include "region_frame.h"

#include <QGLViewer/camera.h>
#include <QGLViewer/qglviewer.h>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// A region drawn smaller than this still grabs the mouse this close to its middle.
constexpr double kMinGrabPixels = 6.0;
// Each step of the wheel resizes by this factor.
constexpr double kWheelStepFactor = 1.1;

}  // namespace

RegionFrame::RegionFrame(const qglviewer::Camera* ownCamera) : ownCamera_(ownCamera) {}

void RegionFrame::show(const Region& region) {
  region_ = region;
  const Vec3d m = region.middle();
  if (isManipulated()) return;  // the mouse is moving it; its position is the newer one
  setPosition(qglviewer::Vec(m.x, m.y, m.z));
}

double RegionFrame::grabRadius(const qglviewer::Camera& camera) const {
  const Vec3d m = region_.middle();
  double size = region_.radius;
  if (region_.shape == Region::Shape::box) {
    const double dx = region_.high.x - region_.low.x;
    const double dy = region_.high.y - region_.low.y;
    const double dz = region_.high.z - region_.low.z;
    size = 0.5 * std::sqrt(dx * dx + dy * dy + dz * dz);
  }
  const qglviewer::Vec centre(m.x, m.y, m.z);
  const double ratio = camera.pixelGLRatio(centre);
  const double pixels = ratio > 0.0 ? size / ratio : 0.0;
  return std::max(kMinGrabPixels, std::isfinite(pixels) ? pixels : kMinGrabPixels);
}

void RegionFrame::checkIfGrabsMouse(int x, int y, const qglviewer::Camera* const camera) {
  if (camera != ownCamera_ || camera == nullptr) {
    setGrabsMouse(false);
    return;
  }
  if (isManipulated()) {
    setGrabsMouse(true);  // a drag that began on the region keeps it, wherever the mouse goes
    return;
  }
  const qglviewer::Vec screen = camera->projectedCoordinatesOf(position());
  const double dx = screen.x - x;
  const double dy = screen.y - y;
  const bool inFront = screen.z >= 0.0 && screen.z <= 1.0;
  setGrabsMouse(inFront && std::sqrt(dx * dx + dy * dy) <= grabRadius(*camera));
}

void RegionFrame::wheelEvent(QWheelEvent* const event, qglviewer::Camera* const) {
  const double steps = event->angleDelta().y() / 120.0;
  // The viewer started a frame action for the wheel; it ends with this one step.
  action_ = QGLViewer::NO_MOUSE_ACTION;
  if (steps != 0.0) emit resizeRequested(std::pow(kWheelStepFactor, steps));
}

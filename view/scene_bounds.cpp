/*
 * Collects samples, curve stores and other boxes into one axis-aligned box, gives it to a camera
 * and tests what that camera sees. The add overloads only ever grow a box. setSceneBounds comes
 * before frameScene, which fits whatever scene the camera already holds. The two view tests share
 * one clip-space check.
 */
#include "scene_bounds.h"

#include <QGLViewer/camera.h>

#include <algorithm>
#include <cmath>

void WireBounds::add(const WireModel& model) {
  for (const std::vector<Vec3d>& curve : model.samples) {
    for (const Vec3d& p : curve) {
      // The first point sets both corners, because the corners of an empty box must not take part
      // in min and max.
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

void WireBounds::add(const CurveStore& store) {
  const Box3f& box = store.bounds();
  if (box.empty()) return;
  WireBounds other;
  other.empty = false;
  other.min = {box.min[0], box.min[1], box.min[2]};
  other.max = {box.max[0], box.max[1], box.max[2]};
  add(other);
}

void WireBounds::add(const WireBounds& other) {
  if (other.empty) return;
  if (empty) {
    *this = other;
    return;
  }
  min = {std::min(min.x, other.min.x), std::min(min.y, other.min.y), std::min(min.z, other.min.z)};
  max = {std::max(max.x, other.max.x), std::max(max.y, other.max.y), std::max(max.z, other.max.z)};
}

bool setSceneBounds(qglviewer::Camera& camera, const WireBounds& bounds) {
  if (bounds.empty) return false;
  qglviewer::Vec low(bounds.min.x, bounds.min.y, bounds.min.z);
  qglviewer::Vec high(bounds.max.x, bounds.max.y, bounds.max.z);
  const double diagonal = (high - low).norm();
  if (!std::isfinite(diagonal)) return false;  // coordinates near the double range
  // A single point has no size to fit, so it gets a unit cube around it.
  if (diagonal == 0.0) {
    low -= qglviewer::Vec(0.5, 0.5, 0.5);
    high += qglviewer::Vec(0.5, 0.5, 0.5);
  }
  camera.setSceneBoundingBox(low, high);
  return true;
}

void frameScene(qglviewer::Camera& camera, double aspectRatio) {
  const int width = camera.screenWidth();
  const int height = camera.screenHeight();
  // The fit reads the horizontal field of view from the screen size.
  constexpr int kUnit = 1000;
  // Only the ratio matters to the fit: 1.5 gives 1500 x 1000. The width stays at least 1 for very
  // narrow ratios, and the real size is put back afterwards.
  camera.setScreenWidthAndHeight(std::max(1, static_cast<int>(std::lround(kUnit * aspectRatio))), kUnit);
  camera.showEntireScene();
  camera.setScreenWidthAndHeight(width, height);
}

namespace {

// Clip coordinates of p under the column-major matrix m, inside the view volume.
bool inViewVolume(const GLdouble* m, const Vec3d& p) {
  const double x = m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12];
  const double y = m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13];
  const double z = m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14];
  const double w = m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15];
  // Comparing with w avoids the perspective division, and w > 0 rejects points behind the camera.
  // Points exactly on a clip plane count as inside.
  return w > 0.0 && std::fabs(x) <= w && std::fabs(y) <= w && std::fabs(z) <= w;
}

}  // namespace

bool boxInView(const qglviewer::Camera& camera, const WireBounds& bounds) {
  if (bounds.empty) return false;
  GLdouble m[16];
  camera.getModelViewProjectionMatrix(m);
  // Bits 0, 1 and 2 pick the high side in x, y and z, so corner 5 is max x, min y, max z. The view
  // volume is convex: with all eight corners inside, the whole box is.
  for (int corner = 0; corner < 8; ++corner) {
    const Vec3d p{(corner & 1) ? bounds.max.x : bounds.min.x, (corner & 2) ? bounds.max.y : bounds.min.y,
                  (corner & 4) ? bounds.max.z : bounds.min.z};
    if (!inViewVolume(m, p)) return false;
  }
  return true;
}

// Stops at the first sample inside. Only samples are tested, not the lines between them, and a
// model without samples gives false.
bool anySampleInView(const qglviewer::Camera& camera, const WireModel& model) {
  GLdouble m[16];
  camera.getModelViewProjectionMatrix(m);
  for (const std::vector<Vec3d>& curve : model.samples) {
    for (const Vec3d& p : curve) {
      if (inViewVolume(m, p)) return true;
    }
  }
  return false;
}

#include "scene_bounds.h"

#include <QGLViewer/camera.h>

#include <algorithm>
#include <cmath>
#include <limits>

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

WireBounds shownBounds(const WireModel* model, const CurveStore& store) {
  WireBounds bounds;
  if (model != nullptr) {
    bounds.add(*model);
  } else {
    bounds.add(store);
  }
  return bounds;
}

bool setSceneBounds(qglviewer::Camera& camera, const WireBounds& bounds) {
  if (bounds.empty) return false;
  qglviewer::Vec low(bounds.min.x, bounds.min.y, bounds.min.z);
  qglviewer::Vec high(bounds.max.x, bounds.max.y, bounds.max.z);
  const double diagonal = (high - low).norm();
  if (!std::isfinite(diagonal)) return false;  // coordinates near the double range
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
  camera.setScreenWidthAndHeight(std::max(1, static_cast<int>(std::lround(kUnit * aspectRatio))), kUnit);
  camera.showEntireScene();
  camera.setScreenWidthAndHeight(width, height);
}

bool fitBoxInView(qglviewer::Camera& camera, const WireBounds& bounds, double aspectRatio) {
  const double halfHeight = std::tan(0.5 * camera.fieldOfView());
  const bool usable = !bounds.empty && camera.type() == qglviewer::Camera::PERSPECTIVE && aspectRatio > 0.0 &&
                      std::isfinite(aspectRatio) && halfHeight > 0.0 && std::isfinite(halfHeight);
  if (!usable) {
    frameScene(camera, aspectRatio > 0.0 && std::isfinite(aspectRatio) ? aspectRatio : 1.0);
    return true;
  }
  WireBounds box = bounds;
  if (box.min.x == box.max.x && box.min.y == box.max.y && box.min.z == box.max.z) {
    // A single point, as the scene makes it: a unit box around it.
    box.min = {box.min.x - 0.5, box.min.y - 0.5, box.min.z - 0.5};
    box.max = {box.max.x + 0.5, box.max.y + 0.5, box.max.z + 0.5};
  }
  const qglviewer::Vec right = camera.rightVector();
  const qglviewer::Vec up = camera.upVector();
  const qglviewer::Vec view = camera.viewDirection();
  // A point (a, b) of the plane of one screen axis and the view lies inside the wedge of half
  // slope k from the camera at (pa, pb) when |a - pa| <= k (b - pb): pa - k pb >= a - k b and
  // pa + k pb <= a + k b for every corner. The nearest such camera stands at the apex of the
  // tightest wedge, pb = (B - A) / 2k with pa = (A + B) / 2.
  const double slope[2] = {kFitShare * halfHeight * aspectRatio, kFitShare * halfHeight};
  const qglviewer::Vec axis[2] = {right, up};
  double across[2] = {0.0, 0.0};
  double along = std::numeric_limits<double>::infinity();
  double nearest = std::numeric_limits<double>::infinity();
  for (int k = 0; k < 2; ++k) {
    double lowest = -std::numeric_limits<double>::infinity();  // A
    double highest = std::numeric_limits<double>::infinity();  // B
    for (int corner = 0; corner < 8; ++corner) {
      const qglviewer::Vec p((corner & 1) ? box.max.x : box.min.x, (corner & 2) ? box.max.y : box.min.y,
                             (corner & 4) ? box.max.z : box.min.z);
      const double a = p * axis[k];
      const double b = p * view;
      lowest = std::max(lowest, a - slope[k] * b);
      highest = std::min(highest, a + slope[k] * b);
    }
    across[k] = 0.5 * (lowest + highest);
    along = std::min(along, (highest - lowest) / (2.0 * slope[k]));
    for (int corner = 0; corner < 8 && k == 0; ++corner) {
      const qglviewer::Vec p((corner & 1) ? box.max.x : box.min.x, (corner & 2) ? box.max.y : box.min.y,
                             (corner & 4) ? box.max.z : box.min.z);
      nearest = std::min(nearest, p * view);
    }
  }
  // A box seen edge on puts the apex on its nearest corner: stay clear of the near plane.
  along = std::min(along, nearest - 0.1 * camera.sceneRadius());
  const qglviewer::Vec position = across[0] * right + across[1] * up + along * view;
  if (!std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(position.z)) return false;
  camera.setPosition(position);
  return true;
}

namespace {

// Clip coordinates of p under the column-major matrix m, inside the view volume.
bool inViewVolume(const GLdouble* m, const Vec3d& p) {
  const double x = m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12];
  const double y = m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13];
  const double z = m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14];
  const double w = m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15];
  return w > 0.0 && std::fabs(x) <= w && std::fabs(y) <= w && std::fabs(z) <= w;
}

}  // namespace

bool boxInView(const qglviewer::Camera& camera, const WireBounds& bounds) {
  if (bounds.empty) return false;
  GLdouble m[16];
  camera.getModelViewProjectionMatrix(m);
  for (int corner = 0; corner < 8; ++corner) {
    const Vec3d p{(corner & 1) ? bounds.max.x : bounds.min.x, (corner & 2) ? bounds.max.y : bounds.min.y,
                  (corner & 4) ? bounds.max.z : bounds.min.z};
    if (!inViewVolume(m, p)) return false;
  }
  return true;
}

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

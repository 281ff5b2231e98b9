#include "scene_bounds.h"

#include <QGLViewer/camera.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "thread_runner.h"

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

// What framing needs of a set of points under the camera's axes: for the right and the up
// axis k, A = max(a - s b) and B = min(a + s b) over its points (a along the axis, b along the
// view, s the half slope the set may fill), and the nearest b.
struct FitExtremes {
  double lowest[2] = {-std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
  double highest[2] = {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
  double nearest = std::numeric_limits<double>::infinity();
  bool empty = true;
};

struct FitAxes {
  qglviewer::Vec right, up, view;
  double slope[2] = {0.0, 0.0};

  void add(FitExtremes& e, const qglviewer::Vec& p) const {
    const double b = p * view;
    const double a[2] = {p * right, p * up};
    for (int k = 0; k < 2; ++k) {
      e.lowest[k] = std::max(e.lowest[k], a[k] - slope[k] * b);
      e.highest[k] = std::min(e.highest[k], a[k] + slope[k] * b);
    }
    e.nearest = std::min(e.nearest, b);
    e.empty = false;
  }
};

// The camera's axes, or false when it cannot be framed this way.
bool fitAxes(const qglviewer::Camera& camera, double aspectRatio, FitAxes& axes) {
  const double halfHeight = std::tan(0.5 * camera.fieldOfView());
  if (camera.type() != qglviewer::Camera::PERSPECTIVE || !(aspectRatio > 0.0) || !std::isfinite(aspectRatio) ||
      !(halfHeight > 0.0) || !std::isfinite(halfHeight)) {
    return false;
  }
  axes.right = camera.rightVector();
  axes.up = camera.upVector();
  axes.view = camera.viewDirection();
  axes.slope[0] = kFitShare * halfHeight * aspectRatio;
  axes.slope[1] = kFitShare * halfHeight;
  return true;
}

// A point (a, b) of the plane of one screen axis and the view lies inside the wedge of half
// slope s from the camera at (pa, pb) when |a - pa| <= s (b - pb): pa - s pb >= a - s b and
// pa + s pb <= a + s b for every point. The camera keeps looking through the scene's centre
// (the point it turns around), pa its coordinate, and stands as near as that allows:
// pb = min((pa - A) / s, (B - pa) / s) over both axes.
bool placeCamera(qglviewer::Camera& camera, const FitAxes& axes, const FitExtremes& e) {
  if (e.empty) return false;
  const qglviewer::Vec centre = camera.sceneCenter();
  double along = std::numeric_limits<double>::infinity();
  double across[2] = {centre * axes.right, centre * axes.up};
  for (int k = 0; k < 2; ++k) {
    along = std::min({along, (across[k] - e.lowest[k]) / axes.slope[k], (e.highest[k] - across[k]) / axes.slope[k]});
  }
  // A set seen edge on puts the apex on its nearest point: stay clear of the near plane.
  along = std::min(along, e.nearest - 0.1 * camera.sceneRadius());
  const qglviewer::Vec position = across[0] * axes.right + across[1] * axes.up + along * axes.view;
  if (!std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(position.z)) return false;
  camera.setPosition(position);
  return true;
}

}  // namespace

bool fitBoxInView(qglviewer::Camera& camera, const WireBounds& bounds, double aspectRatio) {
  FitAxes axes;
  if (bounds.empty || !fitAxes(camera, aspectRatio, axes)) {
    frameScene(camera, aspectRatio > 0.0 && std::isfinite(aspectRatio) ? aspectRatio : 1.0);
    return true;
  }
  WireBounds box = bounds;
  if (box.min.x == box.max.x && box.min.y == box.max.y && box.min.z == box.max.z) {
    // A single point, as the scene makes it: a unit box around it.
    box.min = {box.min.x - 0.5, box.min.y - 0.5, box.min.z - 0.5};
    box.max = {box.max.x + 0.5, box.max.y + 0.5, box.max.z + 0.5};
  }
  FitExtremes e;
  for (int corner = 0; corner < 8; ++corner) {
    axes.add(e, qglviewer::Vec((corner & 1) ? box.max.x : box.min.x, (corner & 2) ? box.max.y : box.min.y,
                               (corner & 4) ? box.max.z : box.min.z));
  }
  return placeCamera(camera, axes, e);
}

bool fitPointsInView(qglviewer::Camera& camera, const CurveStore& store, double aspectRatio) {
  WireBounds box;
  box.add(store);
  FitAxes axes;
  if (box.empty || !fitAxes(camera, aspectRatio, axes)) return fitBoxInView(camera, box, aspectRatio);
  const Box3f& whole = store.bounds();
  if (whole.min[0] == whole.max[0] && whole.min[1] == whole.max[1] && whole.min[2] == whole.max[2])
    return fitBoxInView(camera, box, aspectRatio);
  // Each chunk's extremes on its own, then together: the same whatever the thread count.
  const std::size_t chunks = (store.curveCount() + CurveStore::kCurvesPerChunk - 1) / CurveStore::kCurvesPerChunk;
  std::vector<FitExtremes> parts(chunks);
  runParts(chunks, [&](std::size_t chunk) {
    const std::size_t begin = chunk * CurveStore::kCurvesPerChunk;
    const std::size_t end = std::min(store.curveCount(), begin + CurveStore::kCurvesPerChunk);
    store.withPoints([&](auto triplets) {
      for (std::size_t c = begin; c < end; ++c) {
        if (!store.curveAvailable(c)) continue;
        const auto at = triplets + static_cast<std::ptrdiff_t>(3 * store.firstTriplet(c));
        for (std::uint32_t i = 0; i < store.pointCount(c); ++i) {
          const qglviewer::Vec p{static_cast<double>(at[3 * i]), static_cast<double>(at[3 * i + 1]), static_cast<double>(at[3 * i + 2])};
          if (std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) axes.add(parts[chunk], p);
        }
      }
    });
  });
  FitExtremes e;
  for (const FitExtremes& part : parts) {
    if (part.empty) continue;
    for (int k = 0; k < 2; ++k) {
      e.lowest[k] = std::max(e.lowest[k], part.lowest[k]);
      e.highest[k] = std::min(e.highest[k], part.highest[k]);
    }
    e.nearest = std::min(e.nearest, part.nearest);
    e.empty = false;
  }
  return e.empty ? fitBoxInView(camera, box, aspectRatio) : placeCamera(camera, axes, e);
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

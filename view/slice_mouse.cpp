/*
 * Finds the slice plane that a pointer ray meets first and turns pixel drags into a plane's shift
 * or a new intensity window. The functions share no state: each result follows from the arguments
 * alone.
 */
#include "slice_mouse.h"

#include <algorithm>
#include <cmath>

namespace {

double component(const Vec3d& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

}  // namespace

int planeUnderRay(const VoxelVolume& volume, const std::vector<PlaneAt>& planes, const Vec3d& origin,
                  const Vec3d& direction, Vec3d& point) {
  int nearest = -1;
  double nearestT = HUGE_VAL;
  for (std::size_t p = 0; p < planes.size(); ++p) {
    if (!planes[p].shown) continue;
    const int axis = static_cast<int>(planes[p].plane);
    const double d = component(direction, axis);
    if (d == 0) continue;
    const double t = (planes[p].position - component(origin, axis)) / d;
    // The negated test also drops a t that is not a number; on a tie the plane earlier in the list
    // wins.
    if (!(t > 0) || t >= nearestT) continue;
    const Vec3d at{origin.x + t * direction.x, origin.y + t * direction.y, origin.z + t * direction.z};
    // Where the volume gives no number the plane counts as not met, so one farther along the ray
    // can still be picked.
    if (std::isnan(sampleVolume(volume, volume.worldToVoxel(at), SliceInterpolation::nearest))) continue;
    nearest = static_cast<int>(p);
    nearestT = t;
    point = at;
  }
  return nearest;
}

double planeDragMillimetres(double dx, double dy, double axisPixelsX, double axisPixelsY, double mmPerPixel) {
  const double squared = axisPixelsX * axisPixelsX + axisPixelsY * axisPixelsY;
  if (squared < kEndOnPixels * kEndOnPixels) return -dy * mmPerPixel;
  // Projection on the axis over its squared length: axis (4, 0) and drag (8, 3) give 32 / 16 = 2
  // mm.
  return (dx * axisPixelsX + dy * axisPixelsY) / squared;
}

void draggedWindow(double low, double high, double dx, double dy, int width, int height, double& newLow,
                   double& newHigh) {
  const double span = high - low;
  const double level = 0.5 * (low + high) + span * dx / std::max(width, 1);
  const double newSpan = span * std::exp2(-4.0 * dy / std::max(height, 1));
  newLow = level - 0.5 * newSpan;
  newHigh = level + 0.5 * newSpan;
}

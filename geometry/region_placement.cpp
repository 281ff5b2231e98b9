/*
 * Finds a free centre for a new region by reducing it and each valid existing region to bounding
 * balls, then trying places in a fixed order until one ball overlaps none.
 */
#include "region_placement.h"

#include <algorithm>
#include <cmath>

namespace {

struct Ball {
  Vec3d centre;
  double radius;
};

Ball boundingBall(const Region& r) {
  if (r.shape == Region::Shape::sphere) return {r.centre, r.radius};
  const Vec3d middle{0.5 * (r.low.x + r.high.x), 0.5 * (r.low.y + r.high.y), 0.5 * (r.low.z + r.high.z)};
  const double dx = r.high.x - middle.x;
  const double dy = r.high.y - middle.y;
  const double dz = r.high.z - middle.z;
  return {middle, std::sqrt(dx * dx + dy * dy + dz * dz)};
}

bool overlapsAny(const Ball& ball, const std::vector<Region>& existing) {
  for (const Region& r : existing) {
    if (!r.valid()) continue;
    const Ball other = boundingBall(r);
    const double dx = ball.centre.x - other.centre.x;
    const double dy = ball.centre.y - other.centre.y;
    const double dz = ball.centre.z - other.centre.z;
    const double reach = ball.radius + other.radius;
    // Squared distances spare a root; the strict comparison lets balls that just touch count as
    // free.
    if (dx * dx + dy * dy + dz * dz < reach * reach) return true;
  }
  return false;
}

}  // namespace

Vec3d placeNewRegion(Region::Shape shape, const Vec3d& focus, double size, const Vec3d& across,
                     const std::vector<Region>& existing) {
  // Must agree with boundingBall: a cube of half side 1 has a half diagonal of about 1.732.
  const double radius = shape == Region::Shape::sphere ? size : size * std::sqrt(3.0);
  double largest = 0.0;
  for (const Region& r : existing)
    if (r.valid()) largest = std::max(largest, boundingBall(r).radius);
  // Exceeds the reach to any existing ball: radii 2 and 3 give 5.5 against 5.
  const double step = 1.1 * (radius + largest);
  // k = 15 gives 8 steps and k = 16 gives -8, so at most 17 places are tried.
  for (int k = 0; k <= 16; ++k) {
    // 0, 1, -1, 2, -2, …
    const int steps = k == 0 ? 0 : ((k + 1) / 2) * (k % 2 == 1 ? 1 : -1);
    const Vec3d at{focus.x + steps * step * across.x, focus.y + steps * step * across.y,
                   focus.z + steps * step * across.z};
    if (!overlapsAny({at, radius}, existing)) return at;
  }
  return focus;
}

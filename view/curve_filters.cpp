/*
 * Tests segments and boxes against clip planes by the sign of the plane equation; with no planes,
 * every segment and every non-empty box passes.
 */
#include "curve_filters.h"

#include <algorithm>
#include <cmath>

bool clipToPlanes(const Vec3d& a, const Vec3d& b, const ClipPlane* planes, std::size_t count, double& t0, double& t1) {
  t0 = 0.0;
  t1 = 1.0;
  for (std::size_t i = 0; i < count; ++i) {
    const ClipPlane& p = planes[i];
    const double da = p.a * a.x + p.b * a.y + p.c * a.z + p.d;
    const double db = p.a * b.x + p.b * b.y + p.c * b.z + p.d;
    if (std::isnan(da) || std::isnan(db)) return false;
    if (da >= 0.0 && db >= 0.0) continue;
    if (da < 0.0 && db < 0.0) return false;
    // With da = 3 and db = -1 the crossing is at t = 0.75 and the end is cut there; the signs
    // differ, so the divisor is never zero.
    const double t = da / (da - db);
    if (da < 0.0) {
      t0 = std::max(t0, t);
    } else {
      t1 = std::min(t1, t);
    }
    if (t0 > t1) return false;
  }
  return true;
}

bool boxOutsidePlanes(const Box3f& box, const ClipPlane* planes, std::size_t count) {
  if (box.empty()) return true;
  for (std::size_t i = 0; i < count; ++i) {
    const ClipPlane& p = planes[i];
    // The box corner farthest into the kept side.
    const double x = p.a >= 0.0 ? box.max[0] : box.min[0];
    const double y = p.b >= 0.0 ? box.max[1] : box.min[1];
    const double z = p.c >= 0.0 ? box.max[2] : box.min[2];
    if (p.a * x + p.b * y + p.c * z + p.d < 0.0) return true;
  }
  // False does not prove that something is visible: a box can miss the region common to all planes
  // without lying wholly outside any single one.
  return false;
}

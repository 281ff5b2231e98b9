#include "curve_filters.h"

#include <algorithm>
#include <cmath>

bool clipToPlanes(const Vec3d& a, const Vec3d& b, const ClipPlane* planes, std::size_t count, double& t0, double& t1) {
  t0 = 0.0;
  t1 = 1.0;
  for (std::size_t i = 0; i < count; ++i) {
    const Vec3d& n = planes[i].normal;
    const double da = n.x * a.x + n.y * a.y + n.z * a.z - planes[i].offset;
    const double db = n.x * b.x + n.y * b.y + n.z * b.z - planes[i].offset;
    if (std::isnan(da) || std::isnan(db)) return false;
    if (da <= 0.0 && db <= 0.0) continue;
    if (da > 0.0 && db > 0.0) return false;
    const double t = da / (da - db);
    if (da > 0.0) {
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
    const Vec3d& n = planes[i].normal;
    // The box corner nearest to the kept side.
    const double x = n.x >= 0.0 ? box.min[0] : box.max[0];
    const double y = n.y >= 0.0 ? box.min[1] : box.max[1];
    const double z = n.z >= 0.0 ? box.min[2] : box.max[2];
    if (n.x * x + n.y * y + n.z * z - planes[i].offset > 0.0) return true;
  }
  return false;
}

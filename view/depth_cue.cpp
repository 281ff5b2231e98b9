#include "depth_cue.h"

#include <algorithm>
#include <cmath>

namespace {

// Widens the range to the eye distance of (x, y, z); points that are no finite distance away
// are skipped.
void addPoint(DepthRange& range, const double m[16], double x, double y, double z) {
  const double depth = -(m[2] * x + m[6] * y + m[10] * z + m[14]);
  if (!std::isfinite(depth)) return;
  if (range.empty) {
    range.nearest = range.farthest = depth;
    range.empty = false;
  } else {
    range.nearest = std::min(range.nearest, depth);
    range.farthest = std::max(range.farthest, depth);
  }
}

}  // namespace

DepthRange eyeDepthRange(const std::vector<std::vector<Vec3d>>& samples, const double m[16]) {
  DepthRange range;
  for (const std::vector<Vec3d>& curve : samples) {
    for (const Vec3d& p : curve) addPoint(range, m, p.x, p.y, p.z);
  }
  return range;
}

DepthRange eyeDepthRangeOfBoxes(const std::vector<Box3f>& boxes, const double m[16]) {
  DepthRange range;
  for (const Box3f& box : boxes) {
    if (box.empty()) continue;
    for (int corner = 0; corner < 8; ++corner) {
      addPoint(range, m, (corner & 1) != 0 ? box.max[0] : box.min[0], (corner & 2) != 0 ? box.max[1] : box.min[1],
               (corner & 4) != 0 ? box.max[2] : box.min[2]);
    }
  }
  return range;
}

FogSpan fogSpanFor(const DepthRange& range) {
  if (range.empty) return FogSpan{};
  const double span = range.farthest - range.nearest;
  // Fog factor (end - d) / (end - start): 1 at the nearest sample, 1/2 at the farthest.
  if (!(span > 0.0) || !std::isfinite(span)) return FogSpan{range.nearest, range.nearest + 1.0};
  return FogSpan{range.nearest, range.nearest + 2.0 * span};
}

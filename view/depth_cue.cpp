#include "depth_cue.h"

#include <algorithm>
#include <cmath>

DepthRange eyeDepthRange(const std::vector<std::vector<Vec3d>>& samples, const double m[16]) {
  DepthRange range;
  for (const std::vector<Vec3d>& curve : samples) {
    for (const Vec3d& p : curve) {
      const double depth = -(m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]);
      if (!std::isfinite(depth)) continue;
      if (range.empty) {
        range.nearest = range.farthest = depth;
        range.empty = false;
      } else {
        range.nearest = std::min(range.nearest, depth);
        range.farthest = std::max(range.farthest, depth);
      }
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

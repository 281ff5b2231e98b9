/*
 * Searches the square of pixels around a point for the nearest drawn one, within a radius.
 */
#include "key_pick.h"

#include <algorithm>
#include <cmath>

KeyHit nearestKey(const KeyBuffer& keys, double x, double y, double radius) {
  KeyHit best;
  if (!(radius >= 0.0) || !std::isfinite(x) || !std::isfinite(y)) return best;
  // Pixel i has its centre at i + 0.5, hence the shift. For x = 10.2 and radius 2 the columns are
  // 7 to 12, before clamping to the buffer; the distance test below drops those outside the
  // circle.
  const int x0 = std::max(0, static_cast<int>(std::floor(x - radius - 0.5)));
  const int x1 = std::min(keys.width() - 1, static_cast<int>(std::ceil(x + radius - 0.5)));
  const int y0 = std::max(0, static_cast<int>(std::floor(y - radius - 0.5)));
  const int y1 = std::min(keys.height() - 1, static_cast<int>(std::ceil(y + radius - 0.5)));
  for (int j = y0; j <= y1; ++j) {
    for (int i = x0; i <= x1; ++i) {
      const std::uint64_t key = keys.at(i, j);
      if (key == raster_key::kEmpty) continue;
      const double d = std::hypot(i + 0.5 - x, j + 0.5 - y);
      if (d > radius) continue;
      if (!best.found || d < best.distance || (d == best.distance && key < best.key)) {
        best = KeyHit{true, i, j, key, d};
      }
    }
  }
  return best;
}

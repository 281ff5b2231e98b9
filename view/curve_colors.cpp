#include "curve_colors.h"

#include <array>
#include <cmath>

namespace {

// Picked so that no two shown colours come closer than a quarter of full scale in any
// channel distance, on white (c * (c + 1)) and on black (c * c), and none is near either
// background: red, blue, green, orange, magenta, teal, violet, brown.
constexpr std::array<Vec3d, 8> kPalette{{
    {1.0, 0.0, 0.0},
    {0.0, 0.4, 1.0},
    {0.0, 0.6, 0.0},
    {1.0, 0.5, 0.0},
    {0.9, 0.0, 0.9},
    {0.0, 0.7, 0.7},
    {0.5, 0.1, 0.9},
    {0.6, 0.3, 0.1},
}};

}  // namespace

Vec3d curvePaletteColor(std::size_t curve) { return kPalette[curve % kPalette.size()]; }

Vec3d directionColor(const std::vector<Vec3d>& samples, std::size_t k) {
  const std::size_t n = samples.size();
  if (n < 2 || k >= n) return {};
  const Vec3d& a = samples[k == 0 ? 0 : k - 1];
  const Vec3d& b = samples[k + 1 == n ? k : k + 1];
  const double dx = b.x - a.x;
  const double dy = b.y - a.y;
  const double dz = b.z - a.z;
  const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
  if (!(length > 0.0) || !std::isfinite(length)) return {};
  return {std::fabs(dx) / length, std::fabs(dy) / length, std::fabs(dz) / length};
}

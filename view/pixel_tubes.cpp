#include "pixel_tubes.h"

#include <cmath>

double framedTubePixels(double tubeRadius, double sceneRadius, double viewHeight, double fieldOfView) {
  if (!(sceneRadius > 0.0) || !std::isfinite(sceneRadius)) return 0.0;
  const double half = 0.5 * fieldOfView;
  const double distance = sceneRadius / std::sin(half);
  return 2.0 * tubeRadius * (0.5 * viewHeight) / std::tan(half) / distance;
}

bool sweptTubesVisible(double tubeRadius, double wireRadius, double viewHeight, double fieldOfView) {
  // A wire without size is framed as a unit box around its point.
  const double radius = wireRadius > 0.0 ? wireRadius : std::sqrt(0.75);
  return framedTubePixels(tubeRadius, radius, viewHeight, fieldOfView) >= 0.5;
}

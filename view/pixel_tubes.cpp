/*
 * Projects a tube's diameter to pixels; infinite or NaN distances also give 0.
 */
#include "pixel_tubes.h"

#include <cmath>

double tubePixelsAt(double tubeRadius, double distance, double viewHeight, double fieldOfView) {
  if (!(distance > 0.0) || !std::isfinite(distance)) return 0.0;
  return 2.0 * tubeRadius * (0.5 * viewHeight) / std::tan(0.5 * fieldOfView) / distance;
}

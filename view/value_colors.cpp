#include "value_colors.h"

#include <cmath>

double valueFraction(double value, double low, double high) {
  if (std::isnan(value)) return 0.0;
  if (!(high > low)) return value > low ? 1.0 : 0.0;
  const double t = (value - low) / (high - low);
  if (!(t > 0.0)) return 0.0;
  return t < 1.0 ? t : 1.0;
}

std::size_t colormapEntry(double fraction, std::size_t entries) {
  if (!(fraction > 0.0)) return 0;
  const double scaled = fraction * static_cast<double>(entries);
  return scaled >= static_cast<double>(entries) ? entries - 1 : static_cast<std::size_t>(scaled);
}

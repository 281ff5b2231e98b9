/*
 * Turns values into colours in two steps: a range is fixed, by automaticRange or by the caller,
 * and a value's place in it becomes one of 256 table entries. scaleIndex gives that entry for a
 * value, while colormapColor starts from a fraction already in 0..1; both round to the nearest
 * entry. Comparisons are often written negated so that NaN falls into the guarded branch.
 */
#include "color_scale.h"

#include <algorithm>
#include <cmath>

#include "colormap_tables.h"

bool colormapFromName(const std::string& name, Colormap& map) {
  if (name == "viridis") {
    map = Colormap::viridis;
  } else if (name == "diverging") {
    map = Colormap::diverging;
  } else if (name == "grey") {
    map = Colormap::grey;
  } else {
    return false;
  }
  return true;
}

const char* colormapName(Colormap map) {
  switch (map) {
    case Colormap::viridis: return "viridis";
    case Colormap::diverging: return "diverging";
    case Colormap::grey: return "grey";
  }
  return "viridis";
}

std::array<std::uint8_t, 3> colormapEntry(Colormap map, int i) {
  i = std::clamp(i, 0, 255);
  switch (map) {
    case Colormap::viridis: return kViridis[static_cast<std::size_t>(i)];
    case Colormap::diverging: return kCoolWarm[static_cast<std::size_t>(i)];
    case Colormap::grey: break;
  }
  // Grey needs no table: the index itself is the level of all three channels.
  const auto v = static_cast<std::uint8_t>(i);
  return {v, v, v};
}

Vec3d colormapColor(Colormap map, double t) {
  if (!(t > 0.0)) t = 0.0;
  if (t > 1.0) t = 1.0;
  const std::array<std::uint8_t, 3> c = colormapEntry(map, static_cast<int>(std::lround(t * 255.0)));
  return {c[0] / 255.0, c[1] / 255.0, c[2] / 255.0};
}

int scaleIndex(double v, double low, double high) {
  if (!std::isfinite(v)) return -1;
  // Also taken when a bound is NaN or the range is reversed, which keeps the division below away
  // from zero.
  if (!(high > low)) return 128;
  const double t = (v - low) / (high - low);
  if (!(t > 0.0)) return 0;
  if (t >= 1.0) return 255;
  return static_cast<int>(std::lround(t * 255.0));
}

double percentile(std::vector<float>& values, double p) {
  const auto end = std::remove_if(values.begin(), values.end(), [](float v) { return !std::isfinite(v); });
  values.erase(end, values.end());
  if (values.empty()) return std::nan("");
  p = std::clamp(p, 0.0, 100.0);
  // For five values and p = 98 the rank is 3.92: the result lies 0.92 of the way from sorted value
  // 3 to value 4.
  const double rank = p / 100.0 * static_cast<double>(values.size() - 1);
  const auto below = static_cast<std::size_t>(std::floor(rank));
  const std::size_t above = std::min(values.size() - 1, below + 1);
  // A partial sort is enough: position `below` gets its sorted value and nothing after it is
  // smaller, which the minimum search below relies on.
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(below), values.end());
  const double a = values[below];
  if (above == below) return a;
  // The next rank is the smallest of the values above `below`.
  const double b = *std::min_element(values.begin() + static_cast<std::ptrdiff_t>(above), values.end());
  return a + (b - a) * (rank - static_cast<double>(below));
}

// Takes its own copy because percentile erases and reorders; the second call works on what the
// first one left, which holds the same finite values.
void automaticRange(std::vector<float> values, double& low, double& high) {
  low = percentile(values, 2.0);
  high = percentile(values, 98.0);
  if (std::isnan(low) || std::isnan(high)) {
    low = 0.0;
    high = 1.0;
  } else if (!(high > low)) {
    const double v = low;
    low = v - 0.5;
    high = v + 0.5;
  }
}

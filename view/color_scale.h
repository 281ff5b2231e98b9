#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "vec3.h"

// The colour scale of the Color by Value mode: a colormap over a range of values. Pure
// arithmetic, without GL or Qt.

// viridis: the perceptual sequential map of matplotlib (van der Walt and Smith), dark
// violet to yellow, its 256 published entries. diverging: Moreland's cool-warm map (blue,
// light grey at the middle, red), 256 entries as matplotlib samples it. grey: black at the
// low end to white at the high end.
enum class Colormap { viridis, diverging, grey };

// "viridis", "diverging", "grey"; false for any other name.
bool colormapFromName(const std::string& name, Colormap& map);
const char* colormapName(Colormap map);

// The colour of t in [0, 1] (clamped; NaN counts as 0): entry round(t * 255) of the map.
Vec3d colormapColor(Colormap map, double t);
// Entry i (0..255) as 8-bit red, green, blue.
std::array<std::uint8_t, 3> colormapEntry(Colormap map, int i);

// The colour of values without one (not finite): a mid grey, apart from every map's ends.
constexpr std::array<std::uint8_t, 3> kNoValueColor{128, 128, 128};

// What the scale shows: the value (by its key), the map, the range and the bar.
struct ColorScale {
  std::string value;  // "arc-length", "curvature", "scalar:NAME", "distance:PATH"
  Colormap map = Colormap::viridis;
  bool automatic = true;  // the range from the 2nd and 98th percentiles of the values shown
  double low = 0.0;       // typed range, or the automatic one once it is worked out
  double high = 1.0;
  bool colorBar = false;

  bool operator==(const ColorScale& o) const {
    return value == o.value && map == o.map && automatic == o.automatic && low == o.low && high == o.high &&
           colorBar == o.colorBar;
  }
  bool operator!=(const ColorScale& o) const { return !(*this == o); }
};

// The entry index (0..255) of value v on [low, high]: the nearest of 256 even steps, the ends
// for values beyond them; -1 for a value that is not finite. A range of no width puts every
// value at the middle.
int scaleIndex(double v, double low, double high);

// The p-th percentile (0..100) of the finite values, linear between the two nearest ranks
// (numpy's default): rank p / 100 * (N - 1) of the sorted values. NaN when there is none.
// Several sets are joined by appending them first. Exact, on every core for large sets, the
// values left as they are (value_ranks.h).
double percentile(const std::vector<float>& values, double p);

// The automatic range of these values: the 2nd and the 98th percentile. A range of no width
// (all values equal) is widened to [v - 0.5, v + 0.5]; no finite value gives [0, 1].
void automaticRange(const std::vector<float>& values, double& low, double& high);

/*
 * Turns values into colormap entries and works out the range that a set of values spans.
 * scaleIndex leads from a value to an entry index, while colormapColor starts from a position
 * already scaled to 0..1; both round to the nearest of 256 entries. percentile and automaticRange
 * share one helper, which fetches the ranks it needs in a single request.
 */
#include "color_scale.h"

#include <algorithm>
#include <cmath>

#include "colormap_tables.h"
#include "value_ranks.h"

bool colormapFromName(const std::string& name, Colormap& map) {
  if (name == "viridis") {
    map = Colormap::viridis;
  } else if (name == "diverging") {
    map = Colormap::diverging;
  } else if (name == "grey") {
    map = Colormap::grey;
  } else {
    // `map` keeps its former value here.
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
  // Keeps the table access in bounds. The -1 of scaleIndex would become entry 0, so callers must
  // sort it out beforehand.
  i = std::clamp(i, 0, 255);
  switch (map) {
    case Colormap::viridis: return kViridis[static_cast<std::size_t>(i)];
    case Colormap::diverging: return kCoolWarm[static_cast<std::size_t>(i)];
    case Colormap::grey: break;
  }
  const auto v = static_cast<std::uint8_t>(i);
  return {v, v, v};
}

Vec3d colormapColor(Colormap map, double t) {
  // Written as a negation so that NaN, which fails every comparison, lands here too and never
  // reaches lround.
  if (!(t > 0.0)) t = 0.0;
  if (t > 1.0) t = 1.0;
  const std::array<std::uint8_t, 3> c = colormapEntry(map, static_cast<int>(std::lround(t * 255.0)));
  return {c[0] / 255.0, c[1] / 255.0, c[2] / 255.0};
}

int scaleIndex(double v, double low, double high) {
  if (!std::isfinite(v)) return -1;
  // Also catches a reversed range and a NaN end, before the division.
  if (!(high > low)) return 128;
  const double t = (v - low) / (high - low);
  if (!(t > 0.0)) return 0;
  if (t >= 1.0) return 255;
  // On 2 to 4, the value 2.5 gives t = 0.25, then 63.75, so entry 64.
  return static_cast<int>(std::lround(t * 255.0));
}

namespace {

// Percentiles of the finite values `ranks` counts, each linear between its two nearest ranks.
std::vector<double> percentilesOf(const ValueRanks& ranks, const std::vector<double>& ps) {
  // Must come before count() - 1, which would wrap around for an empty set.
  if (ranks.count() == 0) return std::vector<double>(ps.size(), std::nan(""));
  std::vector<double> at(ps.size());
  std::vector<std::uint64_t> wanted;
  for (std::size_t i = 0; i < ps.size(); ++i) {
    // With five values, p = 98 falls at 0.98 * 4 = 3.92: ranks 3 and 4 are wanted, and the result
    // lies 0.92 of the way between them.
    at[i] = std::clamp(ps[i], 0.0, 100.0) / 100.0 * static_cast<double>(ranks.count() - 1);
    const auto below = static_cast<std::uint64_t>(std::floor(at[i]));
    wanted.push_back(below);
    wanted.push_back(std::min(ranks.count() - 1, below + 1));
  }
  const std::vector<float> found = ranks.at(wanted);
  std::vector<double> result(ps.size());
  for (std::size_t i = 0; i < ps.size(); ++i) {
    const double a = found[2 * i];
    const double b = found[2 * i + 1];
    const std::uint64_t below = wanted[2 * i];
    result[i] = wanted[2 * i + 1] == below ? a : a + (b - a) * (at[i] - static_cast<double>(below));
  }
  return result;
}

}  // namespace

double percentile(const std::vector<float>& values, double p) { return percentilesOf(ValueRanks(values), {p})[0]; }

void automaticRange(const std::vector<float>& values, double& low, double& high) {
  const std::vector<double> range = percentilesOf(ValueRanks(values), {2.0, 98.0});
  low = range[0];
  high = range[1];
  if (std::isnan(low) || std::isnan(high)) {
    low = 0.0;
    high = 1.0;
  } else if (!(high > low)) {
    const double v = low;
    low = v - 0.5;
    high = v + 0.5;
  }
}

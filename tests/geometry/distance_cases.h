#pragma once

// Pairs of random sets of curves for the distance searches' tests, and the brute-force
// distance from every sample of one to the nearest sample of the other.
#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "curve_sampler.h"
#include "float_rounding.h"
#include "vec3.h"

namespace distance_cases {

constexpr int kN = 20;

// Random smooth-ish walks: `count` curves of 2..`maxPoints` points, steps of about `step`,
// starting in a cube of side `spread` around `centre`.
inline std::vector<Polyline> walks(unsigned seed, int count, int maxPoints, double step, double spread, Vec3d centre = {}) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::uniform_int_distribution<int> length(2, maxPoints);
  std::vector<Polyline> curves;
  for (int c = 0; c < count; ++c) {
    Vec3d p{centre.x + spread * unit(rng), centre.y + spread * unit(rng), centre.z + spread * unit(rng)};
    Polyline polyline;
    const int m = length(rng);
    for (int i = 0; i < m; ++i) {
      polyline.push_back(p);
      p = {p.x + step * unit(rng), p.y + step * unit(rng), p.z + step * unit(rng)};
    }
    curves.push_back(polyline);
  }
  return curves;
}

// The distance from every sample of `from` to every sample of `to`, as the grid holds them
// (float coordinates), the nearest kept: the reference, by brute force.
inline std::vector<float> bruteForce(const std::vector<Polyline>& from, const std::vector<Polyline>& to) {
  // Held as floats, as the grid holds them.
  std::vector<float> targets;
  for (const Polyline& p : to) {
    for (const Vec3d& s : sampleCurve(p, kN)) {
      // Samples that are not finite as floats are no target.
      const float x = static_cast<float>(s.x), y = static_cast<float>(s.y), z = static_cast<float>(s.z);
      if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) continue;
      targets.push_back(static_cast<float>(s.x));
      targets.push_back(static_cast<float>(s.y));
      targets.push_back(static_cast<float>(s.z));
    }
  }
  std::vector<float> distances;
  for (const Polyline& p : from) {
    for (const Vec3d& s : sampleCurve(p, kN)) {
      const Vec3d q{roundedToFloat(s.x), roundedToFloat(s.y), roundedToFloat(s.z)};
      if (!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z)) {
        distances.push_back(std::numeric_limits<float>::quiet_NaN());
        continue;
      }
      double best = std::numeric_limits<double>::infinity();
      for (std::size_t j = 0; j < targets.size(); j += 3) {
        const double dx = q.x - static_cast<double>(targets[j]);
        const double dy = q.y - static_cast<double>(targets[j + 1]);
        const double dz = q.z - static_cast<double>(targets[j + 2]);
        best = std::min(best, dx * dx + dy * dy + dz * dz);
      }
      distances.push_back(static_cast<float>(std::sqrt(best)));
    }
  }
  return distances;
}

struct Pair {
  const char* name;
  std::vector<Polyline> from;
  std::vector<Polyline> to;
};

inline std::vector<Pair> pairs() {
  std::vector<Polyline> flat = walks(5, 30, 12, 0.3, 2.0);
  for (Polyline& p : flat)
    for (Vec3d& v : p) v.z = 0.0;
  std::vector<Polyline> tinyAndHuge = walks(6, 3, 6, 1e-4, 1e-3);
  tinyAndHuge.push_back({{-500, 0, 0}, {0, 300, 0}, {500, 0, 10}});
  return {
      {"overlapping sets", walks(1, 40, 15, 0.2, 1.0), walks(2, 50, 15, 0.2, 1.0)},
      {"far apart (queries outside the grid)", walks(3, 20, 10, 0.2, 1.0, {40, -30, 5}), walks(4, 20, 10, 0.2, 1.0)},
      {"a flat set", walks(7, 20, 10, 0.3, 2.0), flat},
      {"a single point", walks(8, 10, 8, 0.3, 1.0), {{{0.25, -0.5, 0.125}}}},
      {"scales apart", walks(9, 10, 8, 0.5, 100.0), tinyAndHuge},
      {"the same set", walks(10, 15, 10, 0.2, 1.0), walks(10, 15, 10, 0.2, 1.0)},
      {"short curves", {{{0, 0, 0}}, {{0, 0, 0}, {1, 1, 1}}, {}}, walks(11, 5, 4, 0.5, 1.0)},
  };
}

}  // namespace distance_cases

#pragma once

#include <cstdint>

// An evenly spread subset of curves: curve c belongs to the subset [begin, end) when its hash
// lies in that range of [0, 2^32). The hash scatters neighbouring curves (a file's order
// often follows the tracking seeds through space), subsets with the same begin nest, and
// consecutive ranges partition the set, so a picture can be refined by adding ranges.
struct CurveSubset {
  std::uint64_t begin = 0;
  std::uint64_t end = std::uint64_t{1} << 32;

  static CurveSubset all() { return CurveSubset{}; }
  // The leading fraction (0..1) of every curve.
  static CurveSubset leading(double fraction);
  bool whole() const { return begin == 0 && end >= (std::uint64_t{1} << 32); }
  bool empty() const { return end <= begin; }
  double fraction() const { return empty() ? 0.0 : double(end - begin) / double(std::uint64_t{1} << 32); }
};

// A fixed 32-bit mix of the curve's index (the finaliser of splitmix64), the same on every
// machine.
inline std::uint32_t curveHash(std::uint64_t curve) {
  std::uint64_t z = curve + 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return static_cast<std::uint32_t>(z ^ (z >> 31));
}

inline bool inSubset(const CurveSubset& subset, std::uint64_t curve) {
  const std::uint64_t h = curveHash(curve);
  return h >= subset.begin && h < subset.end;
}

inline CurveSubset CurveSubset::leading(double fraction) {
  CurveSubset subset;
  if (!(fraction < 1.0)) return subset;
  subset.end = fraction > 0.0 ? static_cast<std::uint64_t>(fraction * double(std::uint64_t{1} << 32)) : 0;
  return subset;
}

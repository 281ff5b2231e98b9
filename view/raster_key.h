#pragma once

#include <cstdint>

// One pixel of the program's own rasteriser: a 64-bit key, window depth in the top 24 bits,
// then the curve's index in 24 bits, then a 16-bit attribute (what the colour mode needs:
// a direction, a value, a shade). Every fragment keeps the smaller key, so the nearest
// fragment wins, and among fragments at one depth the lower curve, then the lower attribute:
// the picture is the same whatever the order the fragments come in, the thread count or the
// slicing of the work. The curve in every pixel answers picking at once.
//
// Sets of more than 2^24 curves share curve bits: curve c shows as c mod 2^24 (colour by
// curve repeats every eight curves, so its colours stay right; picking tells the candidates
// apart by their points).
namespace raster_key {

constexpr int kAttributeBits = 16;
constexpr int kCurveBits = 24;
constexpr int kDepthBits = 24;
constexpr std::uint64_t kEmpty = ~std::uint64_t{0};
// The farthest depth a fragment takes; one below the field's maximum, so no key is kEmpty.
constexpr std::uint32_t kFarthestDepth = (std::uint32_t{1} << kDepthBits) - 2;
constexpr std::uint32_t kCurveMask = (std::uint32_t{1} << kCurveBits) - 1;

constexpr std::uint64_t pack(std::uint32_t depth, std::uint32_t curve, std::uint16_t attribute) {
  return (std::uint64_t{depth} << (kCurveBits + kAttributeBits)) |
         (std::uint64_t{curve & kCurveMask} << kAttributeBits) | attribute;
}
constexpr std::uint32_t depthOf(std::uint64_t key) {
  return static_cast<std::uint32_t>(key >> (kCurveBits + kAttributeBits));
}
constexpr std::uint32_t curveOf(std::uint64_t key) {
  return static_cast<std::uint32_t>(key >> kAttributeBits) & kCurveMask;
}
constexpr std::uint16_t attributeOf(std::uint64_t key) { return static_cast<std::uint16_t>(key); }

// Window depth in [0, 1] (clamped) to its 24-bit field, as a 24-bit depth buffer rounds it.
inline std::uint32_t quantizeDepth(double windowZ) {
  if (!(windowZ > 0.0)) return 0;
  const double scaled = windowZ * double((std::uint32_t{1} << kDepthBits) - 1) + 0.5;
  return scaled >= double(kFarthestDepth) ? kFarthestDepth : static_cast<std::uint32_t>(scaled);
}
// The field back to a window depth in [0, 1].
inline double windowDepth(std::uint32_t depth) { return double(depth) / double((std::uint32_t{1} << kDepthBits) - 1); }

}  // namespace raster_key

#pragma once

#include <cmath>
#include <cstdint>

#include "vec3.h"

// The 16-bit attribute of a rasteriser key (raster_key.h): what the colour mode of a frame
// needs of each fragment beyond its curve and depth.
//
//   unlit lines: direction  |x|, |y| of the unit tangent over |x| + |y| + |z|, 8 bits each
//                value      the value's step on the colour scale, 0..255, or 256 for none
//   lit lines and tubes:    the shade (the surface normal's cosine to the light at the
//                           camera) in the top 6 bits, then 10 bits of colour: the direction
//                           in 5 + 5 bits, or the value's step
//   control points:         kControlPoint, which no line's attribute can be (a direction's
//                           two parts never both reach their top, a value's step never
//                           exceeds 256): the fixed colour of the input points
// Nothing else is kept: the wire colour and the colour by curve need no attribute.
enum class AttributeKind : std::uint8_t { none, direction, value };

namespace raster_attribute {

// The attribute of a control point's fragments; the largest, so a line at the same depth wins,
// as a point drawn after the line fails OpenGL's depth test there.
constexpr std::uint16_t kControlPoint = 0xFFFF;

// The tangent's octant point (|x|, |y|) / (|x| + |y| + |z|), each in [0, 1], as `bits`-bit codes.
inline std::uint32_t encodeDirection(double x, double y, double z, int bits) {
  const double ax = std::fabs(x);
  const double ay = std::fabs(y);
  const double sum = ax + ay + std::fabs(z);
  if (!(sum > 0.0) || !std::isfinite(sum)) return 0;
  const double top = double((1u << bits) - 1);
  const auto u = static_cast<std::uint32_t>(ax / sum * top + 0.5);
  const auto v = static_cast<std::uint32_t>(ay / sum * top + 0.5);
  return (u << bits) | v;
}

// The colour of an encoded direction: |x|, |y|, |z| of the unit tangent. Code 0 with both
// parts 0 is the tangent along z.
inline Vec3d decodeDirection(std::uint32_t code, int bits) {
  const double top = double((1u << bits) - 1);
  const double u = double((code >> bits) & ((1u << bits) - 1)) / top;
  const double v = double(code & ((1u << bits) - 1)) / top;
  const double w = 1.0 - u - v > 0.0 ? 1.0 - u - v : 0.0;
  const double length = std::sqrt(u * u + v * v + w * w);
  return {u / length, v / length, w / length};
}

// The value code of a step on the colour scale (scaleIndex: 0..255, -1 for no value).
constexpr std::uint32_t kNoValue = 256;
inline std::uint32_t encodeScaleStep(int step) { return step < 0 ? kNoValue : static_cast<std::uint32_t>(step); }

constexpr int kShadeBits = 6;
constexpr int kLitColourBits = 10;

inline std::uint32_t encodeShade(double shade) {
  const double top = double((1u << kShadeBits) - 1);
  if (!(shade > 0.0)) return 0;
  return shade >= 1.0 ? (1u << kShadeBits) - 1 : static_cast<std::uint32_t>(shade * top + 0.5);
}
inline double decodeShade(std::uint32_t code) { return double(code) / double((1u << kShadeBits) - 1); }

inline std::uint16_t packLit(std::uint32_t shade, std::uint32_t colour) {
  return static_cast<std::uint16_t>((shade << kLitColourBits) | (colour & ((1u << kLitColourBits) - 1)));
}
inline std::uint32_t litShadeOf(std::uint16_t attribute) { return attribute >> kLitColourBits; }
inline std::uint32_t litColourOf(std::uint16_t attribute) { return attribute & ((1u << kLitColourBits) - 1); }

}  // namespace raster_attribute

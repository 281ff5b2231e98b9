/*
 * Maps rasteriser keys to display colours and fills a frame's RGBA and depth arrays from a key
 * buffer. For each non-empty key the colour passes through fixed stages: a base colour chosen by
 * the colouring mode, optional lighting from the shade packed in the attribute, optional fog, then
 * the line blend for unlit colours other than by value. Control points skip the base and lighting
 * stages. The style passed in must describe the keys as they were drawn, since the lit flag
 * decides how attribute bits are read.
 */
#include "key_resolve.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "curve_colors.h"
#include "palette.h"
#include "raster_key.h"
#include "row_bands.h"
#include "thread_runner.h"

namespace {

// Rows per part of the parallel resolve.

constexpr double kAmbient = 0.25;
constexpr double kDiffuse = 0.8;
constexpr double kSpecular = 0.4 * 0.3;
constexpr double kShininess = 32.0;
constexpr double kShinySpecular = 0.6;
constexpr double kShinyShininess = 48.0;

}  // namespace

// Holds the style by reference, so the style must outlive this object. The background is rounded
// to what 8 bits can store: a channel of 0.5 becomes 128 / 255, about 0.502.
KeyColours::KeyColours(const ResolveStyle& style) : style_(style) {
  for (int c = 0; c < 3; ++c) background_[c] = toByte(style.background[c]) / 255.0;
}

std::array<double, 3> KeyColours::of(std::uint64_t key) const {
  const std::uint16_t attribute = raster_key::attributeOf(key);
  // A control point keeps its own colour, unlit, in every mode, and blends as a line does.
  if (attribute == raster_attribute::kControlPoint) {
    const std::array<double, 3> c = {kControlPointColor.red / 255.0, kControlPointColor.green / 255.0,
                                     kControlPointColor.blue / 255.0};
    return blendedOverBackground(fogged(c, key));
  }
  std::array<double, 3> c = base(raster_key::curveOf(key), attribute);
  if (style_.lit && style_.shiny) {
    // Direction colours at full strength, their largest channel 1, so the light keeps them
    // saturated; a bright, narrow highlight along the tube's middle.
    if (style_.coloring == StrandColoring::direction) {
      // For example (0.6, 0.8, 0) becomes (0.75, 1, 0); the test avoids dividing black by zero.
      const double largest = std::max({c[0], c[1], c[2]});
      if (largest > 0.0)
        for (double& v : c) v /= largest;
    }
    const double shade = raster_attribute::decodeShade(raster_attribute::litShadeOf(attribute));
    const double specular = kShinySpecular * std::pow(shade, kShinyShininess);
    for (int i = 0; i < 3; ++i) c[i] = std::min(1.0, c[i] * (kAmbient + kDiffuse * shade) + specular);
  } else if (style_.lit) {
    // Shade code 63 decodes to 1, so a channel of 0.5 gives 0.5 * 1.05 + 0.12 = 0.645; code 0
    // leaves only the ambient quarter.
    const double shade = raster_attribute::decodeShade(raster_attribute::litShadeOf(attribute));
    const double specular = kSpecular * std::pow(shade, kShininess);
    for (int i = 0; i < 3; ++i) c[i] = std::min(1.0, c[i] * (kAmbient + kDiffuse * shade) + specular);
  }
  c = fogged(c, key);
  if (style_.lit || style_.coloring == StrandColoring::value) return c;
  return blendedOverBackground(c);
}

// Fog comes after lighting and before blending, as in OpenGL.
std::array<double, 3> KeyColours::fogged(std::array<double, 3> c, std::uint64_t key) const {
  if (!style_.depthCue) return c;
  const double eye = eyeDistanceAtDepth(style_.camera, raster_key::windowDepth(raster_key::depthOf(key)));
  const double span = style_.fogEnd - style_.fogStart;
  // An empty fog span or a non-finite result gives f = 1, the colour without fog; the finite test
  // comes first because clamp would let NaN through.
  double f = span != 0.0 ? (style_.fogEnd - eye) / span : 1.0;
  f = std::clamp(std::isfinite(f) ? f : 1.0, 0.0, 1.0);
  for (int i = 0; i < 3; ++i) c[i] = f * c[i] + (1.0 - f) * background_[i];
  return c;
}

// The blend rule of a line over the background, with the fragment's colour as OpenGL stores it.
std::array<double, 3> KeyColours::blendedOverBackground(std::array<double, 3> c) const {
  for (int i = 0; i < 3; ++i) {
    const double source = toByte(c[i]) / 255.0;
    // Over white, 0.5 is stored as 128 / 255 and gives 0.502 * 1.502, about 0.754; over black it
    // gives about 0.252.
    c[i] = std::min(1.0, source * (source + background_[i]));
  }
  return c;
}

std::array<double, 3> KeyColours::base(std::uint32_t curve, std::uint16_t attribute) const {
  switch (style_.coloring) {
    case StrandColoring::curve: {
      const Vec3d p = curvePaletteColor(curve);
      return {p.x, p.y, p.z};
    }
    case StrandColoring::direction: {
      const std::uint32_t code = style_.lit ? raster_attribute::litColourOf(attribute) : attribute;
      // The bit count must match the packing: 5 bits per part beside a shade, 8 without. Unlit
      // 0xFF00 decodes to (1, 0, 0).
      const Vec3d d = raster_attribute::decodeDirection(code, style_.lit ? 5 : 8);
      return {d.x, d.y, d.z};
    }
    case StrandColoring::value: {
      // Without a usable colormap, colour by value falls back to the wire colour below.
      if (style_.colormap == nullptr || style_.colormap->empty()) break;
      const std::uint32_t step = style_.lit ? raster_attribute::litColourOf(attribute) : attribute;
      const Rgb& entry = step >= raster_attribute::kNoValue
                             ? style_.noValue
                             : (*style_.colormap)[std::min<std::size_t>(step, style_.colormap->size() - 1)];
      return {entry[0], entry[1], entry[2]};
    }
    case StrandColoring::wire:
      break;
  }
  return {style_.wire[0], style_.wire[1], style_.wire[2]};
}

void resolveKeys(const KeyBuffer& keys, const ResolveStyle& style, ResolvedFrame& frame, unsigned threads) {
  frame.width = keys.width();
  frame.height = keys.height();
  const std::size_t pixels = std::size_t(frame.width) * std::size_t(frame.height);
  // Sized before the bands run, because their bodies write straight into these arrays.
  frame.rgba.resize(pixels * 4);
  frame.depth.resize(pixels);
  const KeyColours colours(style);
  const std::array<double, 3> background = colours.background();
  const std::array<std::uint8_t, 3> backgroundBytes = {toByte(background[0]), toByte(background[1]),
                                                       toByte(background[2])};
  forRowBands(frame.height, threads, [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      for (int x = 0; x < frame.width; ++x) {
        const std::size_t i = std::size_t(y) * std::size_t(frame.width) + std::size_t(x);
        std::uint8_t* out = &frame.rgba[i * 4];
        const std::uint64_t key = keys.at(x, y);
        // Tested before asking for a colour: the low 16 bits of an empty key equal the control
        // point attribute, so it would be coloured as one.
        if (key == raster_key::kEmpty) {
          out[0] = backgroundBytes[0];
          out[1] = backgroundBytes[1];
          out[2] = backgroundBytes[2];
          frame.depth[i] = ~std::uint32_t{0};
        } else {
          const std::array<double, 3> c = colours.of(key);
          out[0] = toByte(c[0]);
          out[1] = toByte(c[1]);
          out[2] = toByte(c[2]);
          // The farthest fragment, 0xFFFFFE, becomes 0xFFFFFEFF, still nearer than an empty pixel.
          frame.depth[i] = glDepthOfKey(key);
        }
        out[3] = 255;
      }
    }
  });
}

#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "frame_camera.h"
#include "key_buffer.h"
#include "raster_key.h"
#include "raster_attribute.h"
#include "value_colors.h"

// Turns a key buffer (raster_key.h) into the colours and depths of a frame, pixel by pixel,
// with the look of the viewer's own OpenGL drawing of a wire:
// - the colour of the mode: the wire colour, the curve palette (curve_colors.h), the
//   direction, or the colormap entry of the value's step on the colour scale;
// - the depth cue: linear fog towards the background over [fogStart, fogEnd] of eye distance,
//   as OpenGL's fog computes it;
// - lines then take the viewer's blend rule over the background, c * (c + background)
//   clamped (a line covers a pixel once), with c rounded to 8 bits first as OpenGL does;
//   colour by value is opaque, as the viewer draws it: a pixel shows the map's own colour;
// - control points (raster_attribute::kControlPoint) take their own colour in every mode,
//   unlit, fogged and blended over the background as lines are;
// - lit lines and tubes are opaque and lit as the viewer lights its tubes: ambient 0.25,
//   diffuse 0.8, specular 0.4 * 0.3 with shininess 32, from a light at the camera.
// Empty pixels take the background and depth 1.
enum class StrandColoring : std::uint8_t { wire, curve, direction, value };

struct ResolveStyle {
  Rgb background{1.0f, 1.0f, 1.0f};
  Rgb wire{0.0f, 0.0f, 0.0f};
  StrandColoring coloring = StrandColoring::wire;
  AttributeKind attribute = AttributeKind::none;  // as the keys were drawn
  bool lit = false;
  // Shiny tubes (lit only): a highlight of specular 0.6 with shininess 48 instead, and
  // direction colours scaled to their largest channel 1 before the light.
  bool shiny = false;
  const std::vector<Rgb>* colormap = nullptr;     // for StrandColoring::value: 256 steps
  Rgb noValue{0.5f, 0.5f, 0.5f};                  // the colour of a step without a value
  bool depthCue = false;
  double fogStart = 0.0;
  double fogEnd = 1.0;
  FrameCamera camera;  // its projection turns key depths into eye distances for the cue
};

// A resolved frame, rows bottom up: RGBA bytes (alpha 255), and depths as OpenGL's 32-bit
// unsigned depth values (0 near, 2^32 - 1 far).
struct ResolvedFrame {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
  std::vector<std::uint32_t> depth;
};

void resolveKeys(const KeyBuffer& keys, const ResolveStyle& style, ResolvedFrame& frame, unsigned threads = 0);

// The 32-bit OpenGL depth of a key's 24-bit depth, as resolveKeys writes it.
inline std::uint32_t glDepthOfKey(std::uint64_t key) {
  const std::uint32_t depth24 = raster_key::depthOf(key);
  return (depth24 << 8) | (depth24 >> 16);
}

// The colour resolveKeys gives a key, before its rounding to 8 bits, and the background as
// it rounds it; for the figure effects (figure_frame.h), which blend and filter these.
class KeyColours {
 public:
  explicit KeyColours(const ResolveStyle& style);
  std::array<double, 3> background() const { return background_; }
  std::array<double, 3> of(std::uint64_t key) const;

 private:
  std::array<double, 3> base(std::uint32_t curve, std::uint16_t attribute) const;
  std::array<double, 3> fogged(std::array<double, 3> c, std::uint64_t key) const;
  std::array<double, 3> blendedOverBackground(std::array<double, 3> c) const;

  const ResolveStyle& style_;
  std::array<double, 3> background_{};
};

// The 8-bit channel OpenGL stores for a colour in [0, 1] (clamped), rounded to nearest.
inline std::uint8_t toByte(double value) {
  if (!(value > 0.0)) return 0;
  if (value >= 1.0) return 255;
  return static_cast<std::uint8_t>(value * 255.0 + 0.5);
}

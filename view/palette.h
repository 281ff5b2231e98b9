#pragma once

#include <cstdint>

// The fixed colours of the drawing, each stated once: in the channels OpenGL is given them in
// (glColor3d for doubles, glColor3ub for bytes).
struct PaletteColor {
  double red;
  double green;
  double blue;
};
struct PaletteBytes {
  std::uint8_t red;
  std::uint8_t green;
  std::uint8_t blue;
};

// drawWire's tubes, set once before the first strip.
constexpr PaletteColor kTubeColor{0.529, 0.333, 0.3};
// The input points shown as control points.
constexpr PaletteBytes kControlPointColor{58, 59, 123};
// The control points and the selected point are this many pixels across.
constexpr float kControlPointPixels = 10.0f;
// The selected input point, drawn before the other control points.
constexpr PaletteColor kSelectedPointColor{1.0, 1.0, 0.0};
// The picked curve, drawn again over everything.
constexpr PaletteColor kHighlightColor{1.0, 0.5, 0.0};

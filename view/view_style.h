#pragma once

#include "color_scale.h"

// The halos' width when none is given, in pixels.
constexpr double kDefaultHaloPixels = 2.0;

// What a viewer shows of its wire beyond the plain curves. The default value draws exactly
// the plain picture: curve strips in the wire colour, nothing else.
enum class CurveColoring {
  wire,       // every curve in the viewer's wire colour
  curve,      // curve i in entry i of a fixed palette, the same in every viewer
  direction,  // the local tangent's |x|, |y|, |z| as red, green, blue
  value,      // the values along the curves on a colour scale (ViewStyle::scale)
};

struct ViewStyle {
  bool tubes = false;          // the swept tubes, lit by a light at the camera, instead of the lines
  bool controlPoints = false;  // the input points
  bool depthCue = false;       // fog towards the background over the wire's depth range
  bool labels = false;         // the file name in the top left corner
  CurveColoring coloring = CurveColoring::wire;
  ColorScale scale;            // the value, map and range of CurveColoring::value, and its bar
  // Pixels per pixel of the picture: lines, points and labels are this much wider, for a
  // figure drawn at several times its size.
  double pixelScale = 1.0;
  // Figure effects (figure_frame.h); any of them draws the wire with the rasteriser.
  int antialias = 1;        // Smooth Lines: antialias x antialias samples per pixel, at rest
  double halos = 0.0;       // the halos' width in pixels; 0: none
  double opacity = 1.0;     // each curve's cover of what lies behind it, 0 to 1
  bool ambientOcclusion = false;
  bool shinyTubes = false;  // pixel tubes with round caps, a highlight and saturated direction colours

  bool hasFigureEffects() const {
    return antialias > 1 || halos > 0.0 || opacity < 1.0 || ambientOcclusion || (shinyTubes && tubes);
  }
  bool isPlain() const {
    return !tubes && !controlPoints && !depthCue && !labels && coloring == CurveColoring::wire && pixelScale == 1.0 &&
           !hasFigureEffects();
  }
};

#pragma once

// What a viewer shows of its wire beyond the plain curves. The default value draws exactly
// the plain picture: curve strips in the wire colour, nothing else.
enum class CurveColoring {
  wire,       // every curve in the viewer's wire colour
  curve,      // curve i in entry i of a fixed palette, the same in every viewer
  direction,  // the local tangent's |x|, |y|, |z| as red, green, blue
};

struct ViewStyle {
  bool tubes = false;          // the swept tubes, lit by a light at the camera, instead of the lines
  bool controlPoints = false;  // the input points
  bool depthCue = false;       // fog towards the background over the wire's depth range
  bool labels = false;         // the file name in the top left corner
  CurveColoring coloring = CurveColoring::wire;

  bool isPlain() const { return !tubes && !controlPoints && !depthCue && !labels && coloring == CurveColoring::wire; }
};

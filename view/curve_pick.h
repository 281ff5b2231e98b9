#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "curve_length.h"  // pathLength, which the pick text measures with
#include "vec3.h"
#include "wire_model.h"

// Which curve of a wire lies under a mouse click, found on the screen from the samples.
struct CurvePick {
  int curve = -1;         // index into samples and polylines; -1 when no curve is near enough
  int point = -1;         // the curve's input point nearest to the click on the screen; -1 if none
  double pixels = -1.0;   // distance from the click to the curve on the screen
};

// Where a scene point lands in a window of `width` x `height` pixels, origin at the top left,
// under the column-major OpenGL matrix `modelViewProjection`. `visible` is false for a point
// at or behind the camera plane.
struct ScreenPoint {
  double x = 0.0;
  double y = 0.0;
  bool visible = false;
};
ScreenPoint projectToScreen(const Vec3d& p, const double modelViewProjection[16], double width, double height);

// The curve whose sampled line strip passes nearest to (x, y), if it passes within
// `maxPixels`; ties go to the lower index. Segments with an end behind the camera are left
// out, as are curves of fewer than two samples unless their one sample is near the click.
// With `shown` (one entry per curve), only the curves it marks non-zero can be picked.
CurvePick pickCurve(const WireModel& wire, const double modelViewProjection[16], double width, double height, double x,
                    double y, double maxPixels, const std::vector<std::uint8_t>* shown = nullptr);

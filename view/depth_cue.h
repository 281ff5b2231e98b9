#pragma once

#include <vector>

#include "curve_store.h"
#include "vec3.h"

// The depth cue fades lines linearly with their distance from the camera, over the depth
// range the wire covers in the current view.

// Eye-space distance (minus the eye z) of the nearest and the farthest sample under the
// column-major model-view matrix. `empty` when there is no finite sample.
struct DepthRange {
  double nearest = 0.0;
  double farthest = 0.0;
  bool empty = true;
};
DepthRange eyeDepthRange(const std::vector<std::vector<Vec3d>>& samples, const double modelView[16]);
// The same over the corners of boxes that hold a set's curves (a large set's chunk bounds):
// the range of the boxes, which holds the curves' range. Empty boxes are skipped.
DepthRange eyeDepthRangeOfBoxes(const std::vector<Box3f>& boxes, const double modelView[16]);

// Linear fog from `start` (no fading) to `end` (all background). The nearest sample keeps its
// colour and the farthest keeps half of it: the viewer's blend rule lightens a faded colour
// further on a light background, and a strand must not vanish. A flat range (or none) fades
// nothing it holds.
struct FogSpan {
  double start = 0.0;
  double end = 1.0;
};
FogSpan fogSpanFor(const DepthRange& range);

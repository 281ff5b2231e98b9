#pragma once

#include <vector>

#include "dissection.h"

// The slab as one view draws it: a slab that follows the camera goes through the camera's
// focus (dissection.h's cameraFocus) and faces along its view direction; any other is as given.
Slab slabInView(const Slab& slab, const Vec3d& cameraPosition, const Vec3d& viewDirection, const Vec3d& pivot);

// Clips what is drawn next to the slab, with OpenGL clip planes 0 and 1 given in scene
// coordinates (the current model-view matrix must be the camera's). Nothing for a slab that
// is off or not valid. end undoes begin.
void beginSlabClip(const Slab& slab);
void endSlabClip();

// Include regions in translucent green, exclude regions in translucent red, each with its
// outline (a sphere's circle as the camera sees it and its three axis circles, a box's
// edges): the circle and the edges are drawn over the curves as well (x-ray), fainter where
// curves lie in front of them, so a region inside a dense set shows; the region at `highlighted` (the one under the mouse, -1
// for none) stronger. Drawn over the frame without writing depth, leaving blending on with the
// viewer's rule and the depth test as it found it.
void drawRegions(const std::vector<Region>& regions, int highlighted);

// The two planes that bound a slab across a fixed direction, as faint squares of `extent`
// (half a side) around its centre: where the cut lies. Nothing for a slab that is off, not
// valid, or follows the camera (its planes face the view and would tint all of it). Drawn
// like the regions, without writing depth.
void drawSlabPlanes(const Slab& slab, double extent);

// Colours of the regions: red, green, blue and the opacity of their faces.
struct RegionColour {
  double red;
  double green;
  double blue;
  double alpha;
};
constexpr RegionColour kIncludeColour{0.10, 0.70, 0.20, 0.25};
constexpr RegionColour kExcludeColour{0.85, 0.12, 0.10, 0.25};
// The slab's planes: a light blue, faint enough to leave every curve behind them readable.
constexpr RegionColour kSlabColour{0.45, 0.55, 0.80, 0.06};

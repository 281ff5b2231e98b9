#pragma once

#include <vector>

#include "vec3.h"
#include "volume_slice.h"
#include "voxel_volume.h"

// What the mouse does to a volume's slices, as arithmetic without Qt or GL: which plane lies
// under the pointer, how far a drag moves it, and how a drag changes the intensity window.

// A plane as drawn: which, where (mm along its axis), and whether it is shown.
struct PlaneAt {
  SlicePlane plane = SlicePlane::axial;
  double position = 0;
  bool shown = true;
};

// The nearest shown plane that the ray `origin` + t `direction` (t > 0) meets where the
// volume has samples (within half a voxel of its edge centres): its index in `planes`, and
// the point met in `point`; -1 when the ray meets none.
int planeUnderRay(const VoxelVolume& volume, const std::vector<PlaneAt>& planes, const Vec3d& origin,
                  const Vec3d& direction, Vec3d& point);

// How many mm a plane moves for a drag of (dx, dy) pixels (y down), given where its axis
// points on the screen: `axisPixels` the pixels (x right, y down) that one mm along the axis
// covers there. The plane follows the pointer along its axis; seen end on (the axis shorter
// than `kEndOnPixels` a mm on the screen), an upward drag moves it forward by
// `mmPerPixel` a pixel.
double planeDragMillimetres(double dx, double dy, double axisPixelsX, double axisPixelsY, double mmPerPixel);
constexpr double kEndOnPixels = 0.05;

// The intensity window after a drag of (dx, dy) pixels (y down) in a viewer `width` x `height`
// pixels, from [low, high]: a drag across the whole width to the right raises the level (the
// window's middle) by the window's width; a quarter of the height upwards doubles the width
// (downwards halves it), about the level.
void draggedWindow(double low, double high, double dx, double dy, int width, int height, double& newLow,
                   double& newHigh);

#pragma once

#include <cmath>

#include "frame_camera.h"

// Cameras for the rasteriser's tests, built as OpenGL's glOrtho and gluPerspective build
// their matrices, so expected pixels can be worked out by hand.
namespace raster_cameras {

// Scene x, y map to window x, y one to one (x in [0, width), y in [0, height)); eye z in
// [-1, 1] maps to window depth (1 - z) / 2, so a larger z is nearer.
inline FrameCamera pixelCamera(int width, int height) {
  FrameCamera camera;
  camera.width = width;
  camera.height = height;
  camera.modelView = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  camera.projection = {2.0 / width, 0, 0, 0, 0, 2.0 / height, 0, 0, 0, 0, -1, 0, -1, -1, 0, 1};
  return camera;
}

// A camera at (0, 0, distance) looking down -z, vertical field of view of 60 degrees.
inline FrameCamera perspectiveCamera(int width, int height, double distance, double zNear = 0.01,
                                     double zFar = 1000.0) {
  FrameCamera camera;
  camera.width = width;
  camera.height = height;
  camera.modelView = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -distance, 1};
  const double f = 1.0 / std::tan(std::acos(-1.0) / 6.0);
  const double aspect = double(width) / double(height);
  camera.projection = {f / aspect, 0, 0, 0, 0, f, 0, 0, 0, 0, (zFar + zNear) / (zNear - zFar), -1,
                       0, 0, 2.0 * zFar * zNear / (zNear - zFar), 0};
  return camera;
}

}  // namespace raster_cameras

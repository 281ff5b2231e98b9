#pragma once

#include <array>

// The camera of one frame as the program's own rasteriser sees it: OpenGL's column-major
// model-view and projection matrices, and the viewport in device pixels with OpenGL's window
// orientation (origin at the bottom left, rows upwards; pixel (i, j) covers [i, i + 1) x
// [j, j + 1)). Two cameras are equal when every number is the same bit for bit: a frame is
// drawn again only when something it depends on changed.
//
// A frame can be one tile of a larger picture (a figure drawn at several times its size): the
// projection is then the whole picture's, `pictureWidth` x `pictureHeight` its size, and the
// frame holds its pixels from (left, bottom) on. Zero sizes mean the frame is the picture.
struct FrameCamera {
  std::array<double, 16> modelView{};
  std::array<double, 16> projection{};
  int width = 0;
  int height = 0;
  int left = 0;
  int bottom = 0;
  int pictureWidth = 0;
  int pictureHeight = 0;

  int fullWidth() const { return pictureWidth > 0 ? pictureWidth : width; }
  int fullHeight() const { return pictureHeight > 0 ? pictureHeight : height; }

  bool operator==(const FrameCamera& other) const;
  bool operator!=(const FrameCamera& other) const { return !(*this == other); }
};

// projection * modelView, column-major.
std::array<double, 16> modelViewProjection(const FrameCamera& camera);

// The eye-space distance in front of the camera (minus the eye z) of a point whose window
// depth is `windowZ` (0 at the near plane, 1 at the far plane), for any projection OpenGL's
// camera gives (perspective or orthographic).
double eyeDistanceAtDepth(const FrameCamera& camera, double windowZ);

// Pixels per scene unit across the picture at clip w = 1: a length L at clip w shows as about
// L * pixelScale / w pixels. For a perspective camera w is the eye distance; for an
// orthographic one it is 1.
double pixelScale(const FrameCamera& camera);

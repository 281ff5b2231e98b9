/*
 * Compares frame cameras and derives from their column-major matrices the combined projection, eye
 * distances and the pixel scale.
 */
#include "frame_camera.h"

#include <cmath>
#include <cstring>

bool FrameCamera::operator==(const FrameCamera& other) const {
  return width == other.width && height == other.height && left == other.left && bottom == other.bottom &&
         pictureWidth == other.pictureWidth && pictureHeight == other.pictureHeight &&
         std::memcmp(modelView.data(), other.modelView.data(), sizeof(double) * 16) == 0 &&
         std::memcmp(projection.data(), other.projection.data(), sizeof(double) * 16) == 0;
}

std::array<double, 16> modelViewProjection(const FrameCamera& camera) {
  const std::array<double, 16>& p = camera.projection;
  const std::array<double, 16>& m = camera.modelView;
  std::array<double, 16> out{};
  for (int column = 0; column < 4; ++column) {
    for (int row = 0; row < 4; ++row) {
      double sum = 0.0;
      for (int k = 0; k < 4; ++k) sum += p[k * 4 + row] * m[column * 4 + k];
      out[column * 4 + row] = sum;
    }
  }
  return out;
}

double eyeDistanceAtDepth(const FrameCamera& camera, double windowZ) {
  const std::array<double, 16>& p = camera.projection;
  // z_ndc = (p10 z + p14) / (p11 z + p15) with z the eye z; solved for z.
  const double ndc = 2.0 * windowZ - 1.0;
  // With near 1 and far 3 in a perspective matrix, p10 = -2, p14 = -3, p11 = -1 and p15 = 0: depth
  // 1 gives 3 / 1 = 3, depth 0 gives 3 / 3 = 1.
  const double denominator = ndc * p[11] - p[10];
  if (denominator == 0.0) return 0.0;
  return -(p[14] - ndc * p[15]) / denominator;
}

// The half is there because normalised coordinates span 2 over the picture's height.
double pixelScale(const FrameCamera& camera) { return 0.5 * camera.fullHeight() * std::fabs(camera.projection[5]); }

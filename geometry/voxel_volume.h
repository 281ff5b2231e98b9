#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "vec3.h"

// A volume of scalar voxels placed in scanner space (RAS+ millimetres): what the slices under
// the curves sample. A file format's reader provides it (io/nifti_volume.h); the drawing reads
// only this.
class VoxelVolume {
 public:
  virtual ~VoxelVolume() = default;

  // Voxels along i, j and k.
  virtual const std::array<std::int64_t, 3>& size() const = 0;
  // The value of voxel (i, j, k), each index within size().
  virtual double value(std::int64_t i, std::int64_t j, std::int64_t k) const = 0;
  // Every value, i fastest.
  virtual std::vector<float> values() const = 0;
  // Voxel index (a centre at an integer) to RAS+ mm, as a row-major 4 x 4 matrix, and the two
  // ways through it.
  virtual const std::array<double, 16>& affine() const = 0;
  virtual Vec3d voxelToWorld(const Vec3d& ijk) const = 0;
  virtual Vec3d worldToVoxel(const Vec3d& ras) const = 0;
};

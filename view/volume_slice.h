#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "color_scale.h"
#include "voxel_volume.h"
#include "vec3.h"

// Slices of a volume on the planes of scanner space (RAS+ millimetres), resampled from its
// voxels wherever the volume lies, oblique or not. Pure arithmetic, without GL or Qt.

// The world axis a plane keeps fixed: sagittal x, coronal y, axial z.
enum class SlicePlane { sagittal = 0, coronal = 1, axial = 2 };
enum class SliceInterpolation { nearest, trilinear };

// "sagittal", "coronal", "axial"; false for any other name.
bool slicePlaneNamed(const std::string& name, SlicePlane& plane);
const char* slicePlaneName(SlicePlane plane);

// The world box the volume's voxels fill (each voxel a box about its centre).
struct VolumeBox {
  Vec3d min, max;
};
VolumeBox worldBox(const VoxelVolume& volume);

// The value at voxel coordinates `ijk` (centres at the integers): the nearest voxel's, or
// trilinear between the eight around (the edge voxels' values carried to the volume's faces).
// NaN outside the volume's voxels (beyond half a voxel past the edge centres).
double sampleVolume(const VoxelVolume& volume, const Vec3d& ijk, SliceInterpolation interpolation);

// A slice: samples on a regular grid of its plane, over the rectangle the volume's world box
// spans there. Column c, row r has its centre at origin + (c + 0.5) * step along axisU and
// (r + 0.5) * step along axisV; the rectangle is [origin, origin + columns * step] x [...].
struct VolumeSlice {
  SlicePlane plane = SlicePlane::axial;
  double position = 0;  // mm along the plane's axis
  int axisU = 0, axisV = 1;
  Vec3d origin;
  double stepU = 1, stepV = 1;
  int columns = 0, rows = 0;
  std::vector<float> values;  // row-major, NaN where the plane is outside the volume
};

// The slice of `plane` at `position` mm, sampled about twice as finely as the smallest voxel, at
// most `maxSide` samples a side. No samples when the plane misses the volume.
VolumeSlice resampleSlice(const VoxelVolume& volume, SlicePlane plane, double position,
                          SliceInterpolation interpolation, int maxSide = 1024);

// The default intensity window: the 2nd and the 98th percentile of the volume's values (of an
// even subsample of at most about 2 million of them), as automaticRange widens it.
void defaultWindow(const VoxelVolume& volume, double& low, double& high);

// The slice's samples as 8-bit RGBA, row-major: `map` over [low, high], alpha `opacity`;
// samples outside the volume (NaN) fully transparent.
std::vector<std::uint8_t> sliceColours(const VolumeSlice& slice, double low, double high, Colormap map, double opacity);

#pragma once

#include <array>
#include <cstdint>
#include <string>

// What a TrackVis header says about where its points lie.
struct TrkGeometry {
  std::array<std::int16_t, 3> dim{};
  std::array<float, 3> voxelSize{};
  std::array<float, 16> voxToRas{};  // row-major; [15] = 0 means "not recorded"
  std::array<char, 4> voxelOrder{};  // e.g. "LPS\0"; all NUL means the TrackVis default, LPS
  std::int32_t version = 2;
};

// The float affine (row-major 4 x 4) that takes a TrackVis file's points ("voxmm": voxel
// corner at 0, millimetres along the voxel order's axes) to RAS+ millimetres, voxel centre at
// 0, computed as nibabel's streamlines loader computes it: voxmm -> voxel (voxel sizes),
// half a voxel, the flips and swaps from the header's voxel order to the order vox_to_ras
// implies, then vox_to_ras (identity when it is not recorded, or for version 1); in double,
// rounded to float at the end. False with `error` for a version other than 1 to 3, a voxel
// size that is zero or not finite, a vox_to_ras that gives no direction for some axis, and a
// voxel order that is not a permutation of the axes (e.g. "RAS", "LPS", "ASR").
bool trkVoxmmToRasmm(const TrkGeometry& geometry, std::array<float, 16>& affine, std::string& error);

// Orientation of each input axis of the 3 x 3 part of `affine` (row-major 4 x 4): the output
// axis it is closest to (0 = R, 1 = A, 2 = S) and the direction (+1 or -1), found from the
// closest rotation as nibabel's io_orientation does; axis -1 when a column is all but zero.
std::array<std::array<int, 2>, 3> affineOrientation(const std::array<double, 16>& affine);

#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "vec3.h"
#include "voxel_volume.h"

class MappedFile;

// Which of a NIfTI header's transforms places the voxels in scanner space.
enum class VolumePlacement { Sform, Qform, VoxelSizes };

// "sform", "qform" or "voxel sizes", as messages and the window name it.
const char* volumePlacementName(VolumePlacement placement);

// What a NIfTI-1 or NIfTI-2 header says about its voxels, in the reader's terms.
struct NiftiHeader {
  int version = 1;                 // 1 or 2
  bool swapped = false;            // stored in the other byte order than this machine's
  int datatype = 0;                // NIFTI_TYPE_*
  int bytesPerVoxel = 0;
  std::array<std::int64_t, 3> size{{1, 1, 1}};  // voxels along i, j, k
  std::int64_t volumes = 1;        // the product of dimensions 4 to 7
  std::uint64_t dataOffset = 0;    // vox_offset
  double slope = 1.0;              // scl_slope, 1 where the header has 0 or no finite value
  double inter = 0.0;              // scl_inter, 0 then
  std::array<double, 16> affine{}; // voxel index (centre at the integer) to RAS+ mm, row-major
  VolumePlacement placement = VolumePlacement::VoxelSizes;
  // Both a qform and an sform given (codes above 0): the farthest the two place a corner
  // voxel's centre apart, in mm; -1 otherwise.
  double qformSformGap = -1.0;
  std::string warning;             // a qform and an sform more than a voxel apart; else empty

  std::uint64_t volumeBytes() const;  // of one 3D volume
};

// Parses a NIfTI header from the first bytes of a file (at least 348 for NIfTI-1, 540 for
// NIfTI-2, either byte order) with the NIfTI C library's header types, swapping and checks.
// Placement follows nibabel: the sform when sform_code > 0, else the qform when qform_code
// > 0, else the voxel sizes about the volume's centre with x flipped (nibabel's base affine).
//
// Faults give false and `error` (without the file's name): too few bytes, no NIfTI magic,
// a separate .hdr/.img header, dimensions outside 1..7 or below 1, a data type that is not
// one of the integer or real types, a vox_offset inside the header, a voxel size that is zero,
// negative or not finite where the placement uses it, an affine that is not finite or is
// singular, sizes whose bytes overflow.
bool parseNiftiHeader(std::string_view bytes, NiftiHeader& header, std::string& error);

// One 3D volume of a NIfTI file, values scaled by scl_slope and scl_inter. An uncompressed
// .nii file is mapped (its voxels stay in the file's pages); a .nii.gz is decompressed into
// memory, only the volume shown.
class NiftiVolume : public VoxelVolume {
 public:
  // Opens `path` (.nii or .nii.gz; gzip is told by its bytes) and shows volume `index` of a
  // 4D (or higher) file. Null, with `error` one line naming the file and the fault, for a
  // missing or unreadable file, a header parseNiftiHeader refuses, an index beyond the
  // volumes, or data shorter than the dimensions need.
  static std::shared_ptr<NiftiVolume> open(const std::string& path, std::string& error, std::int64_t index = 0);

  const std::string& path() const { return path_; }
  const NiftiHeader& header() const { return header_; }
  std::int64_t index() const { return index_; }
  bool mapped() const;
  const std::array<std::int64_t, 3>& size() const override { return header_.size; }
  const std::array<double, 16>& affine() const override { return header_.affine; }

  // The scaled value of voxel (i, j, k); each index within size().
  double value(std::int64_t i, std::int64_t j, std::int64_t k) const override;
  // Every scaled value of the volume, i fastest.
  std::vector<float> values() const override;

  Vec3d voxelToWorld(const Vec3d& ijk) const override;
  Vec3d worldToVoxel(const Vec3d& ras) const override;

 private:
  NiftiVolume() = default;

  std::string path_;
  NiftiHeader header_;
  std::int64_t index_ = 0;
  std::shared_ptr<MappedFile> file_;
  std::vector<char> copy_;
  const char* voxels_ = nullptr;  // the first byte of the shown volume
  std::array<double, 16> inverse_{};
  double (*read_)(const char*) = nullptr;
};

#pragma once

// Properties of the NIfTI header parser that hold for every input, shared by its fuzz target
// and by the test that replays the seed corpus: a refusal says why on one line; an accepted
// header has at least one voxel along every axis and one volume, a data offset past the
// header, a voxel size the type gives, a count of data bytes that does not overflow, and a
// placement that is finite and can be inverted.

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "nifti_volume.h"

namespace nifti_properties {

inline bool oneLine(const std::string& text) {
  return text.find('\n') == std::string::npos && text.find('\r') == std::string::npos;
}

inline const char* violation(std::string_view bytes) {
  NiftiHeader header;
  std::string error;
  if (!parseNiftiHeader(bytes, header, error)) {
    if (error.empty()) return "a refusal says why";
    if (!oneLine(error)) return "the message is one line";
    return nullptr;
  }
  if (!error.empty()) return "an accepted header leaves no message";
  if (!oneLine(header.warning)) return "the warning is one line";
  if (header.version != 1 && header.version != 2) return "the version is 1 or 2";
  if (header.dataOffset < (header.version == 1 ? 352u : 544u)) return "the data starts past the header";
  const int b = header.bytesPerVoxel;
  if (b != 1 && b != 2 && b != 4 && b != 8) return "a voxel takes 1, 2, 4 or 8 bytes";
  std::uint64_t total = 1;
  for (const std::int64_t n : header.size) {
    if (n < 1) return "every axis has a voxel";
    if (__builtin_mul_overflow(total, static_cast<std::uint64_t>(n), &total)) return "the voxels can be counted";
  }
  if (header.volumes < 1) return "there is a volume";
  if (__builtin_mul_overflow(total, static_cast<std::uint64_t>(header.volumes), &total) ||
      __builtin_mul_overflow(total, static_cast<std::uint64_t>(b), &total) ||
      total > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
    return "the data's bytes can be counted";
  for (const double v : header.affine) {
    if (!std::isfinite(v)) return "the affine is finite";
  }
  const auto& m = header.affine;
  const double det = m[0] * (m[5] * m[10] - m[6] * m[9]) - m[1] * (m[4] * m[10] - m[6] * m[8]) +
                     m[2] * (m[4] * m[9] - m[5] * m[8]);
  if (!(det != 0)) return "the affine can be inverted";
  if (!(header.slope != 0 && std::isfinite(header.slope) && std::isfinite(header.inter))) return "the scaling is finite";
  return nullptr;
}

}  // namespace nifti_properties

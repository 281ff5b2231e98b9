#pragma once

// Streamline files written for the reader tests, independently of the readers: .tck of any
// datatype and TrackVis files, and patches of their bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "vec3.h"

namespace format_test {

inline void putBytes(std::string& bytes, std::size_t at, const void* value, std::size_t n) {
  ASSERT_LE(at + n, bytes.size());
  std::memcpy(&bytes[at], value, n);
}
inline void putFloat(std::string& bytes, std::size_t at, float v) { putBytes(bytes, at, &v, 4); }
inline void putInt32(std::string& bytes, std::size_t at, std::int32_t v) { putBytes(bytes, at, &v, 4); }

// Byte offsets of the TrackVis header fields (little-endian samples).
constexpr std::size_t kVoxelSize = 12, kVoxToRas = 440, kVoxelOrder = 948, kCount = 988, kVersion = 992,
                      kHeaderSize = 996;

inline void putVoxToRas(std::string& bytes, const std::vector<float>& m) {
  for (std::size_t i = 0; i < 16; ++i) putFloat(bytes, kVoxToRas + 4 * i, m[i]);
}

// A .tck of the given streamlines (each followed by a NaN triplet, the data by an Inf one)
// in `datatype`, with `extraHeader` lines before the file field. The data offset is the
// smallest multiple of `offsetMultiple` after the header.
template <typename T>
std::string tckBytes(const char* datatype, bool bigEndian, const std::vector<Polyline>& streamlines,
                     const std::string& extraHeader = "", std::size_t offsetMultiple = 1) {
  std::string data;
  const auto put = [&](double value) {
    const T v = static_cast<T>(value);
    char b[sizeof(T)];
    std::memcpy(b, &v, sizeof(T));
    if (bigEndian) {
      for (std::size_t i = 0; i < sizeof(T) / 2; ++i) std::swap(b[i], b[sizeof(T) - 1 - i]);
    }
    data.append(b, sizeof(T));
  };
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  for (const Polyline& p : streamlines) {
    for (const Vec3d& v : p) put(v.x), put(v.y), put(v.z);
    put(nan), put(nan), put(nan);
  }
  put(inf), put(inf), put(inf);
  std::string header = "mrtrix tracks\ncount: " + std::to_string(streamlines.size()) + "\ndatatype: " + datatype +
                       "\n" + extraHeader + "file: . ";
  // The offset's own digits count towards it.
  std::size_t offset = header.size() + 8;
  offset = (offset + offsetMultiple - 1) / offsetMultiple * offsetMultiple;
  header += std::to_string(offset) + "\nEND\n";
  header.resize(offset, ' ');
  header[offset - 1] = '\n';
  return header + data;
}

// A little-endian TrackVis file of the given streamlines whose points read back as written.
inline std::string trkOf(const std::vector<Polyline>& streamlines) {
  std::string bytes(1000, '\0');
  std::memcpy(&bytes[0], "TRACK", 5);
  const std::int16_t dim[3] = {10, 10, 10};
  std::memcpy(&bytes[6], dim, 6);
  const float one = 1.0f, half = 0.5f;
  for (std::size_t i = 0; i < 3; ++i) putFloat(bytes, kVoxelSize + 4 * i, one);
  // vox_to_ras moves by the half voxel the reader takes off: the points come out as written.
  putVoxToRas(bytes, {1, 0, 0, half, 0, 1, 0, half, 0, 0, 1, half, 0, 0, 0, 1});
  putBytes(bytes, kVoxelOrder, "RAS", 4);
  putInt32(bytes, kCount, static_cast<std::int32_t>(streamlines.size()));
  putInt32(bytes, kVersion, 2);
  putInt32(bytes, kHeaderSize, 1000);
  for (const Polyline& p : streamlines) {
    const auto n = static_cast<std::int32_t>(p.size());
    bytes.append(reinterpret_cast<const char*>(&n), 4);
    for (const Vec3d& v : p) {
      for (const double c : {v.x, v.y, v.z}) {
        const auto f = static_cast<float>(c);
        bytes.append(reinterpret_cast<const char*>(&f), 4);
      }
    }
  }
  return bytes;
}

}  // namespace format_test

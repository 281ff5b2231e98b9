#include "trk_reader.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <string>

#include "format_support.h"
#include "model_memory.h"
#include "trk_affine.h"

using format_support::atByte;
using format_support::ByteOrder;
using format_support::load;

namespace {

constexpr std::size_t kHeaderBytes = 1000;

// Byte offsets of the header fields that reading needs.
constexpr std::size_t kDim = 6;
constexpr std::size_t kVoxelSize = 12;
constexpr std::size_t kScalars = 36;
constexpr std::size_t kProperties = 238;
constexpr std::size_t kVoxToRas = 440;
constexpr std::size_t kVoxelOrder = 948;
constexpr std::size_t kCount = 988;
constexpr std::size_t kVersion = 992;
constexpr std::size_t kHeaderSize = 996;

struct TrkLayout {
  ByteOrder order = ByteOrder::little;
  std::int64_t streamlines = 0;  // 0: up to the end of the file
  std::size_t valuesPerPoint = 3;
  std::size_t properties = 0;
  std::array<float, 16> affine{};
  bool identity = true;
};

bool readHeader(std::string_view bytes, TrkLayout& layout, std::string& error) {
  if (bytes.size() < kHeaderBytes) {
    error = "the header needs " + std::to_string(kHeaderBytes) + " bytes, the file has " +
            std::to_string(bytes.size());
    return false;
  }
  if (bytes.substr(0, 5) != "TRACK") {
    error = "not a TrackVis file: it does not start with \"TRACK\"";
    return false;
  }
  const char* const h = bytes.data();
  if (load<std::int32_t>(h + kHeaderSize, ByteOrder::little) == 1000) {
    layout.order = ByteOrder::little;
  } else if (load<std::int32_t>(h + kHeaderSize, ByteOrder::big) == 1000) {
    layout.order = ByteOrder::big;
  } else {
    error = atByte(kHeaderSize, "hdr_size is " + std::to_string(load<std::int32_t>(h + kHeaderSize, ByteOrder::little)) +
                                    ", not 1000 in either byte order");
    return false;
  }
  const ByteOrder order = layout.order;
  const std::int16_t scalars = load<std::int16_t>(h + kScalars, order);
  const std::int16_t properties = load<std::int16_t>(h + kProperties, order);
  const std::int32_t count = load<std::int32_t>(h + kCount, order);
  if (scalars < 0 || properties < 0 || count < 0) {
    const std::size_t at = scalars < 0 ? kScalars : properties < 0 ? kProperties : kCount;
    const char* const what = scalars < 0 ? "n_scalars" : properties < 0 ? "n_properties" : "n_count";
    const std::int32_t value = scalars < 0 ? scalars : properties < 0 ? properties : count;
    error = atByte(at, std::string(what) + " is " + std::to_string(value) + ", a negative count");
    return false;
  }
  layout.valuesPerPoint = 3 + static_cast<std::size_t>(scalars);
  layout.properties = static_cast<std::size_t>(properties);
  layout.streamlines = count;

  TrkGeometry geometry;
  for (std::size_t i = 0; i < 3; ++i) {
    geometry.dim[i] = load<std::int16_t>(h + kDim + 2 * i, order);
    geometry.voxelSize[i] = load<float>(h + kVoxelSize + 4 * i, order);
  }
  for (std::size_t i = 0; i < 16; ++i) geometry.voxToRas[i] = load<float>(h + kVoxToRas + 4 * i, order);
  for (std::size_t i = 0; i < 4; ++i) geometry.voxelOrder[i] = h[kVoxelOrder + i];
  geometry.version = load<std::int32_t>(h + kVersion, order);
  if (!trkVoxmmToRasmm(geometry, layout.affine, error)) return false;
  static const std::array<float, 16> kIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  layout.identity = layout.affine == kIdentity;
  return true;
}

class PointMapper {
 public:
  explicit PointMapper(const TrkLayout& layout) : a_(layout.affine), identity_(layout.identity) {}

  // x' = (x a00 + y a01 + z a02) + a03 and so on, in float as nibabel applies it.
  Vec3d map(float x, float y, float z) const {
    if (identity_) return {x, y, z};
    const auto row = [&](std::size_t i) {
      const float rotated = x * a_[i * 4] + y * a_[i * 4 + 1] + z * a_[i * 4 + 2];
      return static_cast<double>(rotated + a_[i * 4 + 3]);
    };
    return {row(0), row(1), row(2)};
  }

 private:
  std::array<float, 16> a_;
  bool identity_;
};

void readStreamlines(std::string_view bytes, const TrkLayout& layout, CurveFileContent& content) {
  const PointMapper mapper(layout);
  const ByteOrder order = layout.order;
  const std::size_t pointBytes = 4 * layout.valuesPerPoint;
  const std::size_t propertyBytes = 4 * layout.properties;
  const char* const data = bytes.data();
  const std::size_t size = bytes.size();
  std::size_t at = kHeaderBytes;
  // The points in doubles take twice the file's floats at most: fresh memory, best in huge pages.
  ModelHeap heap((size - at) * 2 * 9 / 8);
  for (std::int64_t s = 1; layout.streamlines == 0 || s <= layout.streamlines; ++s) {
    if (s % 1024 == 0) heap.poll();
    if (at == size) {
      if (layout.streamlines != 0) {
        content.error = atByte(at, "the file ends after " + std::to_string(s - 1) + " of the " +
                                       std::to_string(layout.streamlines) + " streamlines that n_count declares");
      }
      return;
    }
    if (size - at < 4) {
      content.error = atByte(at, "the file ends within the point count of streamline " + std::to_string(s));
      return;
    }
    const std::int32_t points = load<std::int32_t>(data + at, order);
    if (points < 0) {
      content.error = atByte(at, "streamline " + std::to_string(s) + " has a negative point count, " + std::to_string(points));
      return;
    }
    at += 4;
    const auto n = static_cast<std::size_t>(points);
    // n < 2^31 and pointBytes < 2^17: the product fits in 64 bits.
    const std::uint64_t need = std::uint64_t{n} * pointBytes + propertyBytes;
    if (need > size - at) {
      content.error = atByte(at, "streamline " + std::to_string(s) + " declares " + std::to_string(n) +
                                     " points, more than the rest of the file holds");
      return;
    }
    Polyline polyline;
    polyline.reserve(n);
    for (std::size_t p = 0; p < n; ++p, at += pointBytes) {
      const float x = load<float>(data + at, order);
      const float y = load<float>(data + at + 4, order);
      const float z = load<float>(data + at + 8, order);
      const Vec3d v = mapper.map(x, y, z);
      if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) {
        content.error = atByte(at, "point " + std::to_string(p + 1) + " of streamline " + std::to_string(s) +
                                       " is not a finite number");
        return;
      }
      polyline.push_back(v);
    }
    at += propertyBytes;
    content.polylines.push_back(std::move(polyline));
  }
}

}  // namespace

CurveFileContent parseTrk(std::string_view bytes) {
  CurveFileContent content;
  TrkLayout layout;
  if (readHeader(bytes, layout, content.error)) readStreamlines(bytes, layout, content);
  format_support::setCounts(content);
  return content;
}

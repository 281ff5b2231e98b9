#include "trk_reader.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iterator>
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

// The points of a streamline in RAS+ mm: x' = (x a00 + y a01 + z a02) + a03 and so on, in
// float as nibabel applies the affine (not at all when it is the identity). As an iterator,
// so that a Polyline is built from the file in one allocation without filling it twice.
template <ByteOrder kOrder, bool kIdentity>
class PointIterator {
 public:
  using iterator_category = std::random_access_iterator_tag;
  using value_type = Vec3d;
  using difference_type = std::ptrdiff_t;
  using pointer = const Vec3d*;
  using reference = Vec3d;

  PointIterator(const char* at, std::size_t stride, const std::array<float, 16>& a) : at_(at), stride_(stride), a_(&a) {}

  Vec3d operator*() const {
    const float x = load<float, kOrder>(at_);
    const float y = load<float, kOrder>(at_ + 4);
    const float z = load<float, kOrder>(at_ + 8);
    if constexpr (kIdentity) {
      return {x, y, z};
    } else {
      const std::array<float, 16>& a = *a_;
      const auto row = [&](std::size_t i) {
        const float rotated = x * a[i * 4] + y * a[i * 4 + 1] + z * a[i * 4 + 2];
        return static_cast<double>(rotated + a[i * 4 + 3]);
      };
      return {row(0), row(1), row(2)};
    }
  }
  PointIterator& operator++() {
    at_ += stride_;
    return *this;
  }
  difference_type operator-(const PointIterator& other) const {
    return static_cast<difference_type>(static_cast<std::size_t>(at_ - other.at_) / stride_);
  }
  bool operator==(const PointIterator& other) const { return at_ == other.at_; }
  bool operator!=(const PointIterator& other) const { return at_ != other.at_; }

 private:
  const char* at_;
  std::size_t stride_;
  const std::array<float, 16>* a_;
};

// Index of the first point with a coordinate that is not finite; the size when there is none.
std::size_t firstNonFinite(const Polyline& polyline) {
  for (std::size_t i = 0; i < polyline.size(); ++i) {
    const Vec3d& v = polyline[i];
    if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) return i;
  }
  return polyline.size();
}

template <ByteOrder kOrder, bool kIdentity>
void readStreamlines(std::string_view bytes, const TrkLayout& layout, CurveFileContent& content) {
  using Points = PointIterator<kOrder, kIdentity>;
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
    const std::int32_t points = load<std::int32_t, kOrder>(data + at);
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
    const char* const first = data + at;
    Polyline polyline(Points(first, pointBytes, layout.affine), Points(first + n * pointBytes, pointBytes, layout.affine));
    const std::size_t bad = firstNonFinite(polyline);
    if (bad < n) {
      content.error = atByte(at + bad * pointBytes, "point " + std::to_string(bad + 1) + " of streamline " +
                                                        std::to_string(s) + " is not a finite number");
      return;
    }
    at += n * pointBytes + propertyBytes;
    content.polylines.push_back(std::move(polyline));
  }
}

}  // namespace

CurveFileContent parseTrk(std::string_view bytes) {
  CurveFileContent content;
  TrkLayout layout;
  if (readHeader(bytes, layout, content.error)) {
    const bool big = layout.order == ByteOrder::big;
    if (layout.identity) {
      big ? readStreamlines<ByteOrder::big, true>(bytes, layout, content)
          : readStreamlines<ByteOrder::little, true>(bytes, layout, content);
    } else {
      big ? readStreamlines<ByteOrder::big, false>(bytes, layout, content)
          : readStreamlines<ByteOrder::little, false>(bytes, layout, content);
    }
  }
  format_support::setCounts(content);
  return content;
}

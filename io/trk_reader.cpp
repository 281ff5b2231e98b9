#include "trk_reader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "format_support.h"
#include "parallel_polylines.h"
#include "record_iterator.h"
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

// A point of a streamline in RAS+ mm: x' = (x a00 + y a01 + z a02) + a03 and so on, in float
// as nibabel applies the affine (not at all when it is the identity).
template <ByteOrder kOrder, bool kIdentity>
class PointDecoder {
 public:
  explicit PointDecoder(const std::array<float, 16>& a) : a_(a) {}

  Vec3d operator()(const char* record) const {
    const float x = load<float, kOrder>(record);
    const float y = load<float, kOrder>(record + 4);
    const float z = load<float, kOrder>(record + 8);
    if constexpr (kIdentity) {
      return {x, y, z};
    } else {
      const auto row = [&](std::size_t i) {
        const float rotated = x * a_[i * 4] + y * a_[i * 4 + 1] + z * a_[i * 4 + 2];
        return static_cast<double>(rotated + a_[i * 4 + 3]);
      };
      return {row(0), row(1), row(2)};
    }
  }

 private:
  std::array<float, 16> a_;
};

bool notFinite(const Vec3d& v) { return !std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z); }

// Where a streamline's points that are not finite were left out: the first one's index in
// the file, and how many.
struct LeftOut {
  std::size_t first = 0;
  std::size_t points = 0;
};

// Takes the points that are not finite out of `polyline`, keeping the others in order.
LeftOut leaveOutNonFinite(Polyline& polyline) {
  LeftOut out;
  const auto bad = std::find_if(polyline.begin(), polyline.end(), notFinite);
  if (bad == polyline.end()) return out;
  out.first = static_cast<std::size_t>(bad - polyline.begin());
  const auto end = std::remove_if(bad, polyline.end(), notFinite);
  out.points = static_cast<std::size_t>(polyline.end() - end);
  polyline.erase(end, polyline.end());
  return out;
}

struct Span {
  std::size_t at;      // the first point
  std::size_t points;
};

// Where the streamlines' points lie, up to n_count streamlines, the end of the file or the
// first fault of their counts (which sets `error`).
template <ByteOrder kOrder>
std::vector<Span> streamlineSpans(std::string_view bytes, const TrkLayout& layout, std::string& error) {
  const std::size_t pointBytes = 4 * layout.valuesPerPoint;
  const std::size_t propertyBytes = 4 * layout.properties;
  const std::size_t size = bytes.size();
  std::vector<Span> spans;
  std::size_t at = kHeaderBytes;
  for (std::int64_t s = 1; layout.streamlines == 0 || s <= layout.streamlines; ++s) {
    if (at == size) {
      if (layout.streamlines != 0) {
        error = atByte(at, "the file ends after " + std::to_string(s - 1) + " of the " +
                               std::to_string(layout.streamlines) + " streamlines that n_count declares");
      }
      break;
    }
    if (size - at < 4) {
      error = atByte(at, "the file ends within the point count of streamline " + std::to_string(s));
      break;
    }
    const std::int32_t points = load<std::int32_t, kOrder>(bytes.data() + at);
    if (points < 0) {
      error = atByte(at, "streamline " + std::to_string(s) + " has a negative point count, " + std::to_string(points));
      break;
    }
    at += 4;
    const auto n = static_cast<std::size_t>(points);
    // n < 2^31 and pointBytes < 2^17: the product fits in 64 bits.
    if (std::uint64_t{n} * pointBytes + propertyBytes > size - at) {
      error = atByte(at, "streamline " + std::to_string(s) + " declares " + std::to_string(n) +
                             " points, more than the rest of the file holds");
      break;
    }
    spans.push_back({at, n});
    at += n * pointBytes + propertyBytes;
  }
  return spans;
}

template <ByteOrder kOrder, bool kIdentity>
void readStreamlines(std::string_view bytes, const TrkLayout& layout, CurveFileContent& content) {
  using Points = RecordIterator<PointDecoder<kOrder, kIdentity>>;
  const PointDecoder<kOrder, kIdentity> decode(layout.affine);
  const std::size_t pointBytes = 4 * layout.valuesPerPoint;
  std::string countError;
  const std::vector<Span> spans = streamlineSpans<kOrder>(bytes, layout, countError);
  std::size_t points = 0;
  for (const Span& span : spans) points += span.points;
  // Each streamline's points in one allocation, straight from the file. nibabel keeps a point
  // that is not finite; it cannot be drawn, so it is left out, and its streamline kept (so
  // streamline i is still curve i).
  std::vector<LeftOut> leftOut(spans.size());
  const char* const data = bytes.data();
  parallel_polylines::build(content.polylines, spans.size(), points, [&](std::size_t i, Polyline& polyline) {
    const char* const first = data + spans[i].at;
    polyline.assign(Points(first, pointBytes, decode), Points(first + spans[i].points * pointBytes, pointBytes, decode));
    leftOut[i] = leaveOutNonFinite(polyline);
    return true;
  });
  const auto firstBad = std::find_if(leftOut.begin(), leftOut.end(), [](const LeftOut& l) { return l.points > 0; });
  if (firstBad == leftOut.end()) {
    content.error = std::move(countError);
    return;
  }
  // The earliest fault is named; it lies before any fault of the counts.
  std::size_t total = 0;
  for (const LeftOut& l : leftOut) total += l.points;
  const auto s = static_cast<std::size_t>(firstBad - leftOut.begin());
  content.error = atByte(spans[s].at + firstBad->first * pointBytes,
                         "point " + std::to_string(firstBad->first + 1) + " of streamline " + std::to_string(s + 1) +
                             " is not a finite number; " + std::to_string(total) +
                             (total == 1 ? " such point is" : " such points are") +
                             " left out, their streamlines kept");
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

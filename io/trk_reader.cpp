#include "trk_reader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "format_support.h"
#include "parallel_polylines.h"
#include "record_iterator.h"
#include "thread_runner.h"
#include "trk_affine.h"
#include "trk_header.h"

using format_support::atByte;
using format_support::ByteOrder;
using format_support::load;

namespace {

constexpr std::size_t kHeaderBytes = trk_header::kBytes;
using trk_header::kCount;
using trk_header::kDim;
using trk_header::kHeaderSize;
using trk_header::kProperties;
using trk_header::kScalars;
using trk_header::kVersion;
using trk_header::kVoxelOrder;
using trk_header::kVoxelSize;
using trk_header::kVoxToRas;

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
    layout.bigEndian = false;
  } else if (load<std::int32_t>(h + kHeaderSize, ByteOrder::big) == 1000) {
    layout.bigEndian = true;
  } else {
    error = atByte(kHeaderSize, "hdr_size is " + std::to_string(load<std::int32_t>(h + kHeaderSize, ByteOrder::little)) +
                                    ", not 1000 in either byte order");
    return false;
  }
  const ByteOrder order = layout.bigEndian ? ByteOrder::big : ByteOrder::little;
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

  void decode(const char* record, float out[3]) const {
    const float x = load<float, kOrder>(record);
    const float y = load<float, kOrder>(record + 4);
    const float z = load<float, kOrder>(record + 8);
    if constexpr (kIdentity) {
      out[0] = x;
      out[1] = y;
      out[2] = z;
    } else {
      for (std::size_t i = 0; i < 3; ++i) {
        const float rotated = x * a_[i * 4] + y * a_[i * 4 + 1] + z * a_[i * 4 + 2];
        out[i] = rotated + a_[i * 4 + 3];
      }
    }
  }
  Vec3d operator()(const char* record) const {
    float p[3];
    decode(record, p);
    return {p[0], p[1], p[2]};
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

// The reading's message: the first point left out, and how many were, when any was (it lies
// before any fault of the counts); the scan's otherwise.
std::string readingMessage(const TrkScan& scan, const std::vector<LeftOut>& leftOut) {
  const auto firstBad = std::find_if(leftOut.begin(), leftOut.end(), [](const LeftOut& l) { return l.points > 0; });
  if (firstBad == leftOut.end()) return scan.error;
  std::size_t total = 0;
  for (const LeftOut& l : leftOut) total += l.points;
  const auto s = static_cast<std::size_t>(firstBad - leftOut.begin());
  return atByte(scan.at[s] + firstBad->first * scan.layout.pointBytes(),
                "point " + std::to_string(firstBad->first + 1) + " of streamline " + std::to_string(s + 1) +
                    " is not a finite number; " + std::to_string(total) +
                    (total == 1 ? " such point is" : " such points are") + " left out, their streamlines kept");
}

// Where the streamlines' points lie, up to n_count streamlines, the end of the file or the
// first fault of their counts (which sets `scan.error`).
template <ByteOrder kOrder>
void walkStreamlines(std::string_view bytes, TrkScan& scan, const std::function<void(std::uint64_t)>& walked) {
  const TrkLayout& layout = scan.layout;
  const std::size_t pointBytes = layout.pointBytes();
  const std::size_t propertyBytes = 4 * layout.properties;
  const std::size_t size = bytes.size();
  std::size_t at = kHeaderBytes;
  std::uint64_t nextStep = kTrkWalkStep;
  for (std::int64_t s = 1; layout.streamlines == 0 || s <= layout.streamlines; ++s) {
    if (walked && at >= nextStep) {
      walked(at);
      nextStep = at + kTrkWalkStep;
    }
    if (at == size) {
      if (layout.streamlines != 0) {
        scan.error = atByte(at, "the file ends after " + std::to_string(s - 1) + " of the " +
                                    std::to_string(layout.streamlines) + " streamlines that n_count declares");
      }
      break;
    }
    if (size - at < 4) {
      scan.error = atByte(at, "the file ends within the point count of streamline " + std::to_string(s));
      break;
    }
    const std::int32_t points = load<std::int32_t, kOrder>(bytes.data() + at);
    if (points < 0) {
      scan.error =
          atByte(at, "streamline " + std::to_string(s) + " has a negative point count, " + std::to_string(points));
      break;
    }
    at += 4;
    const auto n = static_cast<std::size_t>(points);
    // n < 2^31 and pointBytes < 2^17: the product fits in 64 bits.
    if (std::uint64_t{n} * pointBytes + propertyBytes > size - at) {
      scan.error = atByte(at, "streamline " + std::to_string(s) + " declares " + std::to_string(n) +
                                  " points, more than the rest of the file holds");
      break;
    }
    scan.at.push_back(at);
    scan.count.push_back(static_cast<std::uint32_t>(n));
    scan.points += n;
    at += n * pointBytes + propertyBytes;
  }
}

template <ByteOrder kOrder, bool kIdentity>
std::vector<Polyline> polylinesOf(std::string_view bytes, const TrkScan& scan, std::size_t curves, std::string& error) {
  using Points = RecordIterator<PointDecoder<kOrder, kIdentity>>;
  const PointDecoder<kOrder, kIdentity> decode(scan.layout.affine);
  const std::size_t pointBytes = scan.layout.pointBytes();
  std::size_t points = 0;
  for (std::size_t i = 0; i < curves; ++i) points += scan.count[i];
  // Each streamline's points in one allocation, straight from the file. nibabel keeps a point
  // that is not finite; it cannot be drawn, so it is left out, and its streamline kept (so
  // streamline i is still curve i).
  std::vector<LeftOut> leftOut(curves);
  const char* const data = bytes.data();
  std::vector<Polyline> polylines;
  const parallel_polylines::Built built =
      parallel_polylines::build(polylines, curves, points, [&](std::size_t i, Polyline& polyline) {
        const char* const first = data + scan.at[i];
        polyline.assign(Points(first, pointBytes, decode),
                        Points(first + std::size_t{scan.count[i]} * pointBytes, pointBytes, decode));
        leftOut[i] = leaveOutNonFinite(polyline);
        return true;
      });
  // Points that ran out of memory are the first fault: every streamline after them is gone.
  error = built.kept < curves ? format_support::pointsOutOfMemory(built.kept, curves) : readingMessage(scan, leftOut);
  return polylines;
}

// Streamlines per part of the decoding: about this many points each (384 KiB of triplets;
// the file's pages of every part in hand stay resident until it is done).
constexpr std::uint64_t kPointsPerPart = std::uint64_t{1} << 15;

template <ByteOrder kOrder, bool kIdentity>
void tripletsOf(std::string_view bytes, const TrkScan& scan, std::size_t curves, float* out,
                std::vector<std::uint32_t>& kept, std::string& error,
                const std::function<void(std::uint64_t, std::uint64_t)>& doneWith) {
  const PointDecoder<kOrder, kIdentity> decode(scan.layout.affine);
  const std::size_t pointBytes = scan.layout.pointBytes();
  const std::size_t propertyBytes = 4 * scan.layout.properties;
  // Parts of whole streamlines: the first streamline of each and where its points go.
  std::vector<std::size_t> partFirst;
  std::vector<std::uint64_t> partOut;
  std::uint64_t points = 0, inPart = 0;
  for (std::size_t i = 0; i < curves; ++i) {
    if (i == 0 || inPart >= kPointsPerPart) {
      partFirst.push_back(i);
      partOut.push_back(points);
      inPart = 0;
    }
    inPart += scan.count[i];
    points += scan.count[i];
  }
  partFirst.push_back(curves);
  const std::size_t parts = partFirst.size() - 1;
  kept.assign(curves, 0);
  std::vector<LeftOut> leftOut(curves);
  RunOptions options;
  options.threads = points < (std::uint64_t{1} << 20) ? 1 : 0;
  runParts(
      parts,
      [&](std::size_t part) {
        float* to = out + 3 * partOut[part];
        for (std::size_t i = partFirst[part]; i < partFirst[part + 1]; ++i) {
          const char* record = bytes.data() + scan.at[i];
          float* const start = to;
          // A point that is not finite is written over by the next one, as it is left out.
          for (std::uint32_t k = 0; k < scan.count[i]; ++k, record += pointBytes) {
            decode.decode(record, to);
            if (std::isfinite(to[0]) && std::isfinite(to[1]) && std::isfinite(to[2])) {
              to += 3;
            } else if (leftOut[i].points++ == 0) {
              leftOut[i].first = k;
            }
          }
          kept[i] = static_cast<std::uint32_t>((to - start) / 3);
          // The streamline's share stays whole: points left out leave a gap after it.
          to = start + 3 * std::size_t{scan.count[i]};
        }
        if (doneWith) {
          const std::size_t last = partFirst[part + 1] - 1;
          doneWith(scan.at[partFirst[part]] - 4, scan.at[last] + std::uint64_t{scan.count[last]} * pointBytes + propertyBytes);
        }
      },
      options);
  error = readingMessage(scan, leftOut);
}

// Calls f(order, identity): the byte order of `layout` and whether its affine is the
// identity, as std::integral_constants for the templates above.
template <typename F>
decltype(auto) withDecoder(const TrkLayout& layout, F&& f) {
  using Little = std::integral_constant<ByteOrder, ByteOrder::little>;
  using Big = std::integral_constant<ByteOrder, ByteOrder::big>;
  if (layout.identity) return layout.bigEndian ? f(Big{}, std::true_type{}) : f(Little{}, std::true_type{});
  return layout.bigEndian ? f(Big{}, std::false_type{}) : f(Little{}, std::false_type{});
}

}  // namespace

TrkScan scanTrk(std::string_view bytes, const std::function<void(std::uint64_t)>& walked) {
  TrkScan scan;
  if (!readHeader(bytes, scan.layout, scan.error)) return scan;
  scan.headerRead = true;
  scan.layout.bigEndian ? walkStreamlines<ByteOrder::big>(bytes, scan, walked)
                        : walkStreamlines<ByteOrder::little>(bytes, scan, walked);
  return scan;
}

std::vector<Polyline> trkPolylines(std::string_view bytes, const TrkScan& scan, std::size_t curves, std::string& error) {
  const std::size_t kept = std::min(curves, scan.at.size());
  return withDecoder(scan.layout, [&](auto order, auto identity) {
    return polylinesOf<decltype(order)::value, decltype(identity)::value>(bytes, scan, kept, error);
  });
}

void trkTriplets(std::string_view bytes, const TrkScan& scan, std::size_t curves, float* out,
                 std::vector<std::uint32_t>& kept, std::string& error,
                 const std::function<void(std::uint64_t, std::uint64_t)>& doneWith) {
  const std::size_t read = std::min(curves, scan.at.size());
  withDecoder(scan.layout, [&](auto order, auto identity) {
    tripletsOf<decltype(order)::value, decltype(identity)::value>(bytes, scan, read, out, kept, error, doneWith);
  });
}

CurveFileContent parseTrk(std::string_view bytes) {
  CurveFileContent content;
  const TrkScan scan = scanTrk(bytes);
  content.polylines = trkPolylines(bytes, scan, scan.at.size(), content.error);
  format_support::setCounts(content);
  return content;
}

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "curve_file_content.h"

// Parses a TrackVis file (.trk): the 1000-byte header (magic "TRACK"; its byte order is the
// one in which hdr_size reads 1000), then per streamline an int32 point count, the points
// (x, y, z and n_scalars floats each) and n_properties floats. n_count streamlines are read,
// or up to the end of the file when n_count is 0. The points are taken to RAS+ millimetres
// with the affine of trkVoxmmToRasmm, in float arithmetic, as nibabel's streamlines give
// them.
//
// Faults (a short header, no magic, hdr_size not 1000 in either byte order, a negative
// count, a header whose geometry cannot be used, a streamline larger than the rest of the
// file, fewer streamlines than n_count) give `error` naming the byte offset or header field;
// the streamlines completed before the fault are kept. A point with a coordinate that is not
// finite (NaN or Inf), which nibabel keeps as it is, is left out of its streamline: the
// streamline stays, with its other points in order, and `error` names the first such point
// and how many there are. Allocates only for streamlines that are in the bytes.
CurveFileContent parseTrk(std::string_view bytes);

// The steps parseTrk takes, for readers that put the points somewhere else (a compact
// store): where the streamlines lie, then their points.
// The header's size: the first streamline's count follows it.
constexpr std::uint64_t kTrkHeaderBytes = 1000;

struct TrkLayout {
  bool bigEndian = false;
  std::int64_t streamlines = 0;  // n_count; 0: up to the end of the file
  std::size_t valuesPerPoint = 3;
  std::size_t properties = 0;
  std::array<float, 16> affine{};
  bool identity = true;
  std::size_t pointBytes() const { return 4 * valuesPerPoint; }
};

struct TrkScan {
  bool headerRead = false;  // the header was read; layout holds what it says
  TrkLayout layout;
  // Per streamline, in file order: the byte offset of its first point and its point count.
  std::vector<std::uint64_t> at;
  std::vector<std::uint32_t> count;
  std::uint64_t points = 0;  // the sum of count
  std::string error;         // a fault of the header or of the counts; points are not looked at
};

// Reads the header and walks the point counts, which chain each streamline to the next (one
// thread). `walked(offset)` is called, if given, each time the walk has passed another
// `kTrkWalkStep` bytes, with the offset reached: the bytes before it are not read again.
constexpr std::uint64_t kTrkWalkStep = std::uint64_t{32} << 20;
TrkScan scanTrk(std::string_view bytes, const std::function<void(std::uint64_t offset)>& walked = {});

// The points of the first `curves` streamlines of `scan` (at most all) in RAS+ mm, from the
// bytes it walked, on every usable core, points that are not finite left out; `error` is
// parseTrk's message.
std::vector<Polyline> trkPolylines(std::string_view bytes, const TrkScan& scan, std::size_t curves,
                                   std::string& error);

// The same points as float triplets into `out`, which has room for the points the scan counts
// in the first `curves` streamlines: streamline i from triplet count[0] + ... + count[i - 1]
// on, `kept[i]` points of it (fewer than the scan's count where points were left out, which
// leaves a gap after it). `doneWith(from, to)`, if given, is called from the reading threads
// once the bytes in [from, to) are read.
void trkTriplets(std::string_view bytes, const TrkScan& scan, std::size_t curves, float* out,
                 std::vector<std::uint32_t>& kept, std::string& error,
                 const std::function<void(std::uint64_t from, std::uint64_t to)>& doneWith = {});

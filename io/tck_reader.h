#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "curve_file_content.h"

// Parses an MRtrix track file (.tck): the text header ("mrtrix tracks", then "key: value"
// lines, where a key that repeats or a line without a colon continues a multi-line field,
// ended by "END"), then point triplets from the offset that "file: . OFFSET" gives (right
// after the END line when there is no file field) in the "datatype" given, in any letter
// case as MRtrix takes it: Float32LE (also when none is given), Float32BE, Float64LE or
// Float64BE. A triplet of NaNs ends a
// streamline (empty streamlines are skipped, as MRtrix and nibabel do), a triplet of
// infinities ends the data; what follows it is ignored.
//
// Faults (no magic line, no END, a bad offset or datatype, a point with a non-finite
// coordinate, data that ends before the end marker, a streamline of 2^32 points or more)
// give `error` naming the header line or the byte offset; the streamlines completed before
// the fault are kept. Allocates only for streamlines that are in the bytes.
CurveFileContent parseTck(std::string_view bytes);

// The two steps parseTck takes, for readers that keep the points where they are (a mapped
// file's compact store): where the streamlines lie, then their points.
struct TckLayout {
  std::size_t dataOffset = 0;  // of the first triplet
  std::size_t valueBytes = 4;  // 4 (Float32) or 8 (Float64)
  bool bigEndian = false;
  std::size_t tripletBytes() const { return 3 * valueBytes; }
};

struct TckScan {
  bool headerRead = false;  // the header was read; layout holds what it says
  TckLayout layout;
  // Per streamline, in file order: its first triplet (counted from the data offset) and its
  // number of points. The separator triplets between them are gaps.
  std::vector<std::uint64_t> first;
  std::vector<std::uint32_t> count;
  std::uint64_t points = 0;    // the sum of count
  std::uint64_t triplets = 0;  // whole triplets from the data offset up to the end marker or the fault
  std::string error;           // as parseTck gives it
};

// Reads the header and finds every streamline, testing every triplet for NaN and infinity on
// up to `threads` threads (0: every usable core), in parts of `tripletsPerPart` triplets
// (0: a size that keeps each thread busy; the fuzz target takes tiny parts, so that small
// inputs cross parts). Reads no point into memory.
TckScan scanTck(std::string_view bytes, unsigned threads = 0, std::uint64_t tripletsPerPart = 0);

// The points of the first `curves` streamlines of `scan` (at most all), from the bytes it
// scanned, as doubles; fewer when their points do not fit into memory (the leading ones that
// did, format_support::pointsOutOfMemory says so).
std::vector<Polyline> tckPolylines(std::string_view bytes, const TckScan& scan, std::size_t curves);

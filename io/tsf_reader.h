#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Values of an MRtrix track scalar file (.tsf): the text header ("mrtrix track scalars",
// "key: value" lines, "END"), then one value per track point from the offset that
// "file: . OFFSET" gives, in the "datatype" given (Float32LE when none is, Float32BE,
// Float64LE or Float64BE; doubles are narrowed to float). A NaN ends a track, an infinity
// or the end of the file right after a NaN (as tcksample writes them) ends the data. The file holds no coordinates: its tracks are those of the .tck of the same
// count, point for point (matchTrackCounts).
//
// Faults (no magic line, no END, a bad offset or datatype, data that ends within a track) give `error` naming the header line or byte offset; the tracks completed before
// the fault are kept. The header's "count" is not trusted: tracks are counted in the data.
struct TrackScalars {
  std::vector<std::uint32_t> counts;  // values per track
  std::vector<float> values;          // track after track
  std::string error;
};

TrackScalars parseTsf(std::string_view bytes);

// Empty when `scalars` has one value per point of tracks of these point counts; otherwise
// the one-line reason ("the file has 3 tracks, the curves 4", "track 2 has 7 values for 9
// points").
std::string matchTrackCounts(const TrackScalars& scalars, const std::vector<std::uint32_t>& pointCounts);

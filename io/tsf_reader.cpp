/*
 * Splits a run of floating-point values into tracks at its NaN separators, once a text header has
 * told where the data starts and how wide a value is. `readLayout` settles offset, width and byte
 * order or refuses the file, and `parseTsf` then works from that layout alone. Completed tracks go
 * into one flat value array with a parallel list of lengths. `matchTrackCounts` compares those
 * lengths with the curves' point counts, so that values can be assigned by position.
 */
#include "tsf_reader.h"

#include <cmath>
#include <cstddef>

#include "format_support.h"
#include "white_space.h"

using format_support::atByte;
using format_support::atLine;
using format_support::ByteOrder;
using format_support::quoted;

namespace {

constexpr std::string_view kMagic = "mrtrix track scalars";

// After `readLayout` succeeds, `offset` is at most the size of the file, which `parseTsf` relies
// on when it subtracts the two.
struct Layout {
  std::size_t offset = 0;
  std::size_t valueBytes = 4;
  ByteOrder order = ByteOrder::little;
};

// The header lines up to END: the datatype and the data offset.
bool readLayout(std::string_view bytes, Layout& layout, std::string& error) {
  const std::size_t firstEnd = bytes.find('\n');
  if (firstEnd == std::string_view::npos || trimmed(bytes.substr(0, firstEnd)) != kMagic) {
    error = "not a track scalar file: it does not start with the line \"mrtrix track scalars\"";
    return false;
  }
  std::string datatype = "Float32LE";
  std::string file;
  std::size_t pos = firstEnd + 1;
  std::uint64_t line = 1;
  bool end = false;
  while (pos < bytes.size()) {
    ++line;
    std::size_t next = bytes.find('\n', pos);
    if (next == std::string_view::npos) next = bytes.size();
    const std::string_view text = trimmed(bytes.substr(pos, next - pos));
    // An END without a line end leaves `pos` one past the last byte; the minimum taken after the
    // loop brings it back to the size.
    pos = next + 1;
    if (text == "END") {
      end = true;
      break;
    }
    if (text.empty()) continue;
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) continue;  // a continuation line of a multi-line field
    const std::string_view key = trimmed(text.substr(0, colon));
    const std::string_view value = trimmed(text.substr(colon + 1));
    // A key given more than once keeps its last value.
    if (key == "datatype") datatype = std::string(value);
    if (key == "file") file = std::string(value);
  }
  if (!end) {
    error = "the header has no END line";
    return false;
  }
  const std::size_t headerEnd = std::min(pos, bytes.size());
  if (datatype == "Float32LE" || datatype == "Float32BE") {
    layout.valueBytes = 4;
  } else if (datatype == "Float64LE" || datatype == "Float64BE") {
    layout.valueBytes = 8;
  } else {
    error = "datatype " + quoted(datatype) + " is not Float32LE, Float32BE, Float64LE or Float64BE";
    return false;
  }
  // The four accepted names end in LE or BE, so the letter before the last decides.
  layout.order = datatype.back() == 'E' && datatype[datatype.size() - 2] == 'B' ? ByteOrder::big : ByteOrder::little;
  layout.offset = headerEnd;
  // Without a `file` field the data follows the END line directly.
  if (!file.empty()) {
    format_support::TextScanner fields(file);
    const std::string_view name = fields.next();
    std::int64_t offset = -1;
    // The offset may skip padding after END and may equal the file size, which means no tracks. It
    // may not point back into the header or past the end.
    if (name != "." || !format_support::parseInteger(fields.next(), offset) || offset < 0 ||
        static_cast<std::uint64_t>(offset) < headerEnd || static_cast<std::uint64_t>(offset) > bytes.size()) {
      error = atLine(line, "file field " + quoted(file) + " does not give a data offset in this file (\". OFFSET\")");
      return false;
    }
    layout.offset = static_cast<std::size_t>(offset);
  }
  return true;
}

}  // namespace

TrackScalars parseTsf(std::string_view bytes) {
  TrackScalars result;
  Layout layout;
  if (!readLayout(bytes, layout, result.error)) return result;
  std::size_t at = layout.offset;
  std::uint32_t inTrack = 0;
  // Where the unfinished track begins in `values`. It moves on only at a NaN, so cutting back to
  // it at the end drops just the values that no entry of `counts` covers.
  std::size_t trackStart = result.values.size();
  while (true) {
    // `at` advances only over whole values that were found to fit, so this subtraction cannot
    // wrap.
    if (bytes.size() - at < layout.valueBytes) {
      // tcksample ends its files after the last track's NaN, without the infinity.
      if (inTrack > 0 || bytes.size() != at) result.error = atByte(at, "the data ends within a track");
      break;
    }
    // Both widths are brought to double, so one pair of tests for infinity and NaN serves either
    // datatype.
    const double v = layout.valueBytes == 4 ? static_cast<double>(format_support::load<float>(bytes.data() + at, layout.order))
                                            : format_support::load<double>(bytes.data() + at, layout.order);
    at += layout.valueBytes;
    if (std::isinf(v)) break;
    if (std::isnan(v)) {
      // A NaN with nothing before it adds no track: 1, 2, NaN, NaN, 5, NaN, infinity gives the
      // counts 2 and 1 and the values 1, 2, 5.
      if (inTrack > 0) result.counts.push_back(inTrack);
      inTrack = 0;
      trackStart = result.values.size();
      continue;
    }
    // One more value would wrap the 32-bit count to 0.
    if (inTrack == UINT32_MAX) {
      result.error = atByte(at, "a track of more than 2^32 values");
      break;
    }
    result.values.push_back(static_cast<float>(v));
    ++inTrack;
  }
  // The values of a track that the fault cut short are not kept.
  result.values.resize(trackStart);
  return result;
}

std::string matchTrackCounts(const TrackScalars& scalars, const std::vector<std::uint32_t>& pointCounts) {
  // MRtrix and nibabel skip empty tracks in a .tck; a .tsf written beside it has none either.
  std::vector<std::uint32_t> tracks;
  for (const std::uint32_t n : pointCounts)
    if (n > 0) tracks.push_back(n);
  // The loop below indexes both lists together, so their lengths have to agree first.
  if (scalars.counts.size() != tracks.size()) {
    return "the file has values for " + std::to_string(scalars.counts.size()) + " tracks, the curves are " +
           std::to_string(tracks.size());
  }
  for (std::size_t i = 0; i < tracks.size(); ++i) {
    if (scalars.counts[i] != tracks[i]) {
      // The number counts non-empty curves from 1: with point counts 5, 0, 9, a mismatch on the
      // curve of 9 points is reported as track 2.
      return "track " + std::to_string(i + 1) + " has " + std::to_string(scalars.counts[i]) + " values for " +
             std::to_string(tracks[i]) + " points";
    }
  }
  return std::string();
}

#pragma once

// Properties of the readers of dissection files, view files, .tsf and .obj files and of the
// .tck scan on threads that hold for every input, shared by their fuzz targets and by the
// test that replays the seed corpus:
// - every message is one line of printable text, and bounded (a name in it is cut short);
// - a file is accepted without a message or refused with one;
// - a dissection or view accepted is written back and read again as the same;
// - the .tck scan on threads, its triplets in parts of any size, finds exactly what the
//   plain parser finds, streamline for streamline and message for message.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "dissection_file.h"
#include "format_reader_properties.h"
#include "obj_reader.h"
#include "tck_reader.h"
#include "tsf_reader.h"
#include "view_file.h"

namespace file_properties {

// Far more than any message with its names cut short, far less than an input can hold.
constexpr std::size_t kMostMessageBytes = 1000;

inline const char* messageViolation(const std::string& message) {
  if (message.size() > kMostMessageBytes) return "the message is bounded";
  for (const char ch : message) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7f) return "the message is one line of printable text";
  }
  return nullptr;
}

inline const char* dissectionViolation(std::string_view bytes) {
  Dissection read;
  std::string error;
  const bool ok = parseDissection(bytes, read, error);
  if (const char* what = messageViolation(error)) return what;
  if (ok != error.empty()) return "a file is accepted without a message or refused with one";
  if (!ok) return read == Dissection{} ? nullptr : "a refused file leaves the dissection as it was";
  Dissection again;
  if (!parseDissection(formatDissection(read), again, error) || !(again == read)) {
    return "a dissection read is written back and read again as the same";
  }
  return nullptr;
}

inline const char* viewViolation(std::string_view bytes) {
  ViewFile read;
  std::string error;
  const bool ok = parseViewFile(bytes, read, error);
  if (const char* what = messageViolation(error)) return what;
  if (ok != error.empty()) return "a file is accepted without a message or refused with one";
  if (!ok) return nullptr;
  const std::string written = formatViewFile(read);
  ViewFile again;
  if (!parseViewFile(written, again, error) || formatViewFile(again) != written) {
    return "a view read is written back and read again as the same";
  }
  return nullptr;
}

inline const char* tsfViolation(std::string_view bytes) {
  const TrackScalars scalars = parseTsf(bytes);
  if (const char* what = messageViolation(scalars.error)) return what;
  std::uint64_t values = 0;
  for (const std::uint32_t n : scalars.counts) {
    if (n == 0) return "every track has values";
    values += n;
  }
  if (values != scalars.values.size()) return "the counts are those of the values";
  if (values > bytes.size() / 4) return "no more values than the bytes hold";
  return nullptr;
}

inline const char* objViolation(std::string_view bytes) {
  const CurveFileContent content = parseObj(bytes);
  if (const char* what = messageViolation(content.error)) return what;
  // An index is at least a digit and a space.
  return format_properties::contentViolation(content, bytes.size(), 2);
}

// The scan on four threads in parts of 1 to 8 triplets (chosen by the input's first byte),
// against the plain parser.
inline const char* tckScanViolation(std::string_view bytes) {
  const CurveFileContent plain = parseTck(bytes);
  const std::uint64_t perPart = bytes.empty() ? 1 : 1 + static_cast<unsigned char>(bytes[0]) % 8;
  const TckScan scan = scanTck(bytes, 4, perPart);
  if (const char* what = messageViolation(scan.error)) return what;
  if (scan.error != plain.error) return "the scan on threads says what the parser says";
  if (scan.first.size() != plain.polylines.size() || scan.count.size() != plain.polylines.size()) {
    return "the scan on threads finds the parser's streamlines";
  }
  std::uint64_t points = 0;
  for (std::size_t i = 0; i < scan.count.size(); ++i) {
    if (scan.count[i] != plain.polylines[i].size()) return "the scan on threads finds the parser's streamlines";
    if (i > 0 && scan.first[i] < scan.first[i - 1] + scan.count[i - 1]) return "streamlines follow each other";
    points += scan.count[i];
  }
  if (points != scan.points) return "the scan's points are its streamlines'";
  if (tckPolylines(bytes, scan, scan.first.size()) != plain.polylines) return "the scan's points are the parser's";
  return nullptr;
}

}  // namespace file_properties

#pragma once

// Properties of the .tck, .trk and legacy .vtk readers that hold for every input, shared by
// their fuzz targets and by the test that replays the seed corpus: the counts are those of
// the polylines, every point is finite, the message is one line, no more points come out
// than the bytes could hold, and (for the binary formats) a file cut short yields a leading
// part of the streamlines of the whole file, never different ones.

#include <cstddef>
#include <string>
#include <string_view>

#include "curve_file_content.h"
#include "tck_reader.h"
#include "trk_reader.h"
#include "vtk_reader.h"

namespace format_properties {

using Parser = CurveFileContent (*)(std::string_view);

inline const char* contentViolation(const CurveFileContent& content, std::size_t inputBytes,
                                    std::size_t minBytesPerPoint) {
  if (content.counts.size() != content.polylines.size() + 1) return "one count per polyline plus the curve count";
  if (content.counts[0] != content.polylines.size()) return "curve count is the number of polylines";
  std::size_t points = 0;
  for (std::size_t i = 0; i < content.polylines.size(); ++i) {
    if (content.counts[i + 1] != content.polylines[i].size()) return "point count is the polyline's size";
    for (const Vec3d& v : content.polylines[i]) {
      // x - x is 0 for finite x and NaN otherwise.
      if (!(v.x - v.x == 0 && v.y - v.y == 0 && v.z - v.z == 0)) return "every point is finite";
    }
    points += content.polylines[i].size();
  }
  if (points > inputBytes / minBytesPerPoint + 1) return "no more points than the bytes hold";
  if (content.error.find('\n') != std::string::npos || content.error.find('\r') != std::string::npos)
    return "the message is one line";
  return nullptr;
}

// The leading-part property is checked when `prefixes` is set (binary formats; in text,
// cutting a number changes it), at a cut that the input's last byte chooses.
struct Target {
  Parser parse;
  std::size_t minBytesPerPoint;  // a point needs at least this many input bytes
  bool prefixes;
};

// A point is a float triplet in .tck and .trk; in .vtk a cell index ("0 " in text).
constexpr Target kTck{parseTck, 12, true};
constexpr Target kTrk{parseTrk, 12, true};
constexpr Target kVtk{parseVtk, 2, false};

inline const char* violation(const Target& target, std::string_view bytes) {
  const Parser parse = target.parse;
  const std::size_t minBytesPerPoint = target.minBytesPerPoint;
  const bool prefixes = target.prefixes;
  const CurveFileContent whole = parse(bytes);
  if (const char* what = contentViolation(whole, bytes.size(), minBytesPerPoint)) return what;
  if (!prefixes || bytes.empty()) return nullptr;
  const std::size_t cutAt = static_cast<unsigned char>(bytes.back()) * bytes.size() / 256;
  const CurveFileContent cut = parse(bytes.substr(0, cutAt));
  if (const char* what = contentViolation(cut, cutAt, minBytesPerPoint)) return what;
  if (cut.polylines.size() > whole.polylines.size()) return "a cut file holds no more streamlines";
  for (std::size_t i = 0; i < cut.polylines.size(); ++i) {
    const Polyline& a = cut.polylines[i];
    const Polyline& b = whole.polylines[i];
    if (a.size() != b.size()) return "a cut file keeps the whole file's leading streamlines";
    for (std::size_t k = 0; k < a.size(); ++k) {
      if (!(a[k] == b[k])) return "a cut file keeps the whole file's leading streamlines";
    }
  }
  return nullptr;
}

}  // namespace format_properties

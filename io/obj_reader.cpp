#include "obj_reader.h"

#include <cstdint>
#include <string>
#include <vector>

#include "format_support.h"

using format_support::atLine;
using format_support::quoted;

namespace {

// An `l` record before its indices are checked against the vertices: the indices as
// 0-based positions (negative ones already resolved against the vertices before it).
struct LineRecord {
  std::uint64_t line = 0;
  std::size_t firstIndex = 0;  // into the shared index list
  std::size_t count = 0;
};

// The next token of the record; a backslash at the end of a line continues the record.
std::string_view recordToken(format_support::TextScanner& scan) {
  for (;;) {
    const std::string_view token = scan.next(true);
    if (token != "\\" || !scan.atLineEnd()) return token;
    scan.skipLine();
  }
}

}  // namespace

CurveFileContent parseObj(std::string_view bytes) {
  CurveFileContent content;
  format_support::TextScanner scan(bytes);
  std::vector<Vec3d> vertices;
  std::vector<std::int64_t> indices;
  std::vector<LineRecord> records;
  std::string fault;
  std::uint64_t faultLine = 0;
  while (!scan.atEnd() && fault.empty()) {
    const std::string_view keyword = scan.next(true);
    const std::uint64_t line = scan.line();
    if (keyword == "v") {
      double xyz[3] = {0, 0, 0};
      for (double& value : xyz) {
        const std::string_view token = recordToken(scan);
        if (!format_support::parseNumber(token, value)) {
          fault = token.empty() ? "vertex " + std::to_string(vertices.size() + 1) + " has fewer than three coordinates"
                                : "coordinate of vertex " + std::to_string(vertices.size() + 1) + " is " +
                                      quoted(token) + ", not a finite number";
          break;
        }
      }
      if (fault.empty()) vertices.push_back({xyz[0], xyz[1], xyz[2]});
    } else if (keyword == "l") {
      LineRecord record{line, indices.size(), 0};
      for (std::string_view token = recordToken(scan); !token.empty(); token = recordToken(scan)) {
        const std::string_view vertex = token.substr(0, token.find('/'));
        std::int64_t index = 0;
        if (!format_support::parseInteger(vertex, index) || index == 0) {
          fault = "index " + quoted(token) + " of an l record is not a vertex number";
          break;
        }
        // Negative indices count back from the vertices defined so far.
        indices.push_back(index > 0 ? index - 1 : static_cast<std::int64_t>(vertices.size()) + index);
        ++record.count;
      }
      if (fault.empty() && record.count == 0) fault = "an l record names no vertex";
      if (fault.empty()) records.push_back(record);
    }
    if (!fault.empty()) {
      faultLine = line;
      break;
    }
    scan.skipLine();
  }

  // Positive indices may name vertices defined later in the file.
  for (const LineRecord& record : records) {
    Polyline polyline;
    polyline.reserve(record.count);
    for (std::size_t k = 0; k < record.count; ++k) {
      const std::int64_t index = indices[record.firstIndex + k];
      if (index < 0 || static_cast<std::uint64_t>(index) >= vertices.size()) {
        content.error = atLine(record.line, "index " + std::to_string(k + 1) + " of the l record names vertex " +
                                                std::to_string(index + 1) + ", outside the " +
                                                std::to_string(vertices.size()) + " vertices");
        format_support::setCounts(content);
        return content;
      }
      polyline.push_back(vertices[static_cast<std::size_t>(index)]);
    }
    content.polylines.push_back(std::move(polyline));
  }
  if (!fault.empty()) content.error = atLine(faultLine, fault);
  format_support::setCounts(content);
  return content;
}

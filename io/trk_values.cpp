/*
 * Collects the scalars and properties of a TrackVis file from bytes already in memory, stepping
 * over the coordinates. The header is checked first and settles the byte order, the two name
 * tables are expanded to one name per column, and then the streamlines are walked record by
 * record: a point count, the points with their scalars, the properties. A record is checked to fit
 * before its values are read, so the first fault ends the walk with whole streamlines in the
 * result.
 */
#include "trk_values.h"

#include <cstddef>

#include "format_support.h"
#include "trk_header.h"

using format_support::atByte;
using format_support::ByteOrder;
using format_support::load;

namespace {

constexpr std::size_t kHeaderBytes = trk_header::kBytes;
using trk_header::kCount;
using trk_header::kHeaderSize;
using trk_header::kNameBytes;
using trk_header::kNames;
using trk_header::kProperties;
using trk_header::kPropertyNames;
using trk_header::kScalarNames;
using trk_header::kScalars;

// The column names of one of the two name tables, `columns` of them.
std::vector<std::string> columnNames(const char* table, std::size_t columns, const char* unnamed) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < kNames && names.size() < columns; ++i) {
    const std::string_view field(table + i * kNameBytes, kNameBytes);
    const std::size_t nul = field.find('\0');
    const std::string name(field.substr(0, nul));
    // The first empty field ends the table, even if a later field holds a name.
    if (name.empty()) break;
    std::size_t width = 1;
    // A name that fills its whole field has no null byte, and a null in the last byte leaves no
    // room for digits; both keep width 1.
    if (nul != std::string_view::npos && nul + 1 < field.size()) {
      std::size_t digits = 0;
      for (std::size_t k = nul + 1; k < field.size() && field[k] >= '0' && field[k] <= '9'; ++k)
        digits = digits * 10 + static_cast<std::size_t>(field[k] - '0');
      // Digits that read 0 or 1 mean a single column, whose name gets no [k].
      if (digits > 1) width = digits;
    }
    // A wide name is cut at the columns the header declares: "colors" of width 3 with two columns
    // left gives colors[0] and colors[1].
    for (std::size_t k = 0; k < width && names.size() < columns; ++k)
      names.push_back(width == 1 ? name : name + "[" + std::to_string(k) + "]");
  }
  while (names.size() < columns) names.push_back(std::string(unnamed) + " " + std::to_string(names.size() + 1));
  return names;
}

}  // namespace

TrkValues parseTrkValues(std::string_view bytes) {
  TrkValues result;
  if (bytes.size() < kHeaderBytes || bytes.substr(0, 5) != "TRACK") {
    result.error = "not a TrackVis file";
    return result;
  }
  const char* const h = bytes.data();
  ByteOrder order = ByteOrder::little;
  // hdr_size has one fixed value, so the byte order in which it reads as 1000 is the order of the
  // whole file.
  if (load<std::int32_t>(h + kHeaderSize, ByteOrder::little) != 1000) {
    if (load<std::int32_t>(h + kHeaderSize, ByteOrder::big) != 1000) {
      result.error = atByte(kHeaderSize, "hdr_size is not 1000 in either byte order");
      return result;
    }
    order = ByteOrder::big;
  }
  const std::int16_t scalars = load<std::int16_t>(h + kScalars, order);
  const std::int16_t properties = load<std::int16_t>(h + kProperties, order);
  const std::int32_t count = load<std::int32_t>(h + kCount, order);
  if (scalars < 0 || properties < 0 || count < 0) {
    result.error = "a negative count in the header";
    return result;
  }
  const auto nScalars = static_cast<std::size_t>(scalars);
  const auto nProperties = static_cast<std::size_t>(properties);
  result.scalarNames = columnNames(h + kScalarNames, nScalars, "scalar");
  result.propertyNames = columnNames(h + kPropertyNames, nProperties, "property");
  // Nothing to read: the streamlines are not walked (a large file's pages stay untouched).
  if (nScalars == 0 && nProperties == 0) return result;

  // Three coordinates and the scalars, 4 bytes each: 2 scalars make a point of 20 bytes.
  const std::size_t pointBytes = 4 * (3 + nScalars);
  const std::size_t propertyBytes = 4 * nProperties;
  std::size_t at = kHeaderBytes;
  // With a count of 0 the loop has no limit of its own and ends when `at` meets the end of the
  // bytes.
  for (std::int64_t s = 1; count == 0 || s <= count; ++s) {
    if (at == bytes.size()) {
      if (count != 0) result.error = atByte(at, "the file ends before the streamlines that n_count declares");
      break;
    }
    if (bytes.size() - at < 4) {
      result.error = atByte(at, "the file ends within a point count");
      break;
    }
    const std::int32_t points = load<std::int32_t>(bytes.data() + at, order);
    // The product is taken in 64 bits, where the largest point count times the largest point size
    // cannot overflow. The 4 bytes of the count are known to exist, so the subtraction does not
    // wrap.
    if (points < 0 ||
        std::uint64_t{static_cast<std::uint32_t>(points)} * pointBytes + propertyBytes > bytes.size() - at - 4) {
      result.error = atByte(at, "streamline " + std::to_string(s) + " does not fit in the file");
      break;
    }
    at += 4;
    result.counts.push_back(static_cast<std::uint32_t>(points));
    for (std::int32_t p = 0; p < points; ++p, at += pointBytes)
      for (std::size_t k = 0; k < nScalars; ++k) result.scalars.push_back(load<float>(bytes.data() + at + 12 + 4 * k, order));
    // The point loop has left `at` on the properties; a streamline of 0 points still has them.
    for (std::size_t k = 0; k < nProperties; ++k) result.properties.push_back(load<float>(bytes.data() + at + 4 * k, order));
    at += propertyBytes;
  }
  return result;
}

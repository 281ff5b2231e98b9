#include "tck_reader.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "format_support.h"
#include "white_space.h"

using format_support::atByte;
using format_support::atLine;
using format_support::ByteOrder;
using format_support::quoted;

namespace {

constexpr std::string_view kMagic = "mrtrix tracks";

std::string_view strip(std::string_view s) {
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return s;
}

struct TckHeader {
  std::size_t dataOffset = 0;
  std::size_t valueBytes = 4;
  ByteOrder order = ByteOrder::little;
};

// Reads the header into `header`; false with `error` set on a fault.
bool readHeader(std::string_view bytes, TckHeader& header, std::string& error) {
  if (bytes.substr(0, kMagic.size()) != kMagic) {
    error = "not a track file: it does not start with the line \"mrtrix tracks\"";
    return false;
  }
  std::size_t pos = bytes.find('\n');
  std::uint64_t lineNumber = 1;
  std::string key;
  std::string file;
  std::string datatype;
  bool haveFile = false;
  bool haveDatatype = false;
  bool sawEnd = false;
  while (pos != std::string_view::npos && pos < bytes.size()) {
    ++pos;
    ++lineNumber;
    std::size_t lineEnd = bytes.find('\n', pos);
    if (lineEnd == std::string_view::npos) lineEnd = bytes.size();
    const std::string_view line = strip(bytes.substr(pos, lineEnd - pos));
    pos = lineEnd;
    if (line.empty()) continue;
    if (line == "END") {
      sawEnd = true;
      break;
    }
    std::string_view value = line;
    const std::size_t colon = line.find(':');
    if (colon != std::string_view::npos) {
      key = std::string(strip(line.substr(0, colon)));
      value = line.substr(colon + 1);
    } else if (key.empty()) {
      error = atLine(lineNumber, "header line " + quoted(line) + " is not \"key: value\"");
      return false;
    }
    value = strip(value);
    // A repeated key continues a multi-line field.
    if (key == "file") {
      if (haveFile) file += '\n';
      file += value;
      haveFile = true;
    } else if (key == "datatype") {
      if (haveDatatype) datatype += '\n';
      datatype += value;
      haveDatatype = true;
    }
  }
  if (!sawEnd) {
    error = "the header has no END line";
    return false;
  }
  const std::size_t headerEnd = pos == bytes.size() ? pos : pos + 1;

  if (!haveDatatype || datatype == "Float32LE") {
    header.valueBytes = 4;
    header.order = ByteOrder::little;
  } else if (datatype == "Float32BE") {
    header.valueBytes = 4;
    header.order = ByteOrder::big;
  } else if (datatype == "Float64LE") {
    header.valueBytes = 8;
    header.order = ByteOrder::little;
  } else if (datatype == "Float64BE") {
    header.valueBytes = 8;
    header.order = ByteOrder::big;
  } else {
    error = "datatype " + quoted(datatype) + " is not Float32LE, Float32BE, Float64LE or Float64BE";
    return false;
  }

  header.dataOffset = headerEnd;
  if (haveFile) {
    format_support::TextScanner fields(file);
    const std::string_view name = fields.next();
    const std::string_view offset = fields.next();
    std::int64_t value = 0;
    if (name != ".") {
      error = "file field " + quoted(file) + " does not name this file (\". OFFSET\")";
      return false;
    }
    if (!format_support::parseInteger(offset, value) || value < 0) {
      error = "file field " + quoted(file) + " has no valid data offset";
      return false;
    }
    if (static_cast<std::uint64_t>(value) < headerEnd || static_cast<std::uint64_t>(value) > bytes.size()) {
      error = "data offset " + std::to_string(value) + " lies outside the data (the header ends at byte " +
              std::to_string(headerEnd) + ", the file at byte " + std::to_string(bytes.size()) + ")";
      return false;
    }
    header.dataOffset = static_cast<std::size_t>(value);
  }
  return true;
}

enum class Triplet { point, endOfStreamline, endOfData, bad };

template <typename T>
class TripletReader {
 public:
  TripletReader(const char* data, ByteOrder order) : data_(data), order_(order) {}

  Triplet classify(std::size_t at, Vec3d& v) const {
    const T x = format_support::load<T>(data_ + at, order_);
    const T y = format_support::load<T>(data_ + at + sizeof(T), order_);
    const T z = format_support::load<T>(data_ + at + 2 * sizeof(T), order_);
    v = Vec3d{static_cast<double>(x), static_cast<double>(y), static_cast<double>(z)};
    if (std::isfinite(x) && std::isfinite(y) && std::isfinite(z)) return Triplet::point;
    if (std::isnan(x) && std::isnan(y) && std::isnan(z)) return Triplet::endOfStreamline;
    if (std::isinf(x) && std::isinf(y) && std::isinf(z)) return Triplet::endOfData;
    return Triplet::bad;
  }

 private:
  const char* data_;
  ByteOrder order_;
};

template <typename T>
void readTriplets(std::string_view bytes, std::size_t offset, ByteOrder order, CurveFileContent& content) {
  constexpr std::size_t kTriplet = 3 * sizeof(T);
  const TripletReader<T> reader(bytes.data(), order);
  const std::size_t size = bytes.size();
  std::size_t start = offset;
  Vec3d v;
  for (;;) {
    // Find the end of this streamline first, so that its points take one allocation.
    std::size_t at = start;
    Triplet kind = Triplet::point;
    while (size - at >= kTriplet) {
      kind = reader.classify(at, v);
      if (kind != Triplet::point) break;
      at += kTriplet;
    }
    const std::size_t points = (at - start) / kTriplet;
    if (size - at < kTriplet) {
      content.error = atByte(at, size == at ? "the data ends without the end marker (a triplet of infinities)"
                                            : "the data ends within a triplet, without the end marker");
      return;
    }
    if (kind == Triplet::bad) {
      content.error = atByte(at, "point " + std::to_string(points + 1) + " of streamline " +
                                     std::to_string(content.polylines.size() + 1) +
                                     " has a coordinate that is not a finite number");
      return;
    }
    if (kind == Triplet::endOfData) {
      if (points > 0) {
        content.error = atByte(at, "streamline " + std::to_string(content.polylines.size() + 1) +
                                       " is not ended by a triplet of NaNs before the end marker");
      }
      return;
    }
    if (points > 0) {
      Polyline polyline;
      polyline.reserve(points);
      for (std::size_t p = start; p < at; p += kTriplet) {
        reader.classify(p, v);
        polyline.push_back(v);
      }
      content.polylines.push_back(std::move(polyline));
    }
    start = at + kTriplet;
  }
}

}  // namespace

CurveFileContent parseTck(std::string_view bytes) {
  CurveFileContent content;
  TckHeader header;
  if (readHeader(bytes, header, content.error)) {
    if (header.valueBytes == 4) {
      readTriplets<float>(bytes, header.dataOffset, header.order, content);
    } else {
      readTriplets<double>(bytes, header.dataOffset, header.order, content);
    }
  }
  format_support::setCounts(content);
  return content;
}

#include "tck_reader.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "format_support.h"
#include "parallel_polylines.h"
#include "record_iterator.h"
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

std::string asciiLower(std::string_view s) {
  std::string lower(s);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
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

  // MRtrix compares data types without regard to case ("float32le" is read by tckinfo).
  const std::string type = asciiLower(datatype);
  if (!haveDatatype || type == "float32le") {
    header.valueBytes = 4;
    header.order = ByteOrder::little;
  } else if (type == "float32be") {
    header.valueBytes = 4;
    header.order = ByteOrder::big;
  } else if (type == "float64le") {
    header.valueBytes = 8;
    header.order = ByteOrder::little;
  } else if (type == "float64be") {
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

// The triplets of the data, T in kOrder; a point's coordinates as doubles.
template <typename T, ByteOrder kOrder>
class Triplets {
 public:
  static constexpr std::size_t kBytes = 3 * sizeof(T);

  explicit Triplets(const char* data) : data_(data) {}

  T value(std::size_t at) const { return format_support::load<T, kOrder>(data_ + at); }
  bool finite(std::size_t at) const {
    return std::isfinite(value(at)) && std::isfinite(value(at + sizeof(T))) && std::isfinite(value(at + 2 * sizeof(T)));
  }
  bool all(std::size_t at, bool (*test)(T)) const {
    return test(value(at)) && test(value(at + sizeof(T))) && test(value(at + 2 * sizeof(T)));
  }
  Vec3d point(std::size_t at) const {
    return {static_cast<double>(value(at)), static_cast<double>(value(at + sizeof(T))),
            static_cast<double>(value(at + 2 * sizeof(T)))};
  }

  Vec3d operator()(const char* triplet) const { return point(static_cast<std::size_t>(triplet - data_)); }

 private:
  const char* data_;
};

template <typename T>
bool isNan(T v) {
  return std::isnan(v);
}
template <typename T>
bool isInf(T v) {
  return std::isinf(v);
}

// Byte ranges of the streamlines up to the end marker or the first fault, from `marks`: the
// offsets, in order, of the triplets that are not points. Sets `content.error` on a fault.
// A triplet that is not a point: the end of a streamline (all NaN) or something else.
struct Mark {
  std::size_t at;
  bool endOfStreamline;
};

template <typename T, ByteOrder kOrder>
std::vector<std::pair<std::size_t, std::size_t>> streamlineSpans(const Triplets<T, kOrder>& data,
                                                                  const std::vector<std::vector<Mark>>& marks,
                                                                  std::size_t offset, std::size_t whole,
                                                                  std::size_t size, CurveFileContent& content) {
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  std::size_t start = offset;
  for (const std::vector<Mark>& part : marks) {
    for (const auto& [at, endOfStreamline] : part) {
      const std::size_t points = (at - start) / Triplets<T, kOrder>::kBytes;
      if (endOfStreamline) {
        if (points > 0) spans.emplace_back(start, at);
        start = at + Triplets<T, kOrder>::kBytes;
        continue;
      }
      const std::string number = std::to_string(spans.size() + 1);
      if (data.all(at, isInf<T>)) {
        if (points > 0) {
          content.error = atByte(at, "streamline " + number + " is not ended by a triplet of NaNs before the end marker");
        }
        return spans;
      }
      content.error = atByte(at, "point " + std::to_string(points + 1) + " of streamline " + number +
                                     " has a coordinate that is not a finite number");
      return spans;
    }
  }
  content.error = atByte(whole, size == whole ? "the data ends without the end marker (a triplet of infinities)"
                                              : "the data ends within a triplet, without the end marker");
  return spans;
}

template <typename T, ByteOrder kOrder>
void readTriplets(std::string_view bytes, std::size_t offset, CurveFileContent& content) {
  using Data = Triplets<T, kOrder>;
  const Data data(bytes.data());
  const std::size_t size = bytes.size();
  const std::size_t triplets = (size - offset) / Data::kBytes;
  const std::size_t whole = offset + triplets * Data::kBytes;
  // The triplets that are not points (ends of streamlines, the end marker, faults), found in
  // parts side by side; then the streamlines they bound, in order.
  const unsigned parts = parallel_polylines::threadsFor(triplets);
  std::vector<std::vector<Mark>> marks(parts);
  parallel_polylines::run(parts, [&](unsigned part, unsigned count) {
    const std::size_t last = offset + triplets * (part + 1) / count * Data::kBytes;
    for (std::size_t at = offset + triplets * part / count * Data::kBytes; at < last; at += Data::kBytes) {
      if (!data.finite(at)) marks[part].push_back({at, data.all(at, isNan<T>)});
    }
  });
  const auto spans = streamlineSpans(data, marks, offset, whole, size, content);
  std::vector<std::vector<Mark>>().swap(marks);
  std::size_t points = 0;
  for (const auto& [first, last] : spans) points += (last - first) / Data::kBytes;
  // Each streamline's points in one allocation, straight from its triplets.
  parallel_polylines::build(content.polylines, spans.size(), points, [&](std::size_t i, Polyline& polyline) {
    polyline.assign(RecordIterator<Data>(bytes.data() + spans[i].first, Data::kBytes, data),
                    RecordIterator<Data>(bytes.data() + spans[i].second, Data::kBytes, data));
    return true;
  });
}

}  // namespace

CurveFileContent parseTck(std::string_view bytes) {
  CurveFileContent content;
  TckHeader header;
  if (readHeader(bytes, header, content.error)) {
    const bool big = header.order == ByteOrder::big;
    if (header.valueBytes == 4) {
      big ? readTriplets<float, ByteOrder::big>(bytes, header.dataOffset, content)
          : readTriplets<float, ByteOrder::little>(bytes, header.dataOffset, content);
    } else {
      big ? readTriplets<double, ByteOrder::big>(bytes, header.dataOffset, content)
          : readTriplets<double, ByteOrder::little>(bytes, header.dataOffset, content);
    }
  }
  format_support::setCounts(content);
  return content;
}

#include "tck_reader.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "format_support.h"
#include "parallel_polylines.h"
#include "record_iterator.h"
#include "thread_runner.h"
#include "white_space.h"

using format_support::atByte;
using format_support::atLine;
using format_support::ByteOrder;
using format_support::quoted;

namespace {

constexpr std::string_view kMagic = "mrtrix tracks";

// Changes only A to Z, whatever the locale.
std::string asciiLower(std::string_view s) {
  std::string lower(s);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

// The header's "file" and "datatype" fields (a repeated key continues a multi-line field) and
// where the header ends, just past its END line; false with `error` set on a fault.
struct HeaderFields {
  std::string file;
  std::string datatype;
  bool haveFile = false;
  bool haveDatatype = false;
  std::size_t end = 0;
};

bool readHeaderFields(std::string_view bytes, HeaderFields& fields, std::string& error) {
  std::size_t pos = bytes.find('\n');
  std::uint64_t lineNumber = 1;
  std::string key;
  while (pos != std::string_view::npos && pos < bytes.size()) {
    ++pos;
    ++lineNumber;
    std::size_t lineEnd = bytes.find('\n', pos);
    if (lineEnd == std::string_view::npos) lineEnd = bytes.size();
    const std::string_view line = trimmed(bytes.substr(pos, lineEnd - pos));
    pos = lineEnd;
    if (line.empty()) continue;
    if (line == "END") {
      fields.end = pos == bytes.size() ? pos : pos + 1;
      return true;
    }
    std::string_view value = line;
    const std::size_t colon = line.find(':');
    if (colon != std::string_view::npos) {
      key = std::string(trimmed(line.substr(0, colon)));
      value = line.substr(colon + 1);
    } else if (key.empty()) {
      error = atLine(lineNumber, "header line " + quoted(line) + " is not \"key: value\"");
      return false;
    }
    value = trimmed(value);
    if (key == "file") {
      if (fields.haveFile) fields.file += '\n';
      fields.file += value;
      fields.haveFile = true;
    } else if (key == "datatype") {
      if (fields.haveDatatype) fields.datatype += '\n';
      fields.datatype += value;
      fields.haveDatatype = true;
    }
  }
  error = "the header has no END line";
  return false;
}

// The size and byte order of the values; MRtrix compares data types without regard to case
// ("float32le" is read by tckinfo).
bool readDatatype(const HeaderFields& fields, TckLayout& header, std::string& error) {
  const std::string type = asciiLower(fields.datatype);
  if (!fields.haveDatatype || type == "float32le") {
    header.valueBytes = 4;
    header.bigEndian = false;
  } else if (type == "float32be") {
    header.valueBytes = 4;
    header.bigEndian = true;
  } else if (type == "float64le") {
    header.valueBytes = 8;
    header.bigEndian = false;
  } else if (type == "float64be") {
    header.valueBytes = 8;
    header.bigEndian = true;
  } else {
    error = "datatype " + quoted(fields.datatype) + " is not Float32LE, Float32BE, Float64LE or Float64BE";
    return false;
  }
  return true;
}

// Where the data begins: the "file" field's offset, within the file and past the header, or
// right after the header without one.
bool readDataOffset(std::string_view bytes, const HeaderFields& fields, TckLayout& header, std::string& error) {
  header.dataOffset = fields.end;
  if (!fields.haveFile) return true;
  format_support::TextScanner scanner(fields.file);
  const std::string_view name = scanner.next();
  const std::string_view offset = scanner.next();
  std::int64_t value = 0;
  if (name != ".") {
    error = "file field " + quoted(fields.file) + " does not name this file (\". OFFSET\")";
    return false;
  }
  if (!format_support::parseInteger(offset, value) || value < 0) {
    error = "file field " + quoted(fields.file) + " has no valid data offset";
    return false;
  }
  if (static_cast<std::uint64_t>(value) < fields.end || static_cast<std::uint64_t>(value) > bytes.size()) {
    error = "data offset " + std::to_string(value) + " lies outside the data (the header ends at byte " +
            std::to_string(fields.end) + ", the file at byte " + std::to_string(bytes.size()) + ")";
    return false;
  }
  header.dataOffset = static_cast<std::size_t>(value);
  return true;
}

// Reads the header into `header`; false with `error` set on a fault.
bool readHeader(std::string_view bytes, TckLayout& header, std::string& error) {
  if (bytes.substr(0, kMagic.size()) != kMagic) {
    error = "not a track file: it does not start with the line \"mrtrix tracks\"";
    return false;
  }
  HeaderFields fields;
  return readHeaderFields(bytes, fields, error) && readDatatype(fields, header, error) &&
         readDataOffset(bytes, fields, header, error);
}


// The bits of a float or double, for testing NaN and infinity without converting.
template <typename T>
struct FloatBits;
template <>
struct FloatBits<float> {
  using Word = std::uint32_t;
  // All exponent bits set means infinity or NaN. With the sign masked off, infinity equals this
  // word and a NaN is greater: 0xff800000 becomes 0x7f800000, an infinity, while 0x7fc00000 lies
  // above it, a NaN.
  static constexpr Word kExponent = 0x7f800000u;
  static constexpr Word kMagnitude = 0x7fffffffu;
};
template <>
struct FloatBits<double> {
  using Word = std::uint64_t;
  static constexpr Word kExponent = 0x7ff0000000000000ull;
  static constexpr Word kMagnitude = 0x7fffffffffffffffull;
};

// The triplets of the data, T in kOrder.
template <typename T, ByteOrder kOrder>
class Triplets {
 public:
  using Bits = FloatBits<T>;
  using Word = typename Bits::Word;
  static constexpr std::size_t kBytes = 3 * sizeof(T);

  // data is the start of the whole file, not of the triplets; each `at` below is a byte offset
  // from it.
  explicit Triplets(const char* data) : data_(data) {}

  Word word(std::size_t at) const { return format_support::load<Word, kOrder>(data_ + at); }
  bool nonFinite(std::size_t at) const { return (word(at) & Bits::kExponent) == Bits::kExponent; }
  bool anyNonFinite(std::size_t at) const {
    // Joined with | rather than ||, so all three values are tested without a branch between them.
    return nonFinite(at) | nonFinite(at + sizeof(T)) | nonFinite(at + 2 * sizeof(T));
  }
  bool nan(std::size_t at) const { return (word(at) & Bits::kMagnitude) > Bits::kExponent; }
  bool inf(std::size_t at) const { return (word(at) & Bits::kMagnitude) == Bits::kExponent; }
  // The sign is ignored, so triplets of mixed signs count as well, here and in allInf.
  bool allNan(std::size_t at) const { return nan(at) && nan(at + sizeof(T)) && nan(at + 2 * sizeof(T)); }
  bool allInf(std::size_t at) const { return inf(at) && inf(at + sizeof(T)) && inf(at + 2 * sizeof(T)); }

  Vec3d point(std::size_t at) const {
    return {static_cast<double>(format_support::load<T, kOrder>(data_ + at)),
            static_cast<double>(format_support::load<T, kOrder>(data_ + at + sizeof(T))),
            static_cast<double>(format_support::load<T, kOrder>(data_ + at + 2 * sizeof(T)))};
  }
  // Lets RecordIterator use this object as its decoder. The iterator keeps only the address of the
  // decoder, so this object must outlive it.
  Vec3d operator()(const char* triplet) const { return point(static_cast<std::size_t>(triplet - data_)); }

 private:
  const char* data_;
};

// A triplet that is not a point: the end of a streamline (all NaN) or something else.
struct Mark {
  std::uint64_t triplet;  // counted from the data offset
  bool endOfStreamline;
};

// Triplets per part of the scan, and below how many one thread scans them all.
constexpr std::uint64_t kTripletsPerPart = std::uint64_t{1} << 18;
// Four parts' worth of triplets.
constexpr std::uint64_t kMinTripletsForThreads = std::uint64_t{1} << 20;

// The marks of triplets [first, last), in order. Blocks of triplets with nothing to mark,
// nearly all of them, are passed over with one test of every value.
template <typename T, ByteOrder kOrder>
void markTriplets(const Triplets<T, kOrder>& data, std::size_t offset, std::uint64_t first, std::uint64_t last,
                  std::vector<Mark>& marks) {
  using Data = Triplets<T, kOrder>;
  constexpr std::uint64_t kBlock = 16;
  std::uint64_t t = first;
  while (t < last) {
    const std::size_t at = offset + t * Data::kBytes;
    if (last - t >= kBlock) {
      bool any = false;
      // Goes through all 48 values without an early exit, as a hit is rare and a loop without
      // branches is cheap.
      for (std::size_t v = 0; v < kBlock * 3; ++v) any |= data.nonFinite(at + v * sizeof(T));
      if (!any) {
        t += kBlock;
        continue;
      }
    }
    // Reached for a block with a hit, or for a tail of fewer than 16 triplets, which min cuts at
    // last.
    const std::uint64_t end = std::min(last, t + kBlock);
    for (; t < end; ++t) {
      const std::size_t here = offset + t * Data::kBytes;
      // A mark that is not all NaN may be the end marker or a fault; scanTriplets tells them apart
      // when it reaches it.
      if (data.anyNonFinite(here)) marks.push_back({t, data.allNan(here)});
    }
  }
}

template <typename T, ByteOrder kOrder>
void scanTriplets(std::string_view bytes, unsigned threads, std::uint64_t perPart, TckScan& scan) {
  using Data = Triplets<T, kOrder>;
  const Data data(bytes.data());
  const std::size_t offset = scan.layout.dataOffset;
  const std::size_t size = bytes.size();
  const std::uint64_t triplets = (size - offset) / Data::kBytes;
  const std::size_t whole = offset + triplets * Data::kBytes;
  // The triplets that are not points (ends of streamlines, the end marker, faults), found in
  // parts side by side; then the streamlines they bound, in order.
  const std::size_t parts = static_cast<std::size_t>((triplets + perPart - 1) / perPart);
  std::vector<std::vector<Mark>> marks(parts);
  RunOptions options;
  options.threads = threads > 0 ? threads : (triplets < kMinTripletsForThreads ? 1 : 0);
  runParts(
      parts,
      [&](std::size_t part) {
        const std::uint64_t first = part * perPart;
        markTriplets(data, offset, first, std::min(triplets, first + perPart), marks[part]);
      },
      options);

  const auto byteOf = [&](std::uint64_t triplet) { return offset + triplet * Data::kBytes; };
  std::uint64_t start = 0;
  for (const std::vector<Mark>& part : marks) {
    for (const auto& [at, endOfStreamline] : part) {
      const std::uint64_t points = at - start;
      const std::string number = std::to_string(scan.first.size() + 1);
      if (endOfStreamline) {
        if (points > UINT32_MAX) {
          scan.error = atByte(byteOf(start), "streamline " + number + " has " + std::to_string(points) +
                                                 " points, more than 4294967295");
          scan.triplets = start;
          return;
        }
        if (points > 0) {
          scan.first.push_back(start);
          scan.count.push_back(static_cast<std::uint32_t>(points));
          scan.points += points;
        }
        start = at + 1;
        continue;
      }
      scan.triplets = at;
      if (data.allInf(byteOf(at))) {
        if (points > 0) {
          scan.error = atByte(byteOf(at), "streamline " + number + " is not ended by a triplet of NaNs before the end marker");
        }
        return;
      }
      scan.error = atByte(byteOf(at), "point " + std::to_string(points + 1) + " of streamline " + number +
                                          " has a coordinate that is not a finite number");
      return;
    }
  }
  scan.triplets = triplets;
  scan.error = atByte(whole, size == whole ? "the data ends without the end marker (a triplet of infinities)"
                                           : "the data ends within a triplet, without the end marker");
}

template <typename T, ByteOrder kOrder>
std::vector<Polyline> polylinesOf(std::string_view bytes, const TckScan& scan, std::size_t curves) {
  using Data = Triplets<T, kOrder>;
  const Data data(bytes.data());
  const char* const base = bytes.data() + scan.layout.dataOffset;
  std::uint64_t points = 0;
  // curves must not exceed the streamlines of the scan; tckPolylines clamps it.
  for (std::size_t i = 0; i < curves; ++i) points += scan.count[i];
  // Each streamline's points in one allocation, straight from its triplets.
  std::vector<Polyline> polylines;
  parallel_polylines::build(polylines, curves, static_cast<std::size_t>(points), [&](std::size_t i, Polyline& polyline) {
    const char* const first = base + scan.first[i] * Data::kBytes;
    // The two iterators lie count * kBytes bytes apart, which their subtraction divides by the
    // stride, so assign knows the number of points beforehand.
    polyline.assign(RecordIterator<Data>(first, Data::kBytes, data),
                    RecordIterator<Data>(first + std::size_t{scan.count[i]} * Data::kBytes, Data::kBytes, data));
    return true;
  });
  return polylines;
}

// Calls f(value, order): a value of the point type (float or double) and the byte order of
// `layout` as a std::integral_constant, for the templates above.
template <typename F>
decltype(auto) withTripletType(const TckLayout& layout, F&& f) {
  using Little = std::integral_constant<ByteOrder, ByteOrder::little>;
  using Big = std::integral_constant<ByteOrder, ByteOrder::big>;
  // The arguments serve only for their types. Both calls in a conditional must return the same
  // type, as they do for the two callers: nothing, or a vector of polylines.
  if (layout.valueBytes == 4) return layout.bigEndian ? f(float{}, Big{}) : f(float{}, Little{});
  return layout.bigEndian ? f(double{}, Big{}) : f(double{}, Little{});
}

}  // namespace

TckScan scanTck(std::string_view bytes, unsigned threads, std::uint64_t tripletsPerPart) {
  TckScan scan;
  if (!readHeader(bytes, scan.layout, scan.error)) return scan;
  scan.headerRead = true;
  withTripletType(scan.layout, [&](auto value, auto order) {
    scanTriplets<decltype(value), decltype(order)::value>(bytes, threads,
                                                          tripletsPerPart > 0 ? tripletsPerPart : kTripletsPerPart, scan);
  });
  return scan;
}

std::vector<Polyline> tckPolylines(std::string_view bytes, const TckScan& scan, std::size_t curves) {
  const std::size_t kept = std::min(curves, scan.first.size());
  return withTripletType(scan.layout, [&](auto value, auto order) {
    return polylinesOf<decltype(value), decltype(order)::value>(bytes, scan, kept);
  });
}

CurveFileContent parseTck(std::string_view bytes) {
  CurveFileContent content;
  TckScan scan = scanTck(bytes);
  content.polylines = tckPolylines(bytes, scan, scan.first.size());
  // Only the error is moved out; scan.first is still needed below.
  content.error = std::move(scan.error);
  // Fewer only when their points ran out of memory, a fault before any the scan found.
  if (content.polylines.size() < scan.first.size()) {
    // Replaces whatever error the scan gave.
    content.error = format_support::pointsOutOfMemory(content.polylines.size(), scan.first.size());
  }
  format_support::setCounts(content);
  return content;
}

#pragma once

// Small pieces the readers of the binary and text curve formats share: fixed-size loads in
// either byte order, the counts a curve file of the same polylines would echo, messages
// that name a place, and a number scanner for the text formats.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "curve_file_content.h"

namespace format_support {

enum class ByteOrder { little, big };

// Loads a T from the (possibly unaligned) bytes at `p`, stored in `kOrder`.
template <typename T, ByteOrder kOrder>
T load(const char* p) {
  static_assert(sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8, "fixed-size fields only");
  unsigned char b[sizeof(T)];
  std::memcpy(b, p, sizeof(T));
  if constexpr (kOrder == ByteOrder::big) {
    for (std::size_t i = 0; i < sizeof(T) / 2; ++i) {
      const unsigned char t = b[i];
      b[i] = b[sizeof(T) - 1 - i];
      b[sizeof(T) - 1 - i] = t;
    }
  }
  T value;
  std::memcpy(&value, b, sizeof(T));
  return value;
}

// The same with the byte order known only at run time.
template <typename T>
T load(const char* p, ByteOrder order) {
  return order == ByteOrder::big ? load<T, ByteOrder::big>(p) : load<T, ByteOrder::little>(p);
}

// Fills `content.counts` as a curve file of `content.polylines` would echo them: the curve
// count, then each curve's point count.
void setCounts(CurveFileContent& content);

// "byte offset N: what"
std::string atByte(std::uint64_t offset, const std::string& what);
// What a reader says when the points of streamline `kept` + 1 of `total` did not fit into
// memory (parallel_polylines.h keeps the ones before).
std::string pointsOutOfMemory(std::size_t kept, std::size_t total);

// "line N: what"
std::string atLine(std::uint64_t line, const std::string& what);

// A token for a message: quoted, cut short, bytes outside printable ASCII escaped.
std::string quoted(std::string_view token);

// Scans white-space separated tokens of a text format, counting lines. Line ends are
// tokens of their own when `lines` is set (OBJ records end at a line end; VTK's do not).
class TextScanner {
 public:
  explicit TextScanner(std::string_view text) : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()) {}

  // The next token, empty at the end of the text. With `stopAtLineEnd`, empty at a line end
  // too (the cursor stays before it).
  std::string_view next(bool stopAtLineEnd = false);
  // Skips to just after the next line feed.
  void skipLine();
  // Skips white space within the line; true when the cursor is then at a line end or the end.
  bool atLineEnd();
  bool atEnd() const { return p_ == end_; }
  // Line of the cursor (1-based).
  std::uint64_t line() const { return line_; }
  std::size_t offset() const { return static_cast<std::size_t>(p_ - begin_); }
  std::size_t remaining() const { return static_cast<std::size_t>(end_ - p_); }
  const char* cursor() const { return p_; }
  void advance(std::size_t bytes) { p_ += bytes; }

 private:
  const char* begin_;
  const char* p_;
  const char* end_;
  std::uint64_t line_ = 1;
};

// A decimal number token as the curve file reader accepts it (optional sign, digits with an
// optional fraction and exponent); false for anything else, "inf" and "nan" included, and
// for a value that overflows a double.
bool parseNumber(std::string_view token, double& value);
// The same rounded straight to the nearest float (not through a double, which can round
// differently), as readers of float data do; a value beyond the float range is refused.
bool parseNumber(std::string_view token, float& value);
// A decimal integer token with an optional sign.
bool parseInteger(std::string_view token, std::int64_t& value);

}  // namespace format_support

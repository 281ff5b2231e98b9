#include "curve_text.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string>
#include <system_error>
#include <utility>

#include "quoted_token.h"
#include "white_space.h"

namespace {

inline bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }
// The smallest text a point can take is "0 0 0" plus a separator, a count "0" plus one.
constexpr std::size_t kMinPointBytes = 6;
constexpr std::size_t kMinCountBytes = 2;

enum class TokenStatus { ok, end, malformed, outOfRange };

// Decides for a coordinate that from_chars found out of range whether it is too large
// (overflow) or too small (it then rounds to zero). The token has passed the grammar, so it
// is [sign] digits [. digits] [e [sign] digits] with at least one mantissa digit; its
// decimal magnitude is the place of the first non-zero digit plus the exponent.
bool underflows(const char* first, const char* last) {
  const char* p = first;
  if (p != last && (*p == '+' || *p == '-')) ++p;
  std::int64_t magnitude = 0;
  bool seenNonZero = false;
  bool inFraction = false;
  for (; p != last && (isDigit(*p) || *p == '.'); ++p) {
    if (*p == '.') {
      inFraction = true;
    } else if (!seenNonZero) {
      if (*p != '0') {
        seenNonZero = true;
        if (inFraction) --magnitude;
      } else if (inFraction) {
        --magnitude;
      }
    } else if (!inFraction) {
      ++magnitude;
    }
  }
  std::int64_t exponent = 0;
  if (p != last && (*p == 'e' || *p == 'E')) {
    ++p;
    bool negative = false;
    if (p != last && (*p == '+' || *p == '-')) negative = *p++ == '-';
    for (; p != last && isDigit(*p); ++p) {
      exponent = std::min<std::int64_t>(exponent * 10 + (*p - '0'), std::int64_t{1} << 40);
    }
    if (negative) exponent = -exponent;
  }
  // The magnitude is bounded by the token length, far below 2^62.
  return magnitude + exponent < 0;
}

class CurveTextParser {
 public:
  explicit CurveTextParser(std::string_view text)
      : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()) {}

  CurveFileContent run() {
    CurveFileContent content;
    std::uint64_t curveCount = 0;
    if (!count(curveCount, content, 0, 0)) return content;
    content.polylines.reserve(capFromSize(curveCount, kMinCountBytes));
    content.counts.reserve(capFromSize(curveCount, kMinCountBytes) + 1);
    content.counts.push_back(curveCount);

    for (std::uint64_t curve = 1; curve <= curveCount; ++curve) {
      std::uint64_t pointCount = 0;
      if (!count(pointCount, content, curve, curveCount)) return content;
      content.counts.push_back(pointCount);
      content.polylines.emplace_back();
      Polyline& polyline = content.polylines.back();
      polyline.reserve(capFromSize(pointCount, kMinPointBytes));
      for (std::uint64_t point = 1; point <= pointCount; ++point) {
        Vec3d v;
        if (!coordinate(v.x, content, 'x', point, curve, pointCount) ||
            !coordinate(v.y, content, 'y', point, curve, pointCount) ||
            !coordinate(v.z, content, 'z', point, curve, pointCount))
          return content;
        polyline.push_back(v);
      }
    }
    return content;
  }

 private:
  // How many items of at least `minBytes` bytes each the rest of the text could hold.
  std::size_t capFromSize(std::uint64_t declared, std::size_t minBytes) const {
    const std::size_t fit = static_cast<std::size_t>(end_ - p_) / minBytes + 1;
    return declared < fit ? static_cast<std::size_t>(declared) : fit;
  }

  void skipSpace() {
    while (p_ != end_ && isSpace(static_cast<unsigned char>(*p_))) ++p_;
  }

  bool atTokenEnd(const char* q) const { return q == end_ || isSpace(static_cast<unsigned char>(*q)); }

  TokenStatus readCount(std::uint64_t& value) {
    skipSpace();
    if (p_ == end_) return TokenStatus::end;
    const char* digits = p_;
    if (*digits == '+') ++digits;
    if (digits == end_ || !isDigit(static_cast<unsigned char>(*digits))) return TokenStatus::malformed;
    const auto [ptr, ec] = std::from_chars(digits, end_, value, 10);
    if (!atTokenEnd(ptr)) return TokenStatus::malformed;
    if (ec == std::errc::result_out_of_range) return TokenStatus::outOfRange;
    p_ = ptr;
    return TokenStatus::ok;
  }

  TokenStatus readCoordinate(double& value) {
    skipSpace();
    if (p_ == end_) return TokenStatus::end;
    const char* first = p_;
    // from_chars takes "inf", "nan" and no leading "+"; stream extraction takes a "+" and
    // wants a digit or a full stop right after the sign.
    const char* mantissa = (*first == '+' || *first == '-') ? first + 1 : first;
    if (mantissa == end_ || !(isDigit(static_cast<unsigned char>(*mantissa)) || *mantissa == '.'))
      return TokenStatus::malformed;
    const char* from = *first == '+' ? mantissa : first;
    const auto [ptr, ec] = std::from_chars(from, end_, value, std::chars_format::general);
    if (ec == std::errc::invalid_argument || !atTokenEnd(ptr)) return TokenStatus::malformed;
    if (ec == std::errc::result_out_of_range) {
      if (!underflows(first, ptr)) return TokenStatus::outOfRange;
      value = *first == '-' ? -0.0 : 0.0;
    }
    p_ = ptr;
    return TokenStatus::ok;
  }

  std::string_view tokenAtCursor() const {
    const char* q = p_;
    while (!atTokenEnd(q)) ++q;
    return {p_, static_cast<std::size_t>(q - p_)};
  }

  // Line of the cursor; at the end of the text, the line of the last token.
  std::uint64_t lineAtCursor() const {
    const char* at = p_;
    if (at == end_) {
      while (at != begin_ && isSpace(static_cast<unsigned char>(at[-1]))) --at;
    }
    return 1 + static_cast<std::uint64_t>(std::count(begin_, at, '\n'));
  }

  void fail(CurveFileContent& content, TokenStatus status, const std::string& what,
            const std::string& declared, const char* expected, const char* range) const {
    std::string message = "line " + std::to_string(lineAtCursor()) + ": ";
    if (status == TokenStatus::end) {
      message += "file ends before the " + what + declared;
    } else {
      message += what + " is " + quotedToken(tokenAtCursor()) + ", ";
      message += status == TokenStatus::outOfRange ? std::string("out of range of ") + range
                                                   : std::string("not ") + expected;
    }
    content.error = std::move(message);
  }

  // Curve 0 is the curve count itself.
  bool count(std::uint64_t& value, CurveFileContent& content, std::uint64_t curve,
             std::uint64_t curveCount) {
    const TokenStatus status = readCount(value);
    if (status == TokenStatus::ok) return true;
    if (curve == 0) {
      fail(content, status, "curve count", "", "an unsigned decimal integer", "a 64-bit count");
    } else {
      fail(content, status, "point count of curve " + std::to_string(curve),
           " (" + std::to_string(curveCount) + " curves declared)", "an unsigned decimal integer",
           "a 64-bit count");
    }
    return false;
  }

  bool coordinate(double& value, CurveFileContent& content, char axis, std::uint64_t point,
                  std::uint64_t curve, std::uint64_t pointCount) {
    const TokenStatus status = readCoordinate(value);
    if (status == TokenStatus::ok) return true;
    fail(content, status,
         std::string(1, axis) + " of point " + std::to_string(point) + " of curve " + std::to_string(curve),
         " (" + std::to_string(pointCount) + " points declared)", "a number", "a double");
    return false;
  }

  const char* begin_;
  const char* p_;
  const char* end_;
};

}  // namespace

CurveFileContent parseCurveText(std::string_view text) { return CurveTextParser(text).run(); }

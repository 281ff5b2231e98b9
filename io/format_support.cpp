/*
 * Shared helpers for the curve readers: messages that name a place, the list of counts, a token
 * scanner and number parsers. Text flows from a TextScanner, which holds the cursor and line, into
 * parseNumber or parseInteger, which demand that the entire token be a number. The parsers answer
 * only true or false, leaving the caller to word the fault.
 */
#include "format_support.h"

#include <algorithm>
#include <charconv>
#include <system_error>

#include "quoted_token.h"
#include "white_space.h"

namespace format_support {

namespace {

inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

// For a token from_chars found out of range: whether its decimal magnitude is below one,
// so that it rounds to a signed zero rather than overflowing. The token has the grammar
// [sign] digits [. digits] [e [sign] digits].
bool tooSmall(std::string_view token) {
  std::size_t i = token[0] == '+' || token[0] == '-' ? 1 : 0;
  // Power of ten of the first non-zero digit. "0.00012e-320" gives -4, and -4 - 320 = -324 means
  // too small; "123e400" gives 2, and 2 + 400 = 402 means overflow.
  std::int64_t magnitude = 0;
  bool seenNonZero = false;
  bool inFraction = false;
  for (; i < token.size() && (isDigit(token[i]) || token[i] == '.'); ++i) {
    if (token[i] == '.') {
      inFraction = true;
    } else if (!seenNonZero) {
      if (inFraction) --magnitude;
      seenNonZero = token[i] != '0';
    } else if (!inFraction) {
      ++magnitude;
    }
  }
  std::int64_t exponent = 0;
  if (i < token.size()) {
    ++i;  // the e
    const bool negative = token[i] == '-';
    if (token[i] == '+' || token[i] == '-') ++i;
    // The cap keeps a very long exponent from overflowing: ten times 2^40 still fits easily in 64
    // bits.
    for (; i < token.size(); ++i) exponent = std::min<std::int64_t>(exponent * 10 + (token[i] - '0'), std::int64_t{1} << 40);
    if (negative) exponent = -exponent;
  }
  return magnitude + exponent < 0;
}

}  // namespace

void setCounts(CurveFileContent& content) {
  // Polylines of 3 and 5 points give 2, 3, 5.
  content.counts.clear();
  content.counts.reserve(content.polylines.size() + 1);
  content.counts.push_back(content.polylines.size());
  for (const Polyline& p : content.polylines) content.counts.push_back(p.size());
}

std::string atByte(std::uint64_t offset, const std::string& what) {
  return "byte offset " + std::to_string(offset) + ": " + what;
}

std::string pointsOutOfMemory(std::size_t kept, std::size_t total) {
  return "not enough memory for the points of streamline " + std::to_string(kept + 1) + " of " +
         std::to_string(total) + "; the " + std::to_string(kept) + " before it are kept";
}

std::string atLine(std::uint64_t line, const std::string& what) { return "line " + std::to_string(line) + ": " + what; }

std::string quoted(std::string_view token) { return quotedToken(token); }

std::string_view TextScanner::next(bool stopAtLineEnd) {
  while (p_ != end_ && isSpace(*p_)) {
    if (*p_ == '\n') {
      // The line feed stays unread, so further calls with the flag return empty again until
      // skipLine or a call without it moves past.
      if (stopAtLineEnd) return {};
      ++line_;
    }
    ++p_;
  }
  const char* const first = p_;
  while (p_ != end_ && !isSpace(*p_)) ++p_;
  // A view into the scanned text, not a copy. The line feed after the token is not yet consumed,
  // so line() still names the token's line.
  return {first, static_cast<std::size_t>(p_ - first)};
}

void TextScanner::skipLine() {
  while (p_ != end_ && *p_ != '\n') ++p_;
  if (p_ != end_) {
    ++p_;
    ++line_;
  }
}

bool TextScanner::atLineEnd() {
  while (p_ != end_ && *p_ != '\n' && isSpace(*p_)) ++p_;
  return p_ == end_ || *p_ == '\n';
}

namespace {

// Rounded once, from the decimal text straight to T.
template <typename T>
bool parseDecimal(std::string_view token, T& value) {
  if (token.empty()) return false;
  const char* first = token.data();
  const char* const last = first + token.size();
  const char* mantissa = (*first == '+' || *first == '-') ? first + 1 : first;
  // from_chars alone would accept "inf" and "nan".
  if (mantissa == last || !(isDigit(*mantissa) || *mantissa == '.')) return false;
  const char* from = *first == '+' ? mantissa : first;
  const auto [ptr, ec] = std::from_chars(from, last, value, std::chars_format::general);
  // Refuses leftovers as in "1.5abc", where `value` has already been written; callers must ignore
  // it after a false. It also ensures that tooSmall sees a token of the grammar it needs.
  if (ec == std::errc::invalid_argument || ptr != last) return false;
  if (ec == std::errc::result_out_of_range) {
    if (!tooSmall(token)) return false;
    // from_chars leaves `value` untouched when out of range, so the zero is set here: "-1e-400"
    // becomes -0.0.
    value = *first == '-' ? T(-0.0) : T(0.0);
  }
  return true;
}

}  // namespace

bool parseNumber(std::string_view token, double& value) { return parseDecimal(token, value); }

bool parseNumber(std::string_view token, float& value) { return parseDecimal(token, value); }

bool parseInteger(std::string_view token, std::int64_t& value) {
  if (token.empty()) return false;
  const char* first = token.data();
  const char* const last = first + token.size();
  if (*first == '+') ++first;
  if (first == last || *first == '+') return false;
  const auto [ptr, ec] = std::from_chars(first, last, value, 10);
  // Fails for "12x" and for integers beyond 64 bits.
  return ec == std::errc() && ptr == last;
}

}  // namespace format_support

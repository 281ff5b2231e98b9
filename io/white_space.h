#pragma once

#include <string_view>

// White space of the classic locale (space, \t, \n, \v, \f, \r), whatever locale is set:
// the one separator of curve files and group files.
inline bool isSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// `s` without the white space at its two ends.
inline std::string_view trimmed(std::string_view s) {
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return s;
}

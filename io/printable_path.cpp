/*
 * Rewrites a path byte by byte, leaving UTF-8 sequences intact.
 */
#include "printable_path.h"

std::string printablePath(const std::string& path) {
  std::string out;
  for (const char ch : path) {
    // As a signed char, a byte from 0x80 up would count as below 0x20.
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7f) {
      static const char hex[] = "0123456789abcdef";
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += ch;
    }
  }
  return out;
}

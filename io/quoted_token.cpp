/*
 * Builds the quoted text byte by byte; the limit counts input bytes, so 40 escaped ones fill 160
 * characters.
 */
#include "quoted_token.h"

std::string quotedToken(std::string_view token) {
  constexpr std::size_t kShown = 40;
  std::string out = "\"";
  for (std::size_t i = 0; i < token.size() && i < kShown; ++i) {
    const auto c = static_cast<unsigned char>(token[i]);
    if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') {
      out += static_cast<char>(c);
    } else {
      static const char hex[] = "0123456789abcdef";
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  // A token of exactly 40 bytes is whole and gets no dots.
  if (token.size() > kShown) out += "...";
  out += '"';
  return out;
}

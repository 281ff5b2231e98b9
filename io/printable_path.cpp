/*
 * Shortens the raw bytes first and escapes the kept pieces afterwards, so no \xNN escape is ever
 * cut in half.
 */
#include "printable_path.h"

namespace {

void appendEscaped(std::string& out, std::string_view text) {
  for (const char ch : text) {
    // Where char is signed, UTF-8 bytes from 0x80 up would be negative and pass the test below as
    // control bytes.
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
}

bool continuationByte(char c) { return (static_cast<unsigned char>(c) & 0xc0) == 0x80; }

}  // namespace

std::string printableText(std::string_view text, std::size_t most) {
  std::string out;
  if (text.size() <= most) {
    appendEscaped(out, text);
    return out;
  }
  std::size_t head = most / 2;
  while (head > 0 && continuationByte(text[head])) --head;
  // The tail moves forward as the head moves back, dropping a split character whole: 1000 bytes
  // with most 300 start from cuts at 150 and 850.
  std::size_t tail = text.size() - most / 2;
  while (tail < text.size() && continuationByte(text[tail])) ++tail;
  appendEscaped(out, text.substr(0, head));
  out += "...";
  appendEscaped(out, text.substr(tail));
  return out;
}

std::string printablePath(const std::string& path) { return printableText(path); }

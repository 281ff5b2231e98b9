// Names as messages show them, against worked examples: one line, and bounded.
#include <gtest/gtest.h>

#include <string>

#include "printable_path.h"
#include "quoted_token.h"

namespace {

TEST(PrintableText, OneLineAndCutShortInTheMiddle) {
  const std::string longName = std::string(200, 'a') + std::string(200, 'b');
  const std::string umlauts = std::string(149, 'a') + "\xc3\xa4" + std::string(300, 'z');
  const struct {
    const char* what;
    std::string text;
    std::string shown;
  } cases[] = {
      {"plain", "tracts/whole brain.tck", "tracts/whole brain.tck"},
      {"control bytes", "a\nb\x1b[31m\x7f", "a\\x0ab\\x1b[31m\\x7f"},
      {"UTF-8 kept", "s\xc3\xa4tze.tck", "s\xc3\xa4tze.tck"},
      {"exactly the most", std::string(300, 'x'), std::string(300, 'x')},
      {"longer: its start and its end", longName, std::string(150, 'a') + "..." + std::string(150, 'b')},
      // The cut falls within a two-byte character: it stays whole or goes whole.
      {"cut at a whole character", umlauts, std::string(149, 'a') + "..." + std::string(150, 'z')},
  };
  for (const auto& c : cases) EXPECT_EQ(printableText(c.text), c.shown) << c.what;
  EXPECT_EQ(printablePath(longName), printableText(longName));
  // A name of 100 MB gives a message of a few hundred bytes.
  EXPECT_EQ(printableText(std::string(100000000, '\n')).size(), 2 * 150 * 4 + 3);
}

TEST(QuotedToken, EscapedAndCutShort) {
  EXPECT_EQ(quotedToken("key"), "\"key\"");
  EXPECT_EQ(quotedToken("a\"b\\c\n"), "\"a\\x22b\\x5cc\\x0a\"");
  EXPECT_EQ(quotedToken(std::string(1000, 'k')), "\"" + std::string(40, 'k') + "...\"");
}

}  // namespace

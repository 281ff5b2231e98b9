// parseCurveText: layout, number forms, and what a malformed or short text leaves behind.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

#include "curve_text.h"
#include "shown_bytes.h"

namespace {

// Checks parseCurveText on texts held in memory: each test builds a text, parses it once or twice
// and compares the returned counts, polylines and error. An empty error means success; otherwise
// the counts and points completely read before the fault must still be there. Parameterised suites
// run the same check over tables of layouts, accepted numbers, rejected tokens and short texts,
// and the rejected tokens go through templates that fix the line and position the message must
// name. Stream extraction serves as a second opinion on coordinates. The helper here lets a braced
// list of points be written inside the comparison macros.
Polyline line(std::vector<Vec3d> points) { return points; }

// Bit-for-bit equality, so that -0.0 and 0.0 differ.
bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(CurveText, ExampleFileGivesTwoCurvesAndThreeCounts) {
  const CurveFileContent c = parseCurveText("2\n3\n0 0 0\n1 0 0.5\n2 1 -1e-1\n2\n0 1 0\n0 2 0\n");
  EXPECT_EQ(c.error, "");
  // The curve count comes first, then one point count per curve in file order, so a complete file
  // with n curves gives n + 1 entries.
  EXPECT_EQ(c.counts, (std::vector<std::uint64_t>{2, 3, 2}));
  // An ASSERT rather than an EXPECT, because the lines below index into the vector and would read
  // past its end if a curve were lacking.
  ASSERT_EQ(c.polylines.size(), 2u);
  EXPECT_EQ(c.polylines[0], line({{0, 0, 0}, {1, 0, 0.5}, {2, 1, -1e-1}}));
  EXPECT_EQ(c.polylines[1], line({{0, 1, 0}, {0, 2, 0}}));
}

TEST(CurveText, OnlyZeroGivesNoPolylineAndOneEmptyPolylineAfterOne) {
  const CurveFileContent zero = parseCurveText("0");
  EXPECT_EQ(zero.error, "");
  EXPECT_EQ(zero.counts, (std::vector<std::uint64_t>{0}));
  EXPECT_TRUE(zero.polylines.empty());

  // A declared curve without points still takes its place in the result, so polyline indices keep
  // matching curve numbers.
  const CurveFileContent empty = parseCurveText("1 0");
  EXPECT_EQ(empty.error, "");
  EXPECT_EQ(empty.counts, (std::vector<std::uint64_t>{1, 0}));
  ASSERT_EQ(empty.polylines.size(), 1u);
  EXPECT_TRUE(empty.polylines[0].empty());
}

// The same tokens laid out in different ways are the same file.
class CurveTextLayout : public testing::TestWithParam<const char*> {};

// Runs once for each layout below. All of them must give the same two counts and the same six
// coordinates.
TEST_P(CurveTextLayout, GivesOnePolylineThroughTwoPoints) {
  const CurveFileContent c = parseCurveText(GetParam());
  EXPECT_EQ(c.error, "");
  EXPECT_EQ(c.counts, (std::vector<std::uint64_t>{1, 2}));
  ASSERT_EQ(c.polylines.size(), 1u);
  EXPECT_EQ(c.polylines[0], line({{0, 0, 0}, {1, 1, 1}}));
}

// The layouts cover single spaces, one token per line, CRLF with tabs, and vertical tab and form
// feed with blank lines around the data. The last one adds leading zeros and a tail holding tokens
// such as 1e999, which would be an error as a coordinate but lies after the sixth and last one.
INSTANTIATE_TEST_SUITE_P(Layouts, CurveTextLayout,
                         testing::Values("1 2 0 0 0 1 1 1", "1\n2\n0\n0\n0\n1\n1\n1\n",
                                         "1\r\n2\r\n0\t0\t0\r\n1\t1\t1\r\n", "\n\n  1 2\v0 0 0\f1 1 1\n\n",
                                         "1 0002 0 0 0 1 1 1 and then anything 1e999 ,,, \x01"));

TEST(CurveText, TextAfterTheDeclaredDataIsIgnored) {
  // The declared data ends at the third 0. If reading went on, "words" or "1,5" would raise an
  // error, and the 3 and 4 would turn up among the counts.
  const CurveFileContent c = parseCurveText("1 1 0 0 0 words 12 -x 1,5\n3 4");
  EXPECT_EQ(c.error, "");
  EXPECT_EQ(c.counts, (std::vector<std::uint64_t>{1, 1}));
  ASSERT_EQ(c.polylines.size(), 1u);
  EXPECT_EQ(c.polylines[0], line({{0, 0, 0}}));
}

TEST(CurveText, CountsLoseTheirLeadingZerosAndMayCarryAPlus) {
  // The first curve declares 007 points and so takes the next 21 numbers. The 00 after them is
  // then the point count of curve 2, which a miscounted first curve would miss.
  const CurveFileContent c = parseCurveText("+0002 007 0 0 0 1 1 1 2 2 2 3 3 3 4 4 4 5 5 5 6 6 6 00 ");
  EXPECT_EQ(c.error, "");
  EXPECT_EQ(c.counts, (std::vector<std::uint64_t>{2, 7, 0}));
  ASSERT_EQ(c.polylines.size(), 2u);
  EXPECT_EQ(c.polylines[0].size(), 7u);
  EXPECT_TRUE(c.polylines[1].empty());
}

TEST(CurveText, LargestCountIsAccepted) {
  // This is 2^64 - 1, the top of the 64-bit range. The text still ends in an error, but the count
  // was read completely and is therefore kept.
  const CurveFileContent c = parseCurveText("18446744073709551615");
  EXPECT_EQ(c.counts, (std::vector<std::uint64_t>{18446744073709551615ull}));
  EXPECT_EQ(c.error, "line 1: file ends before the point count of curve 1 (18446744073709551615 curves declared)");
}

// What classic-locale stream extraction gives for a whole token, or nothing.
bool streamExtract(const std::string& token, double& value) {
  // A new string stream takes the global locale, so the classic one is set explicitly. Otherwise a
  // program-wide locale with a decimal comma could change the result.
  std::istringstream in(token);
  in.imbue(std::locale::classic());
  in >> value;
  // fail() has to be asked before peek(): extraction that ran to the end has set eofbit, and
  // peek() on such a stream sets failbit. The peek() turns down tokens read in part; "1,5" gives 1
  // and leaves ",5" behind.
  return !in.fail() && in.peek() == std::char_traits<char>::eof();
}

// A token and the exact double it must give. The value is compared by its bits, so the sign of a
// zero counts.
struct AcceptedNumber {
  const char* token;
  double value;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// type. Without it the parameter would be printed as raw bytes of the struct, pointer included.
void PrintTo(const AcceptedNumber& c, std::ostream* os) { *os << shown(std::string(c.token)); }

class CurveTextAcceptedNumber : public testing::TestWithParam<AcceptedNumber> {};

TEST_P(CurveTextAcceptedNumber, IsReadAsStreamExtractionReadsIt) {
  const AcceptedNumber& n = GetParam();
  // The token goes in as y, between two plain zeros, so a token that swallowed its neighbour or
  // was split in two would upset the point as well.
  const std::string text = std::string("1 1 0 ") + n.token + " 0";
  const CurveFileContent c = parseCurveText(text);
  EXPECT_EQ(c.error, "");
  ASSERT_EQ(c.polylines.size(), 1u);
  ASSERT_EQ(c.polylines[0].size(), 1u);
  const double y = c.polylines[0][0].y;
  EXPECT_TRUE(sameBits(y, n.value)) << n.token << " read as " << y;
  // The second check does not depend on the table: the parser must agree with the stream even if
  // the expected value were written wrongly.
  double streamed = 0;
  ASSERT_TRUE(streamExtract(n.token, streamed)) << n.token;
  EXPECT_TRUE(sameBits(y, streamed)) << n.token << " streams as " << streamed;
}

// The limits are included: 1.7976931348623157e308 is the largest double and 4.9e-324 rounds to the
// smallest one above zero. 2.4e-324 is less than half of that smallest value and so rounds to
// zero. 0e999999 is zero whatever its exponent and must not count as out of range.
INSTANTIATE_TEST_SUITE_P(
    Forms, CurveTextAcceptedNumber,
    testing::Values(AcceptedNumber{"-1.5e-3", -1.5e-3}, AcceptedNumber{"+2", 2.0}, AcceptedNumber{".5", 0.5},
                    AcceptedNumber{"1.", 1.0}, AcceptedNumber{"-.5", -0.5}, AcceptedNumber{"+.5", 0.5},
                    AcceptedNumber{"1E3", 1000.0}, AcceptedNumber{"1e+3", 1000.0}, AcceptedNumber{"1.e2", 100.0},
                    AcceptedNumber{"00.250", 0.25}, AcceptedNumber{"-0", -0.0},
                    AcceptedNumber{"0.10000000000000001", 0.1},
                    AcceptedNumber{"1.7976931348623157e308", 1.7976931348623157e308},
                    AcceptedNumber{"4.9e-324", 4.9e-324}, AcceptedNumber{"1e-310", 1e-310},
                    // Too small for a double: zero with its sign, as stream extraction gives.
                    AcceptedNumber{"1e-400", 0.0}, AcceptedNumber{"-1e-400", -0.0},
                    AcceptedNumber{"2.4e-324", 0.0}, AcceptedNumber{"0.0000000000000000000001e-310", 0.0},
                    AcceptedNumber{"1e-99999999999999999999", 0.0}, AcceptedNumber{"0e999999", 0.0},
                    AcceptedNumber{"123456789012345678901234567890", 1.2345678901234568e29}));

// Used for coordinates and for counts. The second field is the end of the expected message, after
// the quoted token and a comma.
struct RejectedToken {
  const char* token;
  const char* why;
};

void PrintTo(const RejectedToken& c, std::ostream* os) { *os << shown(std::string(c.token)); }

// A malformed coordinate: reading stops there; the curve keeps its complete points.
class CurveTextRejectedCoordinate : public testing::TestWithParam<RejectedToken> {};

TEST_P(CurveTextRejectedCoordinate, EndsTheReadingWithTheTokenNamed) {
  const RejectedToken& r = GetParam();
  const std::string text = std::string("2\n3\n0 0 0\n1 1 ") + r.token + "\n2 2 2\n1\n5 5 5\n";
  const CurveFileContent c = parseCurveText(text);
  // The declared 3 stays although one point is kept: counts record what the text declares, not
  // what was stored.
  EXPECT_EQ(c.counts, (std::vector<std::uint64_t>{2, 3}));
  ASSERT_EQ(c.polylines.size(), 1u);
  EXPECT_EQ(c.polylines[0], line({{0, 0, 0}}));
  EXPECT_EQ(c.error, std::string("line 4: z of point 2 of curve 1 is \"") + r.token + "\", " + r.why);
  double streamed = 0;
  // The agreement with stream extraction has to hold for refusals too, so a token added to the
  // table must be one the stream also refuses or reads only in part.
  EXPECT_FALSE(streamExtract(r.token, streamed)) << "stream extraction takes " << r.token;
}

// The out-of-range tokens are well formed but too large. 1.7976931348623159e308 lies just past the
// largest double, and 100000000000e300 is 1e311, although its exponent alone would fit.
INSTANTIATE_TEST_SUITE_P(
    Forms, CurveTextRejectedCoordinate,
    testing::Values(RejectedToken{"inf", "not a number"}, RejectedToken{"-inf", "not a number"},
                    RejectedToken{"infinity", "not a number"}, RejectedToken{"nan", "not a number"},
                    RejectedToken{"+nan", "not a number"}, RejectedToken{"0x10", "not a number"},
                    RejectedToken{"+", "not a number"}, RejectedToken{"-", "not a number"},
                    RejectedToken{"+-1", "not a number"}, RejectedToken{"--1", "not a number"},
                    RejectedToken{"1e", "not a number"}, RejectedToken{"1e+", "not a number"},
                    RejectedToken{"1.5abc", "not a number"}, RejectedToken{"1,5", "not a number"},
                    RejectedToken{".", "not a number"}, RejectedToken{"-.", "not a number"},
                    RejectedToken{"e5", "not a number"}, RejectedToken{".e5", "not a number"},
                    RejectedToken{"1..2", "not a number"}, RejectedToken{"1.2.3", "not a number"},
                    RejectedToken{"1e5.5", "not a number"}, RejectedToken{"1d5", "not a number"},
                    RejectedToken{"1e999", "out of range of a double"},
                    RejectedToken{"-1e999", "out of range of a double"},
                    RejectedToken{"1.7976931348623159e308", "out of range of a double"},
                    RejectedToken{"1e99999999999999999999", "out of range of a double"},
                    RejectedToken{"100000000000e300", "out of range of a double"}));

// A malformed point count: no polyline is started for it and nothing more is echoed.
class CurveTextRejectedCount : public testing::TestWithParam<RejectedToken> {};

TEST_P(CurveTextRejectedCount, AsPointCountKeepsTheCurvesBefore) {
  const RejectedToken& r = GetParam();
  const CurveFileContent c = parseCurveText(std::string("3\n1\n1 2 3\n") + r.token + "\n4 5 6\n");
  EXPECT_EQ(c.counts, (std::vector<std::uint64_t>{3, 1}));
  ASSERT_EQ(c.polylines.size(), 1u);
  EXPECT_EQ(c.polylines[0], line({{1, 2, 3}}));
  EXPECT_EQ(c.error, std::string("line 4: point count of curve 2 is \"") + r.token + "\", " + r.why);
}

TEST_P(CurveTextRejectedCount, AsCurveCountLeavesNothing) {
  const RejectedToken& r = GetParam();
  const CurveFileContent c = parseCurveText(std::string("\n") + r.token + " 1 0 0 0");
  EXPECT_TRUE(c.counts.empty());
  EXPECT_TRUE(c.polylines.empty());
  EXPECT_EQ(c.error, std::string("line 2: curve count is \"") + r.token + "\", " + r.why);
}

constexpr const char* kNotACount = "not an unsigned decimal integer";
// Counts are stricter than coordinates: 1.0, 1e3 and -0 are fine as coordinates but refused here,
// even though their values are whole. 18446744073709551616 is 2^64, one more than the largest
// count accepted above.
INSTANTIATE_TEST_SUITE_P(
    Forms, CurveTextRejectedCount,
    testing::Values(RejectedToken{"-1", kNotACount}, RejectedToken{"-0", kNotACount},
                    RejectedToken{"+-1", kNotACount}, RejectedToken{"1.0", kNotACount},
                    RejectedToken{"1.", kNotACount}, RejectedToken{"1e3", kNotACount},
                    RejectedToken{"0x1", kNotACount}, RejectedToken{"abc", kNotACount},
                    RejectedToken{"2,", kNotACount}, RejectedToken{"+", kNotACount},
                    RejectedToken{"a.cve", kNotACount},
                    RejectedToken{"18446744073709551616", "out of range of a 64-bit count"},
                    RejectedToken{"99999999999999999999999", "out of range of a 64-bit count"}));

// A text that stops too early or at a bad token, with everything the parser must return for it.
struct ShortText {
  const char* text;
  std::vector<std::uint64_t> counts;
  std::vector<Polyline> polylines;
  const char* error;
};

void PrintTo(const ShortText& c, std::ostream* os) { *os << shown(std::string(c.text)); }

class CurveTextShort : public testing::TestWithParam<ShortText> {};

TEST_P(CurveTextShort, KeepsWhatWasCompletelyRead) {
  const ShortText& s = GetParam();
  const CurveFileContent c = parseCurveText(s.text);
  EXPECT_EQ(c.counts, s.counts);
  EXPECT_EQ(c.polylines, s.polylines);
  EXPECT_EQ(c.error, s.error);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, CurveTextShort,
    testing::Values(
        ShortText{"", {}, {}, "line 1: file ends before the curve count"},
        ShortText{" \n\t\r\n", {}, {}, "line 1: file ends before the curve count"},
        ShortText{"2\n3\n0 0 0\n1 0\n", {2, 3}, {{{0, 0, 0}}},
                  "line 4: file ends before the z of point 2 of curve 1 (3 points declared)"},
        ShortText{"2\n1\n0 0 0\n\n\n", {2, 1}, {{{0, 0, 0}}},
                  "line 3: file ends before the point count of curve 2 (2 curves declared)"},
        ShortText{"2 1 0 0 0\n2\n5 5 5\nx", {2, 1, 2}, {{{0, 0, 0}}, {{5, 5, 5}}},
                  "line 4: x of point 2 of curve 2 is \"x\", not a number"},
        ShortText{"2\r\n0\r\n", {2, 0}, {{}},
                  "line 2: file ends before the point count of curve 2 (2 curves declared)"}));

TEST(CurveText, NulByteIsPartOfAToken) {
  // The explicit length carries the text past the NUL, where construction from a plain literal
  // would end.
  const CurveFileContent c = parseCurveText(std::string("1 1 0 0\0 0", 11));
  EXPECT_EQ(c.counts, (std::vector<std::uint64_t>{1, 1}));
  ASSERT_EQ(c.polylines.size(), 1u);
  // The point count was valid, so the polyline had been started; its first point was never
  // completed.
  EXPECT_TRUE(c.polylines[0].empty());
  EXPECT_EQ(c.error, "line 1: y of point 1 of curve 1 is \"0\\x00\", not a number");
}

// A declared count far beyond the text must not be allocated ahead.
TEST(CurveText, HugeDeclaredCountsAllocateOnlyWhatTheTextHolds) {
  const CurveFileContent curves = parseCurveText("1000000000000000000 0 2 1 2 3 4 5 6");
  EXPECT_EQ(curves.counts, (std::vector<std::uint64_t>{1000000000000000000ull, 0, 2}));
  ASSERT_EQ(curves.polylines.size(), 2u);
  EXPECT_EQ(curves.polylines[1], line({{1, 2, 3}, {4, 5, 6}}));
  // The bound leaves room for the growth of a vector that holds two elements, but not for space
  // reserved from the declared 10^18.
  EXPECT_LE(curves.polylines.capacity(), 32u);
  EXPECT_EQ(curves.error, "line 1: file ends before the point count of curve 3 (1000000000000000000 curves declared)");

  // With 2^64 - 1 points, reserving ahead would throw, and multiplying by three coordinates would
  // wrap around in 64 bits.
  const CurveFileContent points = parseCurveText("1 18446744073709551615 1 2 3");
  EXPECT_EQ(points.counts, (std::vector<std::uint64_t>{1, 18446744073709551615ull}));
  ASSERT_EQ(points.polylines.size(), 1u);
  EXPECT_EQ(points.polylines[0], line({{1, 2, 3}}));
  EXPECT_LE(points.polylines[0].capacity(), 4u);
}

TEST(CurveText, MessageIsOneLineWithTheTokenEscapedAndCutShort) {
  const std::string longToken(100, 'q');
  // Bytes outside printable ASCII appear as \x and two hex digits, byte by byte, so a two-byte
  // UTF-8 character gives two escapes.
  const CurveFileContent c = parseCurveText("1 1 0 \x01\x7f\xc3\xa9 0");
  EXPECT_EQ(c.error, "line 1: y of point 1 of curve 1 is \"\\x01\\x7f\\xc3\\xa9\", not a number");
  const CurveFileContent l = parseCurveText("1 1 0 0 " + longToken);
  // Of the 100 characters 40 are shown, and the dots mark the cut.
  EXPECT_EQ(l.error, "line 1: z of point 1 of curve 1 is \"" + std::string(40, 'q') + "...\", not a number");
  // The token is a quote and a backslash. Both are escaped, so the quotes around the token and the
  // escapes inside it stay unambiguous.
  const CurveFileContent q = parseCurveText("1 1 0 0 \"\\");
  EXPECT_EQ(q.error, "line 1: z of point 1 of curve 1 is \"\\x22\\x5c\", not a number");
}

TEST(CurveText, GroupFileGivenAsCurveFileIsMalformedAtItsFirstName) {
  // A file name is refused as a curve count like other text, and reading stops there, before the
  // second name.
  const CurveFileContent c = parseCurveText("helix.cve\nknot.cve\n");
  EXPECT_TRUE(c.counts.empty());
  EXPECT_TRUE(c.polylines.empty());
  EXPECT_EQ(c.error, "line 1: curve count is \"helix.cve\", not an unsigned decimal integer");
}

}  // namespace

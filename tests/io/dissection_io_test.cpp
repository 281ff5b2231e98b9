// The dissection file and the export of shown curves, read back by nibabel and by our readers.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "curve_export.h"
#include "curve_store.h"
#include "dissection_file.h"
#include "format_test_support.h"

namespace {

using namespace format_test;

// The numbers are picked to show any loss in writing. 0.30000000000000004 needs all 17 significant
// digits and would come back as 0.3 with fewer, 1.0 / 3.0 has no finite decimal form, and 1e300
// lies beyond the range of a float. The refusal test also uses this value as the state that a
// failed parse must leave alone.
Dissection sample() {
  Dissection d;
  d.regions.push_back(Region::sphere(Region::Kind::include, {0.1, -2.5e-7, 1e300}, 0.30000000000000004));
  d.regions.push_back(Region::box(Region::Kind::exclude, {-1, -2, -3}, {1.0 / 3.0, 2, 3}));
  d.length.min = 12.5;
  d.length.max = 87.25;
  d.length.measure = LengthMeasure::polyline;
  d.slab.on = true;
  d.slab.followsCamera = false;
  d.slab.centre = {1, 2, 3};
  d.slab.normal = {0, 0.6, 0.8};
  d.slab.thickness = 2.0 / 3.0;
  return d;
}

// The polyline measure alone, without a bound: still what the next length window measures.
Dissection polylineMeasureOnly() {
  Dissection d;
  d.length.measure = LengthMeasure::polyline;
  return d;
}

TEST(DissectionFile, ReadsBackWhatItWritesExactly) {
  // The comparison is exact, without a tolerance, so a single bit lost in formatting any number
  // fails it. The default Dissection covers a file in which nothing was set.
  for (const Dissection& d : {sample(), Dissection{}, polylineMeasureOnly()}) {
    Dissection back;
    std::string error;
    ASSERT_TRUE(parseDissection(formatDissection(d), back, error)) << error << "\n" << formatDissection(d);
    EXPECT_EQ(back, d) << formatDissection(d);
  }
  Dissection open;
  open.length.min = 3;  // no upper limit: "max" is left out, and comes back as none
  Dissection back;
  std::string error;
  ASSERT_TRUE(parseDissection(formatDissection(open), back, error)) << error;
  // JSON has no number for infinity, so leaving the member out is how the file says that there is
  // no upper limit.
  EXPECT_EQ(back.length.max, std::numeric_limits<double>::infinity());
}

TEST(DissectionFile, TheMembersLeftOutTakeTheirDefaults) {
  Dissection d;
  std::string error;
  ASSERT_TRUE(parseDissection(R"({"format": "wire-viewer dissection", "version": 1,
      "length": {"max": 40}, "slab": {"centre": [0, 0, 0], "normal": [1, 0, 0], "thickness": 2}})",
                              d, error))
      << error;
  EXPECT_TRUE(d.regions.empty());
  EXPECT_EQ(d.length.min, 0.0);
  EXPECT_EQ(d.length.max, 40.0);
  EXPECT_EQ(d.length.measure, LengthMeasure::smoothCurve);
  // The text has no member that switches the slab on or fixes it in place: giving a slab object
  // with its centre, normal and thickness is enough for both.
  EXPECT_TRUE(d.slab.on);
  EXPECT_FALSE(d.slab.followsCamera);
}

// Every fault is one line that says where; what was there before stays.
TEST(DissectionFile, RefusesFaultyFilesWholeWithTheirPlace) {
  // Valid up to its trailing comma, so each case adds one faulty member and the closing brace, and
  // the parser gets as far as that member before it fails.
  const std::string head = R"({"format": "wire-viewer dissection", "version": 1, )";
  // Each fault points at the first place `at` occurs in the text (at the start for none).
  const struct {
    std::string text;
    // Must be long enough that its first match is the faulty place. In the zero normal case the
    // centre is also [0, 0, 0], so the text searched for runs on into "thickness" to pass over it.
    std::string at;
    // The start of the message that follows the place; the rest may be worded freely, as with
    // "\"shape\" must be".
    std::string error;
  } rejected[] = {
      {"", "", "the text ends where a value is due"},
      {"[1, 2]", "", "a dissection file holds one JSON object"},
      {R"({"format": "something else", "version": 1})", "\"some", "not a dissection file"},
      {R"({"format": "wire-viewer dissection", "version": 2})", "2}", "\"version\" must be 1"},
      {head + R"("regions": [{"kind": "include", "shape": "sphere", "centre": [0, 0, 0], "radius": 0}]})", "0}",
       "\"radius\" must be positive"},
      {head + R"("regions": [{"kind": "include", "shape": "sphere", "centre": [0, 0], "radius": 1}]})", "[0, 0]",
       "\"centre\" must be an array of three numbers"},
      {head + R"("regions": [{"kind": "inside", "shape": "box", "min": [0, 0, 0], "max": [1, 1, 1]}]})", "\"inside",
       "\"kind\" must be \"include\" or \"exclude\""},
      {head + R"("regions": [{"kind": "exclude", "shape": "box", "min": [0, 0, 0], "max": [1, -1, 1]}]})", "[1, -1",
       "\"max\" must not be below \"min\""},
      {head + R"("regions": [{"kind": "exclude", "shape": "cone"}]})", "\"cone", "\"shape\" must be"},
      {head + R"("regions": [{"kind": "exclude", "shape": "box", "min": [0, 0, 0], "max": [1, 1, 1], "colour": 3}]})",
       "3}", "unknown member \"colour\" in a box"},
      {head + R"("inclde": []})", "[]", "unknown member \"inclde\" in the dissection"},
      {head + R"("length": {"min": 5, "max": 4}})", "4}", "\"max\" must not be below \"min\""},
      {head + R"("length": {"min": -1}})", "-1", "\"min\" must not be negative"},
      {head + R"("length": {"measure": "tckedit"}})", "\"tck", "\"measure\" must be"},
      {head + R"("slab": {"centre": [0, 0, 0], "normal": [0, 0, 0], "thickness": 1}})", "[0, 0, 0], \"th",
       "\"normal\" must not be zero"},
      {head + R"("slab": {"centre": [0, 0, 0], "normal": [0, 0, 1], "thickness": -1}})", "-1",
       "\"thickness\" must be positive"},
      {head + R"("slab": {"centre": [0, 0, 0], "normal": [0, 0, 1]}})", "{\"centre", "\"slab\" has no \"thickness\""},
      {head + R"("length": {"max": 1e999}})", "1e999", "the number 1e999 is out of the range of a double"},
      {head + R"("length": {"max": NaN}})", "NaN", "unexpected character 'N'"},
      {head + R"("length": {"max": 4,}})", "}}", "expected a member name"},
      {head + R"("length": {"max": 4, "max": 5}})", "\"max\": 5", "the member \"max\" is given twice"},
      // Names from the file are shown as one line, control bytes escaped, cut short.
      {head + R"("in\nc\u001b[31m": 1})", "1}", "unknown member \"in\\x0ac\\x1b[31m\" in the dissection"},
      {head + R"("length": {"a\nb": 4, "a\nb": 5}})", "\"a\\nb\": 5", "the member \"a\\x0ab\" is given twice"},
      {head + "\"" + std::string(100000, 'n') + "\": 1}", "1}", "unknown member \"" + std::string(40, 'n') + "...\" in the"},
      {head + R"("length": {"max": 1)" + std::string(100000, '0') + "}}", "1000", "the number 1" + std::string(19, '0') + "..."},
      {head + R"("regions": []} trailing)", "trailing", "unexpected text after the end"},
      {std::string(40, '[') + std::string(40, ']'), std::string(24, '[') + "]", "arrays and objects nest too deeply"},
      {"{\"format\": \"wire-viewer dissection\",\n \"version\": 1,\n \"regions\": [\n  {\"kind\": 7, \"shape\": \"box\"}\n ]\n}", "7,",
       "\"kind\" must be"},
  };
  // Builds the "line:column: " prefix that a message must begin with, both counted from 1 and the
  // column in bytes. In the last case the 7 stands on the fourth line after eleven characters,
  // which gives "4:12: ".
  const auto place = [](const std::string& text, const std::string& at) {
    const std::size_t offset = at.empty() ? 0 : text.find(at);
    int line = 1;
    int column = 1;
    // The second bound matters when `at` does not occur: find then returns npos, and the walk
    // stops at the end of the text instead of running past it.
    for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
      if (text[i] == '\n') {
        ++line;
        // The newline still belongs to the line it ends, so the character after it is column 1.
        column = 1;
      } else {
        ++column;
      }
    }
    return std::to_string(line) + ":" + std::to_string(column) + ": ";
  };
  for (const auto& r : rejected) {
    // Starts from a filled dissection rather than an empty one, so that a parser storing members
    // as it reads them is caught: with "min": 5 and "max": 4, the 5 must not remain in d.
    Dissection d = sample();
    std::string error;
    EXPECT_FALSE(parseDissection(r.text, d, error)) << r.text;
    const std::string expected = place(r.text, r.at) + r.error;
    // substr shortens itself to what is there, so a message that is too short fails the comparison
    // without throwing.
    EXPECT_EQ(error.substr(0, expected.size()), expected) << r.text;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    // The cases with a name or a number of 100000 characters would break this bound if the message
    // quoted them in full.
    EXPECT_LT(error.size(), 200u) << error.substr(0, 400);
    EXPECT_EQ(d, sample()) << r.text;
  }
}

class CurveExport : public ScratchDir {
 protected:
  // Curves whose points are floats, as a .tck gives them, with one empty curve.
  CurveStore floatStore() {
    // 18 floats make 6 points. The values around 1e-30 and 3e30 would be lost in a format that
    // writes a fixed number of decimals.
    floats_ = {0.1f, 0.2f, 0.3f, 1.7f, -0.4f, 2.2f, 2.9f, 1.1f, -0.8f,  // curve 0
               5.5f, 5.5f, 5.5f,                                      // curve 1
               -1e-30f, 3e30f, 0.0f, 1.0f, 2.0f, 3.0f};               // curve 3 (2 is empty)
    // The first list holds the point at which each curve starts, the second its number of points.
    // Curves 2 and 3 both start at point 4, but curve 2 has 0 points and curve 3 has 2, so curve 3
    // takes floats 12 to 17.
    return CurveStore(CurveStore::Scalar::f32, floats_.data(), floats_.size() / 3, {0, 3, 4, 4}, {3, 1, 0, 2}, nullptr);
  }
  // A member, because the store is given a bare pointer to these floats and is used after
  // floatStore() has returned.
  std::vector<float> floats_;
};

// Gives the text that nibabelDump() must equal: a line with the number of curves, then a line per
// curve with its point count and its coordinates as hex bit patterns. Comparing bits rather than
// decimals lets no rounding go unseen.
std::string dumpOfStore(const CurveStore& store, const std::vector<std::uint8_t>& shown) {
  std::string out;
  std::size_t n = 0;
  char hex[16];
  for (std::size_t c = 0; c < store.curveCount(); ++c) {
    // A .tck leaves out curves without points, so they are not counted here either: with all four
    // curves of floatStore() shown, the first line is 3.
    if (!shown[c] || store.pointCount(c) == 0) continue;
    ++n;
    out += std::to_string(store.pointCount(c));
    for (std::uint32_t i = 0; i < store.pointCount(c); ++i) {
      const Vec3d p = store.point(c, i);
      for (const double v : {p.x, p.y, p.z}) {
        std::snprintf(hex, sizeof hex, " %08x", static_cast<unsigned>(floatBits(v)));
        out += hex;
      }
    }
    out += "\n";
  }
  // The count comes first in the text but is known only after the loop, so it is put in front at
  // the end.
  return std::to_string(n) + "\n" + out;
}

TEST_F(CurveExport, TckReadsBackInNibabelWithTheSamePoints) {
  // This skips the whole test, including the part that uses our own reader.
  if (!pythonHas("nibabel")) GTEST_SKIP() << "no nibabel for /usr/bin/python3";
  const CurveStore store = floatStore();
  // The last mask shows nothing; that export must still succeed and leave a readable file with no
  // curves. All three rounds write to the same path, so each must fully replace the file before
  // it.
  for (const std::vector<std::uint8_t>& shown : {std::vector<std::uint8_t>{1, 1, 1, 1}, {1, 0, 1, 1}, {0, 0, 0, 0}}) {
    const std::string path = dir_ + "/shown.tck";
    const ExportResult result = exportCurves(store, shown, path);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(nibabelDump(path), dumpOfStore(store, shown));
    // Our own reader gives the same curves.
    const CurveFileContent back = parseFile(path);
    EXPECT_EQ(back.error, "");
    // c walks the store and k the curves read back, which fall out of step at each curve hidden or
    // empty. With the mask {1, 0, 1, 1}, curve 0 is matched with 0 and curve 3 with 1, and k ends
    // at 2.
    std::size_t k = 0;
    for (std::size_t c = 0; c < store.curveCount(); ++c) {
      if (!shown[c] || store.pointCount(c) == 0) continue;
      ASSERT_LT(k, back.polylines.size());
      EXPECT_EQ(back.polylines[k++], store.polyline(c));
    }
    // Without this, surplus curves at the end of the file would pass unnoticed.
    EXPECT_EQ(k, back.polylines.size());
    EXPECT_EQ(result.written, k);
  }
}

// Doubles that are floats exactly go to .tck unchanged; others would change, and are refused
// without touching what the path held.
TEST_F(CurveExport, DoublePointsGoToTckOnlyWhenTheyAreFloatsExactly) {
  if (!pythonHas("nibabel")) GTEST_SKIP() << "no nibabel for /usr/bin/python3";
  // 1e-3f is rounded to a float before it is widened to a double, so it counts as exact; the plain
  // double 1e-3 would not.
  const CurveStore exact = CurveStore::fromPolylines({{{0.5, 0.25, -2}, {1, 2, 3}}, {{1e-3f, 7, 8}}});
  const std::string path = write("curves.tck", "what was here");
  const ExportResult ok = exportCurves(exact, {1, 1}, path);
  ASSERT_TRUE(ok.ok) << ok.error;
  EXPECT_EQ(nibabelDump(path), dumpOfStore(exact, {1, 1}));

  // The double 0.1 lies between two floats, so storing it as one would change it.
  const CurveStore inexact = CurveStore::fromPolylines({{{0.1, 0.2, 0.3}, {1, 2, 3}}});
  const std::string kept = write("kept.tck", "what was here");
  const ExportResult refused = exportCurves(inexact, {1}, kept);
  EXPECT_FALSE(refused.ok);
  EXPECT_NE(refused.error.find("export to .cve"), std::string::npos) << refused.error;
  EXPECT_EQ(contentOf(kept), "what was here");
  // The same curve left out of the export is no reason to refuse.
  EXPECT_TRUE(exportCurves(inexact, {0}, kept).ok);
}

// Every coordinate of every shown curve is tested, wherever the one that is no float lies.
TEST_F(CurveExport, AnyCoordinateThatIsNoFloatKeepsTheTckUnwritten) {
  const Polyline exact = {{0.5, 0.25, -2}, {1, 2, 3}, {4, 5, 6}};
  for (std::size_t point = 0; point < exact.size(); ++point) {
    for (int axis = 0; axis < 3; ++axis) {
      // Nine variants in all, each with a single coordinate moved by 0.1. None of the results is a
      // float: 0.5 becomes 0.6, and 2 becomes 2.1.
      Polyline inexact = exact;
      double* v = axis == 0 ? &inexact[point].x : axis == 1 ? &inexact[point].y : &inexact[point].z;
      *v += 0.1;
      // The changed curve comes second, so a check that looks at the first curve alone would miss
      // it.
      const CurveStore store = CurveStore::fromPolylines({exact, inexact});
      const ExportResult result = exportCurves(store, {1, 1}, dir_ + "/curves.tck");
      EXPECT_FALSE(result.ok) << "point " << point << " axis " << axis;
      // The same store exports once the changed curve is hidden, which shows that the refusal came
      // from that curve.
      EXPECT_TRUE(exportCurves(store, {1, 0}, dir_ + "/first.tck").ok) << "point " << point << " axis " << axis;
    }
  }
}

// The header counts the streamlines the file holds: a curve without points is left out of
// both.
TEST_F(CurveExport, TckHeaderCountsTheStreamlinesWritten) {
  const CurveStore store = floatStore();
  // The first entry spells out its type because the others are bare braces, from which the
  // compiler cannot deduce one. Curve 2 is the empty one, so showing 2 and 3 counts 1, and showing
  // 2 alone counts 0.
  for (const auto& [shown, count] : {std::pair<std::vector<std::uint8_t>, std::size_t>{{1, 1, 1, 1}, 3},
                                     {{0, 0, 1, 1}, 1}, {{0, 0, 1, 0}, 0}}) {
    const std::string path = dir_ + "/counted.tck";
    const ExportResult result = exportCurves(store, shown, path);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.written, count);
    const std::string bytes = contentOf(path);
    // The newlines on both sides make this match a whole header line, so a count of 3 is not found
    // inside 30.
    EXPECT_NE(bytes.find("\ncount: " + std::to_string(count) + "\n"), std::string::npos) << bytes.substr(0, 80);
  }
}

// The export of both programs: the line it tells, every curve without a dissection, and
// never over the curve file the curves came from, whatever path names that file.
TEST_F(CurveExport, ShownCurvesAreToldAndNeverReplaceTheirCurveFile) {
  const CurveStore store = floatStore();
  // Plain text rather than real curves: the export is only given this path to compare with its
  // target, and any write to it would show in the content.
  const std::string source = write("source.tck", "the curve file");
  // A null mask stands for every curve. The last argument is the name used in the told line,
  // separate from the path that is written.
  const ShownExport all = exportShownCurves(store, nullptr, source, dir_ + "/all.cve", "all.cve");
  ASSERT_TRUE(all.ok) << all.line;
  // The empty curve 2 is counted, since a .cve keeps curves without points.
  EXPECT_EQ(all.line, "exported 4 of 4 curves to all.cve");
  const std::vector<std::uint8_t> shown{0, 1, 0, 1};
  const ShownExport some = exportShownCurves(store, &shown, source, dir_ + "/some.tck", "some.tck");
  EXPECT_EQ(some.line, "exported 2 of 4 curves to some.tck");
  ASSERT_EQ(::symlink((dir_ + "/source.tck").c_str(), (dir_ + "/link.tck").c_str()), 0);
  // Three spellings of one file. Comparing the path strings would catch the first alone; the dot
  // segment and the symbolic link need the file itself to be identified.
  for (const std::string& same : {source, dir_ + "/./source.tck", dir_ + "/link.tck"}) {
    const ShownExport refused = exportShownCurves(store, nullptr, source, same, "P");
    EXPECT_FALSE(refused.ok) << same;
    EXPECT_EQ(refused.line, "P: the export would replace the curve file itself") << same;
  }
  EXPECT_EQ(contentOf(source), "the curve file");
  const ShownExport noFormat = exportShownCurves(store, nullptr, source, dir_ + "/curves.txt", "curves.txt");
  EXPECT_FALSE(noFormat.ok);
  // rfind with position 0 tests whether the line starts with this text, leaving its ending free.
  EXPECT_EQ(noFormat.line.rfind("curves.txt: cannot tell the format", 0), 0u) << noFormat.line;
}

TEST_F(CurveExport, CveReadsBackBitForBit) {
  // 1e-300 and 5e307 are far outside the range of a float, so they survive only if the file keeps
  // full doubles.
  const CurveStore doubles = CurveStore::fromPolylines(
      {{{0.1, 0.2, 0.3}, {1.0 / 3.0, -2.0 / 7.0, 1e-300}, {5e307, -0.0, 4}}, {}, {{1, 1, 1}}});
  for (const CurveStore* store : {&doubles}) {
    // The upper-case extension must be recognised both when writing and when reading back.
    const std::string path = dir_ + "/shown.CVE";
    const ExportResult result = exportCurves(*store, {1, 1, 0}, path);
    ASSERT_TRUE(result.ok) << result.error;
    // Curve 1 has no points and still counts as written, unlike in a .tck; the hidden third curve
    // does not.
    EXPECT_EQ(result.written, 2u);
    const CurveFileContent back = parseFile(path);
    ASSERT_EQ(back.polylines.size(), 2u);
    EXPECT_EQ(back.polylines[0], store->polyline(0));
    EXPECT_EQ(back.polylines[1], store->polyline(1));
  }
  const CurveStore floats = floatStore();
  const ExportResult result = exportCurves(floats, {1, 1, 1, 1}, dir_ + "/floats.cve");
  ASSERT_TRUE(result.ok);
  const CurveFileContent back = parseFile(dir_ + "/floats.cve");
  // All four curves return, the empty one included, and widening a float to a double changes no
  // value, so the comparison can be exact.
  ASSERT_EQ(back.polylines.size(), 4u);
  for (std::size_t c = 0; c < 4; ++c) EXPECT_EQ(back.polylines[c], floats.polyline(c)) << c;
}

TEST_F(CurveExport, RefusesWhatItCannotWriteWithAReason) {
  const CurveStore store = floatStore();
  const ExportResult noFormat = exportCurves(store, {1, 1, 1, 1}, dir_ + "/curves.txt");
  EXPECT_FALSE(noFormat.ok);
  EXPECT_NE(noFormat.error.find(".tck or .cve"), std::string::npos);
  const ExportResult noDirectory = exportCurves(store, {1, 1, 1, 1}, dir_ + "/missing/curves.tck");
  EXPECT_FALSE(noDirectory.ok);
  // The system's own reason is part of the message, so the user learns that the directory is what
  // is missing.
  EXPECT_NE(noDirectory.error.find("cannot write it: No such file or directory"), std::string::npos)
      << noDirectory.error;
  // A directory where the file would go stays a directory.
  ASSERT_EQ(::mkdir((dir_ + "/taken.tck").c_str(), 0755), 0);
  EXPECT_FALSE(exportCurves(store, {1, 1, 1, 1}, dir_ + "/taken.tck").ok);
  // The word struct is needed here, because stat also names the function called below.
  struct stat info {};
  ASSERT_EQ(::stat((dir_ + "/taken.tck").c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
}

TEST_F(CurveExport, DissectionFilesAreWrittenWholeAndReadBack) {
  const std::string path = dir_ + "/cut.json";
  std::string error;
  ASSERT_TRUE(writeDissectionFile(path, sample(), error)) << error;
  Dissection back;
  ASSERT_TRUE(readDissectionFile(path, back, error)) << error;
  EXPECT_EQ(back, sample());
  EXPECT_FALSE(readDissectionFile(dir_ + "/none.json", back, error));
  // 1048577 bytes, the smallest size over the limit. Spaces alone would not parse either, so the
  // message is checked to make sure that the size was the reason.
  write("big.json", std::string((1 << 20) + 1, ' '));
  EXPECT_FALSE(readDissectionFile(dir_ + "/big.json", back, error));
  EXPECT_NE(error.find("larger than 1 MiB"), std::string::npos) << error;
}

}  // namespace

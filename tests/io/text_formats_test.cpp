// The legacy VTK and OBJ readers, and how a file's format is chosen. VTK files come from
// VTK's own writer (python3-vtk9) in every layout and mode; expected polylines are those of
// the curve file holding the same numbers, read by the curve file reader.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "curve_formats.h"
#include "curve_text.h"
#include "format_test_support.h"
#include "obj_reader.h"
#include "vtk_reader.h"

namespace {

using namespace format_test;

// Three curves of numbers exact in float and in six digits (VTK writes float text with six):
// 3 points, 1 point, 4 points.
constexpr const char* kCurves =
    "3\n3\n0.5 -1.25 2\n1 2 3\n1024.5 -7 0.0625\n1\n4 5 6\n4\n0 0 0\n1 0 0\n1 1 0\n1 1 1\n";

// Fixture that has VTK's own writer turn kCurves into .vtk files in the scratch directory before
// the test body runs. The tests then open those files through dir_, by names such as
// classic_binary_float.vtk. googletest makes a new fixture object for each TEST_F, so the script
// runs again for each test.
class VtkWriterFiles : public ScratchDir {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp at once and googletest then leaves out the test body, so a
    // machine without the vtk module reports a skip and not a failure. Neither the base SetUp nor
    // the script is reached.
    if (!pythonHas("vtk")) GTEST_SKIP() << "no VTK for /usr/bin/python3";
    ScratchDir::SetUp();
    std::string out;
    // A fatal failure in SetUp also keeps the test body from running, so a script that fails is
    // reported here and not as a row of unreadable files. The single quotes keep a path with
    // spaces together as one shell argument.
    ASSERT_TRUE(commandOutput(std::string(kPython) + " '" + WIREVIEWER_SOURCE_DIR +
                                  "/tests/io/reference/vtk_write_polylines.py' '" + write("curves.cve", kCurves) +
                                  "' '" + dir_ + "'",
                              out));
  }
};

TEST_F(VtkWriterFiles, EveryLayoutModeAndPointTypeReadsAsTheCurveFile) {
  // The expected side comes from the same text the script was given, so no second table has to be
  // kept in step with kCurves. Its counts are 3, 3, 1, 4: the number of curves, then the points of
  // each.
  const CurveFileContent expected = parseCurveText(kCurves);
  ASSERT_EQ(expected.error, "");
  for (const char* layout : {"classic", "offsets"}) {
    for (const char* mode : {"ascii", "binary"}) {
      for (const char* type : {"float", "double"}) {
        // Two layouts, two modes and two types give eight files, from classic_ascii_float.vtk to
        // offsets_binary_double.vtk. The names have to match those the script writes.
        const std::string name = std::string(layout) + "_" + mode + "_" + type + ".vtk";
        SCOPED_TRACE(name);
        const CurveFileContent content = parseFile(dir_ + "/" + name);
        EXPECT_EQ(content.error, "");
        // Compared without a tolerance, which needs numbers that survive both float storage and
        // six digits of text. Adding 0.1 to kCurves would break this, since the float and double
        // files would then hold different values.
        EXPECT_EQ(content.polylines, expected.polylines);
        EXPECT_EQ(content.counts, expected.counts);
      }
    }
  }
}

TEST_F(VtkWriterFiles, CutBinaryFilesKeepTheCellsBeforeTheCut) {
  for (const char* layout : {"classic", "offsets"}) {
    SCOPED_TRACE(layout);
    const std::string bytes = contentOf(dir_ + "/" + layout + "_binary_float.vtk");
    const std::size_t lines = bytes.find("LINES");
    // In the classic layout the cell data follows the LINES line itself; with offsets the indices
    // come after a CONNECTIVITY line, looked for from LINES on. Wrapping one side in std::string
    // compares the text, not two pointers. A missing LINES gives npos, and a search from npos
    // gives npos again, so the one check below covers both keywords.
    const std::size_t connectivity = layout == std::string("classic") ? lines : bytes.find("CONNECTIVITY", lines);
    ASSERT_NE(connectivity, std::string::npos);
    // The first cell's indices are complete once the data of 3 (classic: count + 3) indices is in.
    const std::size_t dataStart = bytes.find('\n', connectivity) + 1;
    // Classic cells are 4-byte integers, a count and three indices, so 16 bytes; the offsets
    // layout has three 8-byte indices here, so 24.
    const std::size_t firstCell = layout == std::string("classic") ? 4 * 4 : 3 * 8;
    // The 2 extra bytes end the file in the middle of a value: the point count of the second cell
    // in the classic layout, its one index in the other. The first cell is whole and the second is
    // not.
    const CurveFileContent content = parseVtk(bytes.substr(0, dataStart + firstCell + 2));
    // In a binary file the place of a fault is given as a byte offset, where the ASCII cases
    // further down give a line.
    EXPECT_NE(content.error.find("byte offset"), std::string::npos) << content.error;
    EXPECT_NE(content.error.find("the file ends within"), std::string::npos) << content.error;
    const CurveFileContent whole = parseVtk(bytes);
    // Fatal, because the next check indexes the first polyline.
    ASSERT_EQ(content.polylines.size(), 1u);
    EXPECT_EQ(content.polylines[0], whole.polylines[0]);
  }
}

// Decimal text that lies just past the midpoint of two floats, whose nearest double is the
// midpoint itself: rounded through a double it would go to the even float below.
TEST_F(VtkWriterFiles, AsciiPointsRoundAsVtksReaderStoresThem) {
  // The first number is 1 + 2^-24 plus a last digit 1, just above the middle between the floats 1
  // and 1 + 2^-23. Rounded directly it is 3f800001; through a double the last digit is lost and
  // the tie goes to the even 3f800000. The second number tries the same below zero. 1e-50 is too
  // small for a float but not for a double, and -0 differs from 0 in its sign bit alone.
  const std::string points =
      "1.0000000596046447753906251 -1.0000000596046447753906251 0.1\n"
      "3.4028235e38 1e-50 -7.0000004172325134277343751\n"
      "0.30000001192092895507812501 2.5 -0\n";
  for (const char* type : {"float", "double"}) {
    SCOPED_TRACE(type);
    const std::string path = write("midpoints.vtk", std::string("# vtk DataFile Version 4.2\nmidpoints\nASCII\n"
                                                                "DATASET POLYDATA\nPOINTS 3 ") +
                                                        type + "\n" + points + "LINES 1 4\n3 0 1 2\n");
    std::string reference;
    ASSERT_TRUE(commandOutput(std::string(kPython) + " '" + WIREVIEWER_SOURCE_DIR +
                                  "/tests/io/reference/vtk_read_points.py' '" + path + "'",
                              reference));
    const CurveFileContent content = parseFile(path);
    ASSERT_EQ(content.error, "");
    ASSERT_EQ(content.polylines.size(), 1u);
    std::string ours;
    // Room for the longer form: 16 hex digits, a space and the terminator make 18.
    char hex[24];
    for (const Vec3d& v : content.polylines[0]) {
      for (const double c : {v.x, v.y, v.z}) {
        if (type == std::string("float")) {
          std::snprintf(hex, sizeof hex, "%08x ", static_cast<unsigned>(floatBits(c)));
          // Eight hex digits cannot show what a double holds beyond float precision, so this
          // checks separately that the coordinate was rounded to a float when the file says float.
          EXPECT_EQ(static_cast<double>(static_cast<float>(c)), c) << "a float point holds a float";
        } else {
          // memcpy takes the bits of the double without breaking the aliasing rules; the padded 16
          // digits keep leading zeros, so 0 and small numbers line up with the reference text.
          std::uint64_t bits = 0;
          std::memcpy(&bits, &c, sizeof bits);
          std::snprintf(hex, sizeof hex, "%016llx ", static_cast<unsigned long long>(bits));
        }
        ours += hex;
      }
    }
    // Each number was followed by a space; the last one becomes the newline that ends the
    // reference's single line.
    ours.back() = '\n';
    EXPECT_EQ(ours, reference);
  }
}

TEST(VtkReader, CellsIndexSharedPointsInAnyOrder) {
  // The size 9 counts the indices and the leading count of each cell: 4 + 3 + 2.
  const CurveFileContent content = parseVtk(
      "# vtk DataFile Version 3.0\ntitle\nASCII\nDATASET POLYDATA\nPOINTS 3 double\n0 0 0 1 0 0 2 1.5 -1\n"
      "LINES 3 9\n3 2 0 1\n2 1 1\n1 0\n");
  EXPECT_EQ(content.error, "");
  // Indices start at 0, so the cell "3 2 0 1" begins at the third point. The repeated index in "2
  // 1 1" stays as two equal points, and a cell of one point is kept.
  EXPECT_EQ(content.polylines, (std::vector<Polyline>{{{2, 1.5, -1}, {0, 0, 0}, {1, 0, 0}},
                                                       {{1, 0, 0}, {1, 0, 0}},
                                                       {{0, 0, 0}}}));
  // The number of lines comes first, then the points of each line, so counts is one longer than
  // polylines.
  EXPECT_EQ(content.counts, (std::vector<std::uint64_t>{3, 3, 2, 1}));
}

// Empty cells read alike in both layouts: a section of no cells is no line and no fault, and
// an empty cell is kept (empty) with the cells after it.
TEST(VtkReader, EmptyCellsReadAlikeInBothLayouts) {
  // After LINES the two layouts count differently. Classic gives cells and integers: "2 4" is an
  // empty cell (0) and a line (2 0 1). The other gives offsets and indices, with one offset more
  // than cells: "3 2" with offsets 0 0 2 makes cell 0 run from 0 to 0 and cell 1 from 0 to 2.
  const std::string head = "t\nASCII\nDATASET POLYDATA\nPOINTS 2 float\n0 0 0 1 0 0\n";
  const std::string classic = "# vtk DataFile Version 3.0\n" + head;
  const std::string offsets = "# vtk DataFile Version 5.1\n" + head;
  const Polyline line{{0, 0, 0}, {1, 0, 0}};
  const struct {
    const char* name;
    std::string bytes;
    std::vector<Polyline> polylines;
    std::vector<std::uint64_t> counts;
  } cases[] = {
      {"classic, no cells", classic + "LINES 0 0\n", {}, {0}},
      {"offsets, no cells", offsets + "LINES 0 0\nOFFSETS vtktypeint64\nCONNECTIVITY vtktypeint64\n", {}, {0}},
      {"offsets, one offset and no cell", offsets + "LINES 1 0\nOFFSETS vtktypeint64\n0\nCONNECTIVITY vtktypeint64\n",
       {}, {0}},
      {"classic, an empty cell then a line", classic + "LINES 2 4\n0\n2 0 1\n", {{}, line}, {2, 0, 2}},
      {"offsets, an empty cell then a line",
       offsets + "LINES 3 2\nOFFSETS vtktypeint64\n0 0 2\nCONNECTIVITY vtktypeint64\n0 1\n", {{}, line}, {2, 0, 2}},
      {"offsets, a line then an empty cell",
       offsets + "LINES 3 2\nOFFSETS vtktypeint32\n0 2 2\nCONNECTIVITY vtktypeint32\n0 1\n", {line, {}}, {2, 2, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CurveFileContent content = parseVtk(c.bytes);
    EXPECT_EQ(content.error, "");
    EXPECT_EQ(content.polylines, c.polylines);
    EXPECT_EQ(content.counts, c.counts);
  }
}

TEST(VtkReader, BrokenFilesGiveOneMessageAndKeepTheCellsBefore) {
  const std::string head = "# vtk DataFile Version 3.0\nt\nASCII\nDATASET POLYDATA\nPOINTS 2 float\n0 0 0 1 1 1\n";
  const std::string head5 = "# vtk DataFile Version 5.1\nt\nASCII\nDATASET POLYDATA\nPOINTS 2 float\n0 0 0 1 1 1\n";
  const struct {
    const char* name;
    std::string bytes;
    const char* fragment;
    std::size_t kept;
  } cases[] = {
      {"no header", "# vtk\nt\nASCII\n", "line 1: not a legacy VTK file", 0},
      {"file type", "# vtk DataFile Version 3.0\nt\nXML\n", "line 3: file type \"XML\" is not ASCII or BINARY", 0},
      {"other dataset", "# vtk DataFile Version 3.0\nt\nASCII\nDATASET UNSTRUCTURED_GRID\n",
       "line 4: dataset \"UNSTRUCTURED_GRID\" is not POLYDATA", 0},
      {"point type", "# vtk DataFile Version 3.0\nt\nASCII\nDATASET POLYDATA\nPOINTS 2 int\n0 0 0 1 1 1\n",
       "line 5: POINTS of type \"int\"", 0},
      {"huge point count", "# vtk DataFile Version 3.0\nt\nASCII\nDATASET POLYDATA\nPOINTS 99999999999 float\n0 0 0\n",
       "POINTS: 99999999999 values, more than the file holds", 0},
      {"not a number", "# vtk DataFile Version 3.0\nt\nASCII\nDATASET POLYDATA\nPOINTS 2 float\n0 0 0\n1 x 1\n",
       "line 7: coordinate of point 1 is \"x\", not a finite number", 0},
      {"nan", "# vtk DataFile Version 3.0\nt\nASCII\nDATASET POLYDATA\nPOINTS 1 float\n0 nan 0\n",
       "coordinate of point 0 is \"nan\"", 0},
      {"points cut", "# vtk DataFile Version 3.0\nt\nASCII\nDATASET POLYDATA\nPOINTS 2 float\n0 0 0 1 1\n",
       "the file ends within point 1", 0},
      {"no lines", head, "there is no LINES section", 0},
      {"index outside", head + "LINES 2 6\n2 0 1\n2 1 2\n", "line 9: index 2 of cell 1 is outside the 2 points", 1},
      {"negative index", head + "LINES 1 3\n2 0 -1\n", "index -1 of cell 0", 0},
      {"cell larger than the size", head + "LINES 2 5\n2 0 1\n2 1 0\n", "cell 1 of LINES has 2 points", 1},
      {"size larger than the cells", head + "LINES 1 4\n2 0 1 0\n", "1 more than its cells hold", 1},
      {"cut cells", head + "LINES 2 6\n2 0 1\n2 1", "the file ends within the cells of LINES", 1},
      {"unknown section", head + "SPLINES 1 2\n", "line 7: unknown section \"SPLINES\"", 0},
      {"offsets not from 0", head5 + "LINES 2 2\nOFFSETS vtktypeint64\n1 2\n", "offset 0 of LINES is 1, not 0", 0},
      {"offsets decrease", head5 + "LINES 3 2\nOFFSETS vtktypeint64\n0 2 1\n", "offset 2 of LINES is 1, less than", 0},
      {"offsets past connectivity", head5 + "LINES 2 1\nOFFSETS vtktypeint64\n0 2\nCONNECTIVITY vtktypeint64\n0 1\n",
       "offsets end at 2, not at the connectivity size 1", 0},
      {"offset type", head5 + "LINES 2 2\nOFFSETS float\n0 2\n", "array type \"float\"", 0},
      {"no connectivity", head5 + "LINES 2 2\nOFFSETS vtktypeint64\n0 2\nPOINT_DATA 2\n", "LINES has no CONNECTIVITY", 0},
      {"connectivity index outside",
       head5 + "LINES 3 4\nOFFSETS vtktypeint64\n0 2 4\nCONNECTIVITY vtktypeint64\n0 1 1 5\n",
       "index 5 of cell 1 is outside the 2 points", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CurveFileContent content = parseVtk(c.bytes);
    EXPECT_NE(content.error.find(c.fragment), std::string::npos) << content.error;
    EXPECT_EQ(content.polylines.size(), c.kept);
    if (c.kept > 0) {
      // In this table a kept cell joins points 0 and 1 of the head; a new case that keeps
      // something has to start with the same cell.
      EXPECT_EQ(content.polylines[0], (Polyline{{0, 0, 0}, {1, 1, 1}}));
    }
    // Counts follows what was kept, not what the file announced: with nothing kept it still has
    // its leading number, with one cell it has two.
    EXPECT_EQ(content.counts.size(), c.kept + 1);
  }
}

// A negative index is resolved at its own record: "l -2 -1" after two vertices means 1 and 2, and
// "l -1 -3" after a third means 3 and 1. A positive one may name a vertex that comes later in the
// file.
TEST(ObjReader, LineRecordsThroughTheirVertices) {
  const struct {
    const char* name;
    const char* text;
    std::vector<Polyline> polylines;
  } cases[] = {
      {"1-based", "v 0 0 0\nv 1 0 0\nv 1 2 3\nl 1 2 3\nl 3 1\n",
       {{{0, 0, 0}, {1, 0, 0}, {1, 2, 3}}, {{1, 2, 3}, {0, 0, 0}}}},
      {"negative counts back from the vertices so far", "v 0 0 0\nv 1 0 0\nl -2 -1\nv 5 5 5\nl -1 -3\n",
       {{{0, 0, 0}, {1, 0, 0}}, {{5, 5, 5}, {0, 0, 0}}}},
      {"vertex/texture pairs and a later vertex", "l 1/1 2/7\nv -1.5e-1 +2 .5\nv 3 4 5 1.0\nvt 0 0\n",
       {{{-0.15, 2, 0.5}, {3, 4, 5}}}},
      {"other records ignored", "# comment l 1 2\nmtllib a.mtl\no thing\nv 0 0 0 0.5 0.5 0.5\nvn 0 0 1\nv 1 1 1\n"
                                "g group\nusemtl red\nf 1 2 1\ns off\nl 2 1\n",
       {{{1, 1, 1}, {0, 0, 0}}}},
      {"CRLF, tabs and a continued record", "v\t0 0 0\r\nv 1 1 1\r\nv 2 2 2\r\nl 1 \\\r\n 2 3\r\n",
       {{{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}}},
      {"one index", "v 7 8 9\nl 1\n", {{{7, 8, 9}}}},
      {"no lines", "v 0 0 0\nf 1 1 1\n", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CurveFileContent content = parseObj(c.text);
    EXPECT_EQ(content.error, "");
    EXPECT_EQ(content.polylines, c.polylines);
    ASSERT_EQ(content.counts.size(), c.polylines.size() + 1);
  }
}

TEST(ObjReader, BrokenRecordsGiveOneMessageAndKeepTheLinesBefore) {
  const struct {
    const char* name;
    const char* text;
    // The whole message, compared for equality, unlike the fragments of the VTK table.
    const char* message;
    // Lines before the faulty record; a good one after it, such as the last "l 1 1" behind "l 2
    // 3", is not read.
    std::size_t kept;
  } cases[] = {
      {"short vertex", "v 0 0 0\nv 1 1\nl 1 2\n", "line 2: vertex 2 has fewer than three coordinates", 0},
      {"bad coordinate", "v 0 0 0\nv 1 1 1\nl 1 2\nv 1 1,5 0\nl 1 2\n",
       "line 4: coordinate of vertex 3 is \"1,5\", not a finite number", 1},
      {"infinite coordinate", "v inf 0 0\n", "line 1: coordinate of vertex 1 is \"inf\", not a finite number", 0},
      {"index not a number", "v 0 0 0\nv 1 1 1\nl 1 2\nl 1 x\n", "line 4: index \"x\" of an l record is not a vertex number", 1},
      {"index zero", "v 0 0 0\nl 1 0\n", "line 2: index \"0\" of an l record is not a vertex number", 0},
      {"no index", "v 0 0 0\nl 1 1\nl\n", "line 3: an l record names no vertex", 1},
      {"index past the vertices", "v 0 0 0\nv 1 1 1\nl 1 2\nl 2 3\nl 1 1\n",
       "line 4: index 2 of the l record names vertex 3, outside the 2 vertices", 1},
      {"negative index before any vertex", "l -1 1\nv 0 0 0\n",
       "line 1: index 1 of the l record names vertex 0, outside the 1 vertices", 0},
      {"bad index before a bad vertex: the earlier line", "v 0 0 0\nl 1 4\nv x 0 0\n",
       "line 2: index 2 of the l record names vertex 4, outside the 1 vertices", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CurveFileContent content = parseObj(c.text);
    EXPECT_EQ(content.error, c.message);
    EXPECT_EQ(content.polylines.size(), c.kept);
    EXPECT_EQ(content.counts.size(), c.kept + 1);
  }
}

// Known opening text wins over the name, so lines.obj with a VTK header is vtk. Otherwise the last
// extension decides, in upper or lower case: a.tck.cve is cve. A name without a dot, such as trk,
// has no extension and falls back to cve, as the empty path does.
TEST(CurveFormats, ContentDecidesWhereThereIsAMagicOtherwiseTheExtension) {
  const struct {
    const char* path;
    const char* head;
    CurveFormat format;
  } cases[] = {
      {"a.cve", "2\n3\n", CurveFormat::cve},
      {"a.tck", "", CurveFormat::tck},
      {"A.TRK", "x", CurveFormat::trk},
      {"dir.vtk/a.Vtk", "", CurveFormat::vtk},
      {"model.OBJ", "v 0 0 0", CurveFormat::obj},
      {"tracks", "mrtrix tracks\n", CurveFormat::tck},
      {"tracks.cve", "TRACK\0", CurveFormat::trk},
      {"lines.obj", "# vtk DataFile Version 2.0\n", CurveFormat::vtk},
      {"trk", "1 1 0 0 0", CurveFormat::cve},
      {"a.tck.cve", "", CurveFormat::cve},
      {"", "", CurveFormat::cve},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(detectCurveFormat(c.path, c.head), c.format);
  }
}

}  // namespace

// The format table: every way in (magic, extension) finds a format's row, and every format the
// export writes reads back through its own row with the same points.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "curve_export.h"
#include "curve_format_table.h"
#include "curve_formats.h"
#include "curve_store.h"

namespace {

struct Expected {
  CurveFormat format;
  const char* name;
  const char* extension;
  const char* unit;
  const char* magic;  // first bytes of such a file, or null
};

// What each format is, as its documentation says (docs/formats.md).
const std::vector<Expected> kFormats{
    {CurveFormat::cve, "curve file", ".cve", "", nullptr},
    {CurveFormat::tck, "tck", ".tck", "mm", "mrtrix tracks\n"},
    {CurveFormat::trk, "trk", ".trk", "mm", "TRACK\0\0\0"},
    {CurveFormat::vtk, "vtk", ".vtk", "", "# vtk DataFile Version 3.0\n"},
    {CurveFormat::obj, "obj", ".obj", "", nullptr},
    {CurveFormat::trx, "trx", ".trx", "mm", "PK\x03\x04"},
};

TEST(CurveFormatTable, EveryFormatIsFoundByItsMagicAndItsName) {
  ASSERT_EQ(curveFormatTable().size(), kFormats.size());
  for (const Expected& e : kFormats) {
    SCOPED_TRACE(e.name);
    const CurveFormatInfo& row = formatInfo(e.format);
    EXPECT_STREQ(row.name, e.name);
    EXPECT_STREQ(row.extension, e.extension);
    EXPECT_STREQ(lengthUnitOf(e.format), e.unit);
    EXPECT_EQ(framedOnLoad(e.format), e.format != CurveFormat::cve);
    // By name, in either case, without content to go by.
    EXPECT_EQ(detectCurveFormat(std::string("/data/set") + e.extension, ""), e.format);
    std::string upper = std::string("/data/SET") + e.extension;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(detectCurveFormat(upper, ""), e.format);
    // By content, whatever the name says.
    if (e.magic != nullptr) {
      EXPECT_EQ(detectCurveFormat("/data/set.cve", e.magic), e.format);
    }
  }
  EXPECT_EQ(detectCurveFormat("/data/no-extension", ""), CurveFormat::cve);
  EXPECT_STREQ(curveFileDialogFilter(), "Curve files (*.cve *.tck *.trk *.vtk *.obj *.trx)");
}

TEST(CurveFormatTable, WhatTheExportWritesReadsBackThroughTheSameRow) {
  // Coordinates that are floats exactly, so that every format holds them unchanged.
  const std::vector<Polyline> curves{{{0, 0, 0}, {1.5, -2, 0.25}, {3, 1, -0.5}}, {{10, 10, 10}, {11, 9.5, 10.125}}};
  const CurveStore store = CurveStore::fromPolylines(curves);
  const std::vector<std::uint8_t> shown(curves.size(), 1);
  int written = 0;
  for (const CurveFormatInfo& row : curveFormatTable()) {
    if (row.write == nullptr) {
      EXPECT_FALSE(exportableExtension(std::string("out") + row.extension)) << row.name;
      continue;
    }
    SCOPED_TRACE(row.name);
    ++written;
    char dir[] = "/tmp/format-table-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/out" + row.extension;
    const ExportResult result = exportCurves(store, shown, path);
    ASSERT_TRUE(result.ok) << result.error;
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(detectCurveFormat(path, bytes), row.format);
    const CurveFileContent content = parseCurveBytes(row.format, bytes);
    EXPECT_TRUE(content.error.empty()) << content.error;
    ASSERT_EQ(content.polylines.size(), curves.size());
    for (std::size_t c = 0; c < curves.size(); ++c) {
      ASSERT_EQ(content.polylines[c].size(), curves[c].size());
      for (std::size_t i = 0; i < curves[c].size(); ++i) {
        EXPECT_EQ(content.polylines[c][i].x, curves[c][i].x);
        EXPECT_EQ(content.polylines[c][i].y, curves[c][i].y);
        EXPECT_EQ(content.polylines[c][i].z, curves[c][i].z);
      }
    }
    std::remove(path.c_str());
    rmdir(dir);
  }
  // The export writes .cve, .tck and .trx.
  EXPECT_EQ(written, 3);
}

}  // namespace

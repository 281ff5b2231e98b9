// The TRX reader against files that an independent writer made (tests/io/reference/trx_write.py:
// Python's zipfile and numpy, laid out as the TRX format defines its arrays), in every container
// (stored, deflated and zip64 archives, folders) and every positions and offsets dtype; their
// points must come back as numpy widens them, bit for bit, through both of the load's paths.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstring>
#include <limits>
#include <fstream>
#include <map>
#include <sstream>

#include "curve_export.h"
#include "dissection_file.h"
#include "float_bits.h"
#include "format_test_support.h"
#include "trx_reader.h"
#include "trx_reader_properties.h"
#include "trx_store.h"
#include "trx_values.h"
#include "wire_loading.h"

namespace {

using namespace format_test;

// What the writer says a file holds.
struct Expected {
  std::vector<std::vector<std::uint64_t>> bits;  // per streamline, its coordinates' float64 bits
  struct Values {
    std::string kind, name;
    std::size_t columns = 1;
    std::vector<std::uint32_t> bits;
  };
  std::vector<Values> values;
  std::map<std::string, std::vector<std::uint32_t>> groups;
};

Expected readExpected(const std::string& path) {
  Expected e;
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  const std::size_t curves = std::stoul(line);
  for (std::size_t c = 0; c < curves && std::getline(in, line); ++c) {
    std::istringstream s(line);
    std::size_t n = 0;
    s >> n;
    std::vector<std::uint64_t> bits(3 * n);
    for (auto& b : bits) s >> b;
    e.bits.push_back(bits);
  }
  while (std::getline(in, line)) {
    std::istringstream s(line);
    std::string kind;
    s >> kind;
    if (kind == "group") {
      std::string name;
      std::size_t n = 0;
      s >> name >> n;
      std::vector<std::uint32_t> indices(n);
      for (auto& i : indices) s >> i;
      e.groups[name] = indices;
    } else {
      Expected::Values v;
      v.kind = kind;
      s >> v.name >> v.columns;
      for (std::uint32_t b = 0; s >> b;) v.bits.push_back(b);
      e.values.push_back(v);
    }
  }
  return e;
}

using testing_support::bitsOf;

void expectPoints(const std::vector<Polyline>& polylines, const Expected& e) {
  ASSERT_EQ(polylines.size(), e.bits.size());
  for (std::size_t c = 0; c < polylines.size(); ++c) {
    ASSERT_EQ(3 * polylines[c].size(), e.bits[c].size()) << "streamline " << c;
    for (std::size_t i = 0; i < polylines[c].size(); ++i) {
      const Vec3d& p = polylines[c][i];
      EXPECT_EQ(bitsOf(p.x), e.bits[c][3 * i]) << "streamline " << c << " point " << i;
      EXPECT_EQ(bitsOf(p.y), e.bits[c][3 * i + 1]) << "streamline " << c << " point " << i;
      EXPECT_EQ(bitsOf(p.z), e.bits[c][3 * i + 2]) << "streamline " << c << " point " << i;
    }
  }
}

// The load path without its echo or tubes, on the path asked for.
LoadedWire quietLoad(const std::string& path, PathChoice choice) {
  LoadOptions options;
  options.echoCounts = false;
  options.buildTubes = false;
  options.path = choice;
  return loadWire(path, options);
}

class TrxFiles : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string pattern = testing::TempDir() + "trx_files_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    std::string out;
    written_ = commandOutput(std::string(kPython) + " '" + WIREVIEWER_SOURCE_DIR + "/tests/io/reference/trx_write.py' '" +
                                 dir_ + "'",
                             out);
  }
  static void TearDownTestSuite() {
    const std::string command = "rm -rf '" + dir_ + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
  }
  void SetUp() override {
    if (!pythonHas("numpy")) GTEST_SKIP() << "no numpy for /usr/bin/python3";
    ASSERT_TRUE(written_) << "the reference writer failed";
  }

  // Every well-formed file the writer made, by name.
  static std::vector<std::string> goodFiles() {
    std::vector<std::string> names;
    std::string out;
    commandOutput("ls '" + dir_ + "/good' | grep -v '\\.expected$'", out);
    std::istringstream s(out);
    for (std::string name; std::getline(s, name);) names.push_back(name);
    return names;
  }
  static std::string good(const std::string& name) { return dir_ + "/good/" + name; }

  static std::string dir_;
  static bool written_;
};

std::string TrxFiles::dir_;
bool TrxFiles::written_ = false;

TEST_F(TrxFiles, HalfFloatsConvertExactlyAsNumpyConvertsThem) {
  std::ifstream in(dir_ + "/half.txt");
  std::uint32_t expected = 0;
  std::uint32_t half = 0;
  for (; in >> expected; ++half) {
    ASSERT_EQ(bitsOf(halfToFloat(static_cast<std::uint16_t>(half))), expected) << "float16 bits " << half;
  }
  EXPECT_EQ(half, 65536u);
}

TEST_F(TrxFiles, EveryContainerAndDtypeReadsThePointsAsStored) {
  const std::vector<std::string> names = goodFiles();
  ASSERT_EQ(names.size(), 24u);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const Expected e = readExpected(good(name) + ".expected");
    const TrxFile trx = readTrx(good(name));
    EXPECT_EQ(trx.error, "");
    expectPoints(trxPolylines(trx, trx.curveCount()), e);
    // Stored entries and a folder's files are borrowed from their mapping, deflated ones inflated.
    const bool deflated = name.rfind("deflated", 0) == 0;
    EXPECT_EQ(trx.positions.file != nullptr, !deflated);
    EXPECT_EQ(trx.positions.owner != nullptr, deflated);
    for (const bool intoStore : {false, true}) {
      SCOPED_TRACE(intoStore ? "store" : "polylines");
      const SourceReading reading = readThroughSource(good(name), intoStore);
      EXPECT_EQ(reading.error, "");
      expectPoints(reading.polylines, e);
    }
    // The groups as written.
    ASSERT_EQ(trx.groups.size(), e.groups.size());
    for (const TrxArray& g : trx.groups) {
      std::vector<std::uint32_t> indices;
      for (std::uint64_t i = 0; i < g.values(); ++i) indices.push_back(static_cast<std::uint32_t>(trxValue(g, i)));
      EXPECT_EQ(indices, e.groups.at(g.name)) << g.name;
    }
    ASSERT_EQ(trx.dpg.size(), 1u);
    EXPECT_EQ(trx.dpg[0].group, "left");
  }
}

// Float32 and float64 positions are the store's without a copy, wherever they lie, and the load
// says mapped.
TEST_F(TrxFiles, PositionsAreBorrowedWhereTheyLie) {
  for (const char* name : {"folder_float32_uint64", "folder_float64_uint64", "deflated_float32_uint64.trx",
                           "stored_float32_uint64.trx", "zip64_float64_uint32_nosentinel.trx"}) {
    SCOPED_TRACE(name);
    const TrxFile trx = readTrx(good(name));
    ASSERT_TRUE(trxStoreBorrows(trx));
    const ReadStore read = trxStore(trx, trx.curveCount());
    ASSERT_NE(read.store, nullptr);
    EXPECT_EQ(read.store->tripletBytes(), static_cast<const void*>(trx.positions.data));
    EXPECT_EQ(read.mapped, std::string(name).rfind("deflated", 0) != 0);
  }
  const TrxFile half = readTrx(good("stored_float16_uint64.trx"));
  EXPECT_FALSE(trxStoreBorrows(half));
}

TEST_F(TrxFiles, ValuesAreOfferedPerColumnAsScalars) {
  for (const std::string& name : goodFiles()) {
    SCOPED_TRACE(name);
    const Expected e = readExpected(good(name) + ".expected");
    for (const PathChoice path : {PathChoice::model, PathChoice::store}) {
      const LoadedWire loaded = quietLoad(good(name), path);
      EXPECT_EQ(loaded.message, "");
      EXPECT_EQ(loaded.valuesMessage, "");
      std::vector<std::string> keys;
      for (const NamedValues& v : loaded.values) keys.push_back(v.key);
      EXPECT_EQ(keys, (std::vector<std::string>{"scalar:color[0]", "scalar:color[1]", "scalar:color[2]", "scalar:fa",
                                                "scalar:weight", "scalar:group:mean"}));
      if (path != PathChoice::store || keys.size() != 6) continue;
      // Per point on the store: the values as written, a column at a time.
      const auto column = [&](const char* kind, const char* wanted, std::size_t k) {
        std::vector<std::uint32_t> bits;
        for (const Expected::Values& v : e.values) {
          if (v.kind != kind || v.name != wanted) continue;
          for (std::size_t i = k; i < v.bits.size(); i += v.columns) bits.push_back(v.bits[i]);
        }
        return bits;
      };
      const auto held = [&](std::size_t i) {
        std::vector<std::uint32_t> bits;
        for (const float f : loaded.values[i].held()) bits.push_back(bitsOf(f));
        return bits;
      };
      EXPECT_EQ(held(1), column("dpv", "color", 1));
      EXPECT_EQ(held(3), column("dpv", "fa", 0));
      // A streamline's value on each of its points.
      const std::vector<std::uint32_t> weights = column("dps", "weight", 0);
      std::vector<std::uint32_t> spread;
      for (std::size_t c = 0; c < e.bits.size(); ++c) spread.insert(spread.end(), e.bits[c].size() / 3, weights[c]);
      EXPECT_EQ(held(4), spread);
      // The group left {0, 2, 3} has a mean of 0.5; the other streamlines have none.
      std::vector<std::uint32_t> mean;
      for (std::size_t c = 0; c < e.bits.size(); ++c)
        mean.insert(mean.end(), e.bits[c].size() / 3, c == 0 || c == 2 || c == 3 ? 0x3f000000u : 0x7fc00000u);
      EXPECT_EQ(held(5), mean);
    }
  }
}

// Each fault: one line naming what is wrong, nothing read out of bounds (the sanitized
// suite runs these too).
TEST_F(TrxFiles, BadFilesGiveOneLineNamingTheFault) {
  std::ifstream cases(dir_ + "/bad/cases.txt");
  std::size_t seen = 0;
  for (std::string line; std::getline(cases, line); ++seen) {
    const std::string name = line.substr(0, line.find('\t'));
    const std::string fragment = line.substr(line.find('\t') + 1);
    SCOPED_TRACE(name);
    for (const PathChoice path : {PathChoice::model, PathChoice::store}) {
      LoadOptions options;
      options.echoCounts = false;
      options.reportErrors = false;
      options.buildTubes = false;
      options.path = path;
      const LoadedWire loaded = loadWire(dir_ + "/bad/" + name + ".trx", options);
      EXPECT_NE(loaded.message.find(fragment), std::string::npos) << loaded.message;
      EXPECT_EQ(loaded.message.find('\n'), std::string::npos);
    }
  }
  EXPECT_GT(seen, 10u);
}

// What the arrays say wins over the header, and a file whose header counts a closing offset as
// a streamline without points keeps it.
TEST_F(TrxFiles, ArraysDecideWhereTheHeaderDisagrees) {
  const TrxFile trx = readTrx(dir_ + "/bad/header_contradicts.trx");
  EXPECT_EQ(trx.curveCount(), 7u);
  EXPECT_EQ(trx.pointCount(), 24u);
  EXPECT_EQ(trx.dpv.size(), 2u);
  const TrxFile fine = readTrx(good("stored_float32_uint64.trx"));
  EXPECT_EQ(fine.count, (std::vector<std::uint32_t>{3, 1, 5, 2, 4, 7, 2}));
}

TEST_F(TrxFiles, FoldersAreTrxOnlyWhenTheyLookLikeIt) {
  EXPECT_TRUE(trxFolder(good("folder_float32_uint64")));
  EXPECT_TRUE(trxFolder(good("folder_float32_uint64") + "/"));
  EXPECT_FALSE(trxFolder(dir_ + "/bad"));
  EXPECT_FALSE(trxFolder(good("stored_float32_uint64.trx")));
  EXPECT_EQ(detectCurveFormat("tracts.dat", "PK\x03\x04"), CurveFormat::trx);
  EXPECT_EQ(detectCurveFormat("tracts.TRX", ""), CurveFormat::trx);
}

// The shown curves exported to TRX keep every array of the file they came from, subset to
// them bit for bit, as an independent check with zipfile and numpy computes the subset.
TEST_F(TrxFiles, ExportKeepsEveryArrayOfTheShownCurves) {
  const std::vector<std::vector<std::uint8_t>> patterns = {{1, 1, 1, 1, 1, 1, 1}, {1, 0, 1, 1, 0, 0, 1}, {0, 0, 0, 0, 0, 0, 0}};
  for (const std::string& name : goodFiles()) {
    for (const PathChoice path : {PathChoice::model, PathChoice::store}) {
      const LoadedWire loaded = quietLoad(good(name), path);
      ASSERT_NE(loaded.trx, nullptr);
      const std::shared_ptr<const CurveStore> store = loaded.store;
      for (const std::vector<std::uint8_t>& shown : patterns) {
        std::string kept;
        for (std::size_t c = 0; c < shown.size(); ++c) {
          if (shown[c] != 0) kept += (kept.empty() ? "" : ",") + std::to_string(c);
        }
        SCOPED_TRACE(name + (path == PathChoice::store ? " store " : " model ") + kept);
        const std::string exported = dir_ + "/exported.trx";
        const ExportResult result = exportCurves(*store, shown, exported, loaded.trx.get());
        ASSERT_TRUE(result.ok) << result.error;
        std::string out;
        commandOutput(std::string(kPython) + " '" + WIREVIEWER_SOURCE_DIR + "/tests/io/reference/trx_subset_check.py' '" +
                          good(name) + "' '" + exported + "' '" + kept + "'",
                      out);
        EXPECT_EQ(out, "ok\n");
        EXPECT_EQ(readTrx(exported).error, "");
      }
    }
  }
}

// A file read into a model (its points copied) and then cut or rewritten on disk: an export
// writes the points as read, from the model's store, and leaves out every array whose bytes
// are no longer those read, naming them, instead of writing what the lost pages read as.
TEST_F(TrxFiles, ExportLeavesOutArraysNoLongerInTheFile) {
  const Expected e = readExpected(good("stored_float32_uint64.trx") + ".expected");
  const struct {
    const char* change;
    bool cut;
  } changes[] = {{"cut within the points", true}, {"rewritten at its length", false}};
  for (const auto& change : changes) {
    SCOPED_TRACE(change.change);
    const std::string copy = dir_ + "/changed.trx";
    const std::string original = contentOf(good("stored_float32_uint64.trx"));
    writeFile(copy, original);
    const timeval past[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimes(copy.c_str(), past), 0);
    const LoadedWire loaded = quietLoad(copy, PathChoice::model);
    ASSERT_NE(loaded.trx, nullptr);
    ASSERT_TRUE(loaded.model.has_value());
    if (change.cut) {
      ASSERT_EQ(::truncate(copy.c_str(), static_cast<off_t>(loaded.trx->positions.fileOffset + 40)), 0);
    } else {
      std::string other = original;
      for (char& b : other) b = static_cast<char>(b ^ 0x5a);
      writeFile(copy, other);
    }
    const std::string exported = dir_ + "/from_changed.trx";
    const ExportResult result = exportCurves(*loaded.store, std::vector<std::uint8_t>(7, 1), exported, loaded.trx.get());
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.leftOut,
              "dpv/fa.float32, dpv/color.3.uint8, dps/weight.float64, groups/left.uint32, groups/right.uint32, "
              "dpg/left/mean.float32");
    const TrxFile back = readTrx(exported);
    EXPECT_EQ(back.error, "");
    expectPoints(trxPolylines(back, back.curveCount()), e);
    EXPECT_TRUE(back.dpv.empty() && back.dps.empty() && back.groups.empty() && back.dpg.empty());
  }
}

// Without a TRX file behind them, the points go as the store holds them.
TEST_F(TrxFiles, ExportOfOtherCurvesWritesTheirPoints) {
  const CurveStore store = CurveStore::fromPolylines({{{1, 2, 3}, {4, 5, 6.25}}, {{0.1, 0.2, 0.3}}});
  const std::string exported = dir_ + "/plain.trx";
  ASSERT_TRUE(exportCurves(store, {1, 1}, exported).ok);
  const TrxFile back = readTrx(exported);
  EXPECT_EQ(back.error, "");
  EXPECT_EQ(back.positions.dtype, TrxDtype::float64);
  EXPECT_EQ(trxPolylines(back, back.curveCount()), (std::vector<Polyline>{{{1, 2, 3}, {4, 5, 6.25}}, {{0.1, 0.2, 0.3}}}));
}

}  // namespace

namespace {

// Values of groups, in a folder written byte by byte: 4 streamlines of 2, 1, 2 and 2 points;
// group a {0, 1} with mean 0.25 and scale 0.1 (float32), group b {1, 2} with mean 1.5 (float16) and rgb
// 255 128 0; streamline 3 in none. A streamline takes the value of the first group (in the
// file's order, a then b) that holds it and has that value; one in no such group has none.
TEST(TrxGroupValues, EachStreamlineTakesItsFirstGroupsValue) {
  std::string dir = testing::TempDir() + "trx_dpg_XXXXXX";
  ASSERT_NE(::mkdtemp(dir.data()), nullptr);
  for (const char* sub : {"/groups", "/dpg", "/dpg/a", "/dpg/b"}) ASSERT_EQ(::mkdir((dir + sub).c_str(), 0700), 0);
  format_test::writeFile(dir + "/header.json",
                         R"({"VOXEL_TO_RASMM": [[1,0,0,0],[0,1,0,0],[0,0,1,0],[0,0,0,1]], "DIMENSIONS": [4,4,4],)"
                         R"( "NB_STREAMLINES": 4, "NB_VERTICES": 7})");
  format_test::writeFile(dir + "/positions.3.float32", std::string(7 * 12, '\0'));
  format_test::writeFile(dir + "/offsets.uint32", std::string("\0\0\0\0\2\0\0\0\3\0\0\0\5\0\0\0", 16));
  format_test::writeFile(dir + "/groups/a.uint32", std::string("\0\0\0\0\1\0\0\0", 8));
  format_test::writeFile(dir + "/groups/b.uint32", std::string("\1\0\0\0\2\0\0\0", 8));
  format_test::writeFile(dir + "/dpg/a/mean.float32", std::string("\0\0\x80\x3e", 4));  // 0.25
  format_test::writeFile(dir + "/dpg/a/scale.float32", std::string("\xcd\xcc\xcc\x3d", 4));  // 0.1f
  format_test::writeFile(dir + "/dpg/b/mean.float16", std::string("\0\x3e", 2));       // 1.5
  format_test::writeFile(dir + "/dpg/b/rgb.3.uint8", std::string("\xff\x80\0", 3));
  const float none = std::numeric_limits<float>::quiet_NaN();
  const struct {
    const char* key;
    std::vector<float> perStreamline;
  } expected[] = {
      {"scalar:group:mean", {0.25f, 0.25f, 1.5f, none}},
      {"scalar:group:rgb[0]", {none, 255, 255, none}},
      {"scalar:group:rgb[1]", {none, 128, 128, none}},
      {"scalar:group:rgb[2]", {none, 0, 0, none}},
      {"scalar:group:scale", {0.1f, 0.1f, none, none}},
  };
  const std::uint32_t counts[] = {2, 1, 2, 2};
  for (const PathChoice path : {PathChoice::model, PathChoice::store}) {
    SCOPED_TRACE(path == PathChoice::store ? "store" : "model");
    const LoadedWire loaded = quietLoad(dir, path);
    EXPECT_EQ(loaded.message, "");
    ASSERT_EQ(loaded.values.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
      const NamedValues& v = loaded.values[i];
      EXPECT_EQ(v.key, expected[i].key);
      EXPECT_EQ(v.name, std::string(expected[i].key).substr(7));
      // Every point (store) or sample (model) of a streamline holds its value.
      std::vector<std::uint32_t> want;
      for (std::size_t c = 0; c < 4; ++c) {
        const std::uint64_t n = path == PathChoice::store ? counts[c] : samplesOfCurve(counts[c], 20);
        want.insert(want.end(), n, bitsOf(expected[i].perStreamline[c]));
      }
      std::vector<std::uint32_t> got;
      for (const float f : v.held()) got.push_back(bitsOf(f));
      EXPECT_EQ(got, want) << v.key;
    }
  }
  const TrxFile trx = readTrx(dir);
  EXPECT_EQ(trxGroupValuesText(trx, "a"), "mean 0.25, scale 0.1");
  EXPECT_EQ(trxGroupValuesText(trx, "b"), "mean 1.5, rgb 255 128 0");
  EXPECT_EQ(trxGroupValuesText(trx, "c"), "");
  EXPECT_EQ(std::system(("rm -rf '" + dir + "'").c_str()), 0);
}

// A choice of groups is saved by name in the dissection file and read back as it was; a
// faulty one is refused with its place.
TEST(DissectionFileGroups, AreSavedByNameAndReadBack) {
  Dissection d;
  d.groups = GroupChoice{true, {"AF_L", "odd \"name\"\\ with\ttab", ""}, true};
  Dissection back;
  std::string error;
  ASSERT_TRUE(parseDissection(formatDissection(d), back, error)) << error << formatDissection(d);
  EXPECT_EQ(back, d) << formatDissection(d);
  EXPECT_EQ(formatDissection(Dissection{}).find("groups"), std::string::npos);
  const std::string head = R"({"format": "wire-viewer dissection", "version": 1, )";
  const struct {
    std::string text;
    std::string error;
  } rejected[] = {
      {head + R"("groups": ["AF_L"]})", "\"groups\" must be an object"},
      {head + R"("groups": {"ungrouped": true}})", "\"groups\" has no \"shown\""},
      {head + R"("groups": {"shown": [3]}})", "a group name must be a string"},
      {head + R"("groups": {"shown": [], "ungrouped": 1}})", "\"ungrouped\" must be true or false"},
      {head + R"("groups": {"shown": [], "colour": 1}})", "unknown member \"colour\""},
  };
  for (const auto& r : rejected) {
    Dissection kept = d;
    EXPECT_FALSE(parseDissection(r.text, kept, error)) << r.text;
    EXPECT_NE(error.find(r.error), std::string::npos) << error;
    EXPECT_EQ(kept, d);
  }
}

// The fuzz target's properties over its seeds: each fault above, and well-formed archives.
TEST(TrxFuzzCorpus, SeedsSatisfyTheReadersProperties) {
  const std::vector<std::string> inputs = format_test::corpusInputs("trx_reader");
  ASSERT_FALSE(inputs.empty());
  for (const std::string& input : inputs) {
    SCOPED_TRACE(input);
    const std::string bytes = format_test::contentOf(input);
    const char* what = trx_properties::violation(bytes);
    EXPECT_EQ(what, nullptr) << (what != nullptr ? what : "");
  }
}

}  // namespace

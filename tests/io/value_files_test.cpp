// Values that come with curve files: a .trk's per-point scalars and per-streamline
// properties as nibabel writes and reads them, .tsf files beside a .tck (written by the
// documented format, and by MRtrix3's tcksample, read back by its tsfinfo), and the faults
// of a .tsf.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "format_test_support.h"
#include "tsf_reader.h"
#include "value_files.h"
#include "wire_loading.h"
#include "wire_settings.h"

namespace {

using namespace format_test;

const std::string kScript = std::string(WIREVIEWER_SOURCE_DIR) + "/tests/io/reference/value_files.py";

// NAME -> per streamline, the reference's values as float bits.
std::map<std::string, std::vector<std::vector<std::uint32_t>>> referenceValues(const std::string& text) {
  std::map<std::string, std::vector<std::vector<std::uint32_t>>> values;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string name;
    std::size_t count = 0;
    fields >> name >> count;
    std::vector<std::uint32_t> bits(count);
    for (std::uint32_t& b : bits) fields >> std::hex >> b;
    values[name].push_back(bits);
  }
  return values;
}

const NamedValues* valuesNamed(const LoadedWire& loaded, const std::string& key) {
  for (const NamedValues& v : loaded.values)
    if (v.key == key) return &v;
  return nullptr;
}

LoadedWire quietLoad(const std::string& path, PathChoice choice = PathChoice::bySize) {
  LoadOptions options;
  options.echoCounts = false;
  options.reportErrors = false;
  options.buildTubes = false;
  options.path = choice;
  return loadWire(path, options);
}

// Point i's value is the value at joint sample i (19 i at 20 samples per segment) of a
// model, or value i of a store's curve, exactly.
void expectPointValues(const NamedValues& values, const std::vector<std::vector<std::uint32_t>>& expected) {
  if (values.points != nullptr) {
    EXPECT_TRUE(values.samples.values.empty()) << values.key;
    ASSERT_EQ(values.points->curveCount(), expected.size()) << values.key;
    for (std::size_t c = 0; c < expected.size(); ++c) {
      ASSERT_EQ(values.points->sampleCount(c), expected[c].size()) << values.key << " curve " << c;
      for (std::size_t i = 0; i < expected[c].size(); ++i)
        EXPECT_EQ(floatBits(values.points->curve(c)[i]), expected[c][i]) << values.key << " curve " << c << " point " << i;
    }
    return;
  }
  ASSERT_EQ(values.samples.curveCount(), expected.size()) << values.key;
  for (std::size_t c = 0; c < expected.size(); ++c) {
    const std::size_t stride = kSamplesPerSegment - 1;
    ASSERT_EQ(values.samples.sampleCount(c), (expected[c].size() - 1) * stride + 1) << values.key << " curve " << c;
    for (std::size_t i = 0; i < expected[c].size(); ++i)
      EXPECT_EQ(floatBits(values.samples.curve(c)[i * stride]), expected[c][i]) << values.key << " curve " << c << " point " << i;
  }
}

class ValueFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/value-files-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }
  std::string run(const std::string& arguments) {
    std::string out;
    EXPECT_TRUE(commandOutput(std::string(kPython) + " '" + kScript + "' " + arguments, out)) << arguments;
    return out;
  }
  std::string dir_;
};

}  // namespace

TEST_F(ValueFiles, TrkScalarsAndPropertiesAreNibabels) {
  const std::string trk = dir_ + "/values.trk";
  const auto expected = referenceValues(run("trk '" + trk + "'"));
  ASSERT_EQ(expected.size(), 7u);  // fa, colors[0..2], weight, label[0..1]
  const LoadedWire loaded = quietLoad(trk);
  ASSERT_EQ(loaded.message, "");
  EXPECT_EQ(loaded.valuesMessage, "");
  ASSERT_EQ(loaded.values.size(), expected.size());
  for (const auto& [name, perStreamline] : expected) {
    const NamedValues* values = valuesNamed(loaded, "scalar:" + name);
    ASSERT_NE(values, nullptr) << name;
    if (perStreamline.front().size() == 1 && loaded.model->polylines.front().size() > 1) {
      // A property: the streamline's value on all of its samples.
      for (std::size_t c = 0; c < perStreamline.size(); ++c)
        for (std::size_t k = 0; k < values->samples.sampleCount(c); ++k)
          ASSERT_EQ(floatBits(values->samples.curve(c)[k]), perStreamline[c][0]) << name << " curve " << c;
    } else {
      expectPointValues(*values, perStreamline);
    }
  }
  // Between two points a sample takes its share of both values.
  const NamedValues* fa = valuesNamed(loaded, "scalar:fa");
  const float a = fa->samples.curve(0)[0];
  const float b = fa->samples.curve(0)[19];
  EXPECT_NEAR(fa->samples.curve(0)[19 / 2], a + (b - a) * 9.0f / 19.0f, 1e-6);
}

// Columns the header leaves unnamed are numbered from 1, as a person counts them, in the
// header's order: "scalar 1" to "scalar 4" and "property 1" to "property 3" here.
TEST_F(ValueFiles, UnnamedTrkColumnsAreNumberedFromOne) {
  const std::string trk = dir_ + "/values.trk";
  run("trk '" + trk + "'");
  std::string bytes = contentOf(trk);
  ASSERT_GT(bytes.size(), 1000u);
  // TrackVis's header: scalar_name at byte 38 and property_name at byte 240, 10 x 20 bytes each.
  std::fill(bytes.begin() + 38, bytes.begin() + 238, '\0');
  std::fill(bytes.begin() + 240, bytes.begin() + 440, '\0');
  const std::string unnamedPath = dir_ + "/unnamed.trk";
  writeFile(unnamedPath, bytes);
  const LoadedWire named = quietLoad(trk);
  const LoadedWire unnamed = quietLoad(unnamedPath);
  ASSERT_EQ(unnamed.message, "");
  const std::vector<std::string> keys{"scalar:scalar 1",   "scalar:scalar 2",   "scalar:scalar 3",  "scalar:scalar 4",
                                      "scalar:property 1", "scalar:property 2", "scalar:property 3"};
  ASSERT_EQ(unnamed.values.size(), keys.size());
  ASSERT_EQ(named.values.size(), keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(unnamed.values[i].key, keys[i]);
    // The same column as the named file's, value for value.
    const auto& a = named.values[i].samples;
    const auto& b = unnamed.values[i].samples;
    ASSERT_EQ(a.curveCount(), b.curveCount()) << keys[i];
    for (std::size_t c = 0; c < a.curveCount(); ++c) {
      ASSERT_EQ(a.sampleCount(c), b.sampleCount(c)) << keys[i];
      for (std::size_t k = 0; k < a.sampleCount(c); ++k) EXPECT_EQ(floatBits(a.curve(c)[k]), floatBits(b.curve(c)[k]));
    }
  }
}

// On the compact store's path the same values are held per point: a scalar's as nibabel reads
// them, a property's on every point of its streamline.
TEST_F(ValueFiles, TrkValuesOfAStoreArePerPoint) {
  const std::string trk = dir_ + "/values.trk";
  const auto expected = referenceValues(run("trk '" + trk + "'"));
  const LoadedWire loaded = quietLoad(trk, PathChoice::store);
  ASSERT_NE(loaded.store, nullptr);
  EXPECT_EQ(loaded.valuesMessage, "");
  ASSERT_EQ(loaded.values.size(), expected.size());
  for (const auto& [name, perStreamline] : expected) {
    const NamedValues* values = valuesNamed(loaded, "scalar:" + name);
    ASSERT_NE(values, nullptr) << name;
    ASSERT_NE(values->points, nullptr) << name;
    if (perStreamline.front().size() == 1 && loaded.store->pointCount(0) > 1) {
      std::vector<std::vector<std::uint32_t>> spread;
      for (std::size_t c = 0; c < perStreamline.size(); ++c)
        spread.emplace_back(loaded.store->pointCount(c), perStreamline[c][0]);
      expectPointValues(*values, spread);
    } else {
      expectPointValues(*values, perStreamline);
    }
  }
}

TEST_F(ValueFiles, TsfBesideATckIsFoundByName) {
  const std::string tck = dir_ + "/tracks.tck";
  const auto expected = referenceValues(run("tsf '" + tck + "' '" + dir_ + "/tracks_sq.tsf'"));
  // Not the tracks' files: a .tsf of another name, and a file that only looks like one.
  writeFile(dir_ + "/other_sq.tsf", contentOf(dir_ + "/tracks_sq.tsf"));
  writeFile(dir_ + "/tracksx.tsf", contentOf(dir_ + "/tracks_sq.tsf"));
  const LoadedWire loaded = quietLoad(tck);
  ASSERT_EQ(loaded.values.size(), 1u);
  EXPECT_EQ(loaded.values[0].key, "scalar:sq");
  EXPECT_EQ(loaded.values[0].name, "sq");
  expectPointValues(loaded.values[0], expected.at("values"));

  // The same values as big-endian doubles read the same.
  std::string wide = "mrtrix track scalars\ndatatype: Float64BE\nEND\n";
  const auto putBigDouble = [&wide](double v) {
    unsigned char b[8];
    std::memcpy(b, &v, 8);
    for (int i = 7; i >= 0; --i) wide.push_back(static_cast<char>(b[i]));
  };
  for (const std::vector<std::uint32_t>& track : expected.at("values")) {
    for (const std::uint32_t bits : track) {
      float f;
      std::memcpy(&f, &bits, 4);
      putBigDouble(f);
    }
    putBigDouble(std::nan(""));
  }
  putBigDouble(INFINITY);
  std::remove((dir_ + "/tracks_sq.tsf").c_str());
  writeFile(dir_ + "/tracks_wide.tsf", wide);
  const LoadedWire again = quietLoad(tck);
  ASSERT_EQ(again.values.size(), 1u) << again.valuesMessage;
  EXPECT_EQ(again.values[0].key, "scalar:wide");
  expectPointValues(again.values[0], expected.at("values"));
}

// MRtrix3's own pair: tcksample writes the nearest voxel's value at every point, tsfinfo
// prints what it reads back.
TEST_F(ValueFiles, TsfThatTcksampleWritesReadsAsTsfinfoReadsIt) {
  const std::string tck = dir_ + "/tracks.tck";
  run("tracks '" + tck + "'");
  run("image '" + dir_ + "/image.nii'");
  std::string out;
  ASSERT_TRUE(commandOutput("tcksample -quiet -nointerp '" + tck + "' '" + dir_ + "/image.nii' '" + dir_ +
                                "/tracks.voxel.tsf' && cd '" + dir_ + "' && tsfinfo -quiet tracks.voxel.tsf -ascii ascii",
                            out));
  std::vector<std::vector<std::uint32_t>> expected;
  for (int t = 0; t < 3; ++t) {
    char name[32];
    std::snprintf(name, sizeof name, "/ascii-%06d.txt", t);
    std::istringstream text(contentOf(dir_ + name));
    std::vector<std::uint32_t> bits;
    for (double v; text >> v;) bits.push_back(floatBits(v));
    expected.push_back(bits);
  }
  // The model holds them on its samples, the compact store on its points.
  for (const PathChoice choice : {PathChoice::model, PathChoice::store}) {
    const LoadedWire loaded = quietLoad(tck, choice);
    ASSERT_EQ(loaded.values.size(), 1u) << loaded.valuesMessage;
    EXPECT_EQ(loaded.values[0].key, "scalar:voxel");
    EXPECT_EQ(loaded.values[0].points != nullptr, choice == PathChoice::store);
    expectPointValues(loaded.values[0], expected);
  }
}

TEST_F(ValueFiles, BrokenTsfGivesOneLineAndNoValues) {
  const std::string tck = dir_ + "/tracks.tck";
  run("tsf '" + tck + "' '" + dir_ + "/good.tsf'");
  const std::string good = contentOf(dir_ + "/good.tsf");
  const std::size_t end = good.find("END\n") + 4;
  struct Broken {
    const char* name;
    std::string bytes;
    const char* message;  // part of the message
  };
  std::string shortTrack = good;
  shortTrack.replace(good.size() - 12, 4, std::string("\0\0\xc0\x7f", 4));  // a NaN before the last value
  const std::vector<Broken> cases = {
      {"no magic", "mrtrix tracks\nEND\n", "does not start with the line \"mrtrix track scalars\""},
      {"no END", good.substr(0, end - 4), "no END line"},
      {"bad datatype", "mrtrix track scalars\ndatatype: Int8\nEND\n", "is not Float32LE"},
      {"offset beyond the file", "mrtrix track scalars\nfile: . 99999\nEND\n", "does not give a data offset"},
      {"ends within a track", good.substr(0, good.size() - 8), "ends within a track"},
      {"ends within a value", good.substr(0, good.size() - 2), "ends within a track"},
      {"a track short", shortTrack, "values for"},
      {"too few tracks", good.substr(0, end) + std::string("\0\0\x80\x7f", 4), "values for 0 tracks, the curves are 3"},
      // One more track of one value (1.0, then the track's NaN) before the closing infinity.
      {"too many tracks", good.substr(0, good.size() - 4) + std::string("\0\0\x80\x3f\0\0\xc0\x7f\0\0\x80\x7f", 12),
       "values for 4 tracks, the curves are 3"},
  };
  for (const Broken& broken : cases) {
    writeFile(dir_ + "/tracks_v.tsf", broken.bytes);
    const LoadedWire loaded = quietLoad(tck);
    EXPECT_EQ(loaded.message, "") << broken.name;  // the curves themselves are fine
    EXPECT_EQ(loaded.store->curveCount(), 3u) << broken.name;
    EXPECT_TRUE(loaded.values.empty()) << broken.name;
    EXPECT_NE(loaded.valuesMessage.find(broken.message), std::string::npos) << broken.name << ": " << loaded.valuesMessage;
    EXPECT_EQ(loaded.valuesMessage.find('\n'), std::string::npos) << broken.name;
  }
}

// A wire's values are held per sample where a model draws it, per point where its store
// alone does: the store's counts either way.
TEST(ValueTargets, OfTheStoreAsTheWireDrawsIt) {
  const std::vector<Polyline> polylines = {{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {{0, 1, 0}}, {}};
  const CurveStore store = CurveStore::fromPolylines(polylines);
  const ValueTarget model = valueTarget(store, true, 20);
  const ValueTarget expected = modelTarget(polylines, 20);
  EXPECT_EQ(model.pointCounts, expected.pointCounts);
  EXPECT_FALSE(model.perPoint);
  EXPECT_EQ(model.samplesPerSegment, 20);
  const ValueTarget points = valueTarget(store, false, 20);
  EXPECT_EQ(points.pointCounts, (std::vector<std::uint32_t>{3, 1, 0}));
  EXPECT_TRUE(points.perPoint);
}

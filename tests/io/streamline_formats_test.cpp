// The .tck and .trk readers against nibabel, the field's reference reader: its sample files
// and header variants read as nibabel reads them (to the last bit that nibabel itself fixes),
// and broken files give one message and keep only the streamlines completed before the fault.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "curve_formats.h"
#include "format_test_support.h"
#include "streamline_writers.h"
#include "tck_reader.h"
#include "trk_reader.h"
#include "wire_loading.h"

namespace {

using namespace format_test;

// Our reading in the form the reference script prints.
std::string dumpOf(const CurveFileContent& content) {
  // The first line is the number of streamlines; each line after it is a point count followed by
  // the coordinates as the hex bits of their floats.
  std::string out = std::to_string(content.polylines.size()) + "\n";
  // A blank, eight hex digits and the terminator take 10 of the 16 bytes.
  char hex[16];
  for (const Polyline& p : content.polylines) {
    out += std::to_string(p.size());
    for (const Vec3d& v : p) {
      for (const double c : {v.x, v.y, v.z}) {
        // Bits instead of decimals, so nothing is lost in printing and the distance in units in
        // the last place can be taken later: 1.0 is written as 3f800000.
        std::snprintf(hex, sizeof hex, " %08x", static_cast<unsigned>(floatBits(c)));
        out += hex;
      }
    }
    out += "\n";
  }
  return out;
}

// One streamline of a dump: its point count and the float bits of its coordinates.
struct DumpedStreamline {
  // Kept beside the bits so that a streamline whose count and coordinates disagree shows up; a
  // whole one has three entries in bits for each point.
  std::size_t points = 0;
  std::vector<std::uint32_t> bits;
};

// The lines of a dump after its first (the streamline count, which their number gives).
std::vector<DumpedStreamline> parseDump(const std::string& dump) {
  std::vector<DumpedStreamline> streamlines;
  std::istringstream in(dump);
  std::string line;
  // Reads the count line and drops it; the first line is compared as text by the caller instead.
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    DumpedStreamline s;
    fields >> s.points;
    std::string hex;
    while (fields >> hex) s.bits.push_back(static_cast<std::uint32_t>(std::stoul(hex, nullptr, 16)));
    streamlines.push_back(std::move(s));
  }
  return streamlines;
}

// Distance in units in the last place between two finite floats given by their bits.
std::int64_t ulpDistance(std::uint32_t a, std::uint32_t b) {
  // Sign-magnitude bits onto one ordered integer line.
  const auto ordered = [](std::uint32_t bits) {
    // The lower 31 bits of a float grow with its size, so giving them the sign yields integers in
    // the order of the floats. The smallest positive float becomes 1 and the smallest negative one
    // -1, two apart, and both zeros become 0.
    const std::int64_t magnitude = bits & 0x7fffffffu;
    return (bits & 0x80000000u) != 0 ? -magnitude : magnitude;
  };
  // Two such values lie less than 2^32 apart, which 64 bits hold with ease.
  return std::llabs(ordered(a) - ordered(b));
}

// nibabel moves .trk points with numpy's matrix product, which runs on whichever BLAS is
// installed: the reference BLAS rounds every product and sum, OpenBLAS fuses multiply-adds,
// so nibabel's own coordinates differ by one unit in the last place between machines (a
// fresh bookworm with python3-scipy has OpenBLAS). Counts must agree exactly, and every
// coordinate to within that unit.
constexpr std::int64_t kNibabelUlps = 1;

// Goes from coarse to fine: the first lines as text, the number of streamlines, each one's counts,
// then coordinate by coordinate. The counts are asserted because the loops index both dumps by the
// sizes of the first.
void expectAsNibabelReads(const std::string& ours, const std::string& nibabel) {
  const std::vector<DumpedStreamline> a = parseDump(ours);
  const std::vector<DumpedStreamline> b = parseDump(nibabel);
  // On a mismatch the whole of nibabel's output is printed, so an error that the script printed
  // can be read there.
  ASSERT_EQ(ours.substr(0, ours.find('\n')), nibabel.substr(0, nibabel.find('\n'))) << nibabel;
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t s = 0; s < a.size(); ++s) {
    ASSERT_EQ(a[s].points, b[s].points) << "streamline " << s;
    ASSERT_EQ(a[s].bits.size(), b[s].bits.size()) << "streamline " << s;
    for (std::size_t c = 0; c < a[s].bits.size(); ++c) {
      // The limit holds for each coordinate on its own. The bits are printed in hex, as in the
      // dumps.
      EXPECT_LE(ulpDistance(a[s].bits[c], b[s].bits[c]), kNibabelUlps)
          << "streamline " << s << ", coordinate " << c << ": " << std::hex << a[s].bits[c] << " vs " << b[s].bits[c];
    }
  }
}

std::string nibabelData() {
  std::string out;
  // The result is not checked here, as SetUp has already made sure that nibabel can be imported.
  commandOutput(std::string(kPython) + " -c 'import nibabel, os; print(os.path.dirname(nibabel.__file__))'", out);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out + "/tests/data/";
}



// Where each streamline of a little-endian .trk without scalars or properties starts.
std::vector<std::size_t> streamlineStarts(const std::string& trk) {
  // Follows the counts from one record to the next: a record is a 4-byte count and 12 bytes a
  // point, so one of 3 points at 1000 puts the next at 1040. This works on a good file only, since
  // a negative or huge count would send the position astray.
  std::vector<std::size_t> starts;
  // Starts behind the 1000-byte header and stops where no whole count is left.
  for (std::size_t at = 1000; at + 4 <= trk.size();) {
    starts.push_back(at);
    std::int32_t n = 0;
    // Copied out byte by byte, because the characters of a string give no promise of alignment for
    // an integer.
    std::memcpy(&n, &trk[at], 4);
    at += 4 + 12 * static_cast<std::size_t>(n);
  }
  return starts;
}

class NibabelReference : public ScratchDir {
 protected:
  // Skips before the directory is made and before nibabel's path is asked for, as both would be of
  // no use without it.
  void SetUp() override {
    if (!pythonHas("nibabel")) GTEST_SKIP() << "no nibabel for /usr/bin/python3";
    ScratchDir::SetUp();
    data_ = nibabelData();
  }
  // Where nibabel's sample files lie, with the slash at the end, so a file name can be appended as
  // it is.
  std::string data_;
};

// Each sample is read three ways, parsed directly and through the source into polylines and into a
// store, and all three are held against one and the same dump.
TEST_F(NibabelReference, SamplesReadAsNibabelReadsThem) {
  for (const char* name : {"simple.tck", "standard.tck", "simple_big_endian.tck", "matlab_nan.tck",
                           "multiline_header_field.tck", "empty.tck", "standard.trk", "standard.LPS.trk",
                           "complex.trk", "complex_big_endian.trk", "simple.trk", "empty.trk"}) {
    SCOPED_TRACE(name);
    const std::string path = data_ + name;
    const CurveFileContent content = parseFile(path);
    EXPECT_EQ(content.error, "");
    const std::string reference = nibabelDump(path);
    expectAsNibabelReads(dumpOf(content), reference);
    for (const bool intoStore : {false, true}) {
      SCOPED_TRACE(intoStore ? "into a store" : "into polylines");
      const SourceReading reading = readThroughSource(path, intoStore);
      EXPECT_EQ(reading.error, "");
      // The dump uses the polylines alone, so the other two members can stay empty.
      expectAsNibabelReads(dumpOf({reading.polylines, {}, {}}), reference);
    }
  }
}

// Header fields that change where the points land, patched into standard.trk (dim 4 5 7,
// voxel size 1 3 2, vox_to_ras diag(1 3 2 1), voxel order RAS).
TEST_F(NibabelReference, TrkHeaderVariantsReadAsNibabelReadsThem) {
  const std::string standard = contentOf(data_ + "standard.trk");
  // A rotation by half a radian, for the oblique cases. None of its factors is a round number, so
  // the products have to be rounded.
  const float c = std::cos(0.5f), s = std::sin(0.5f);
  const struct {
    const char* name;
    // A plain function pointer, so the lambdas below cannot capture anything; this is why the
    // cosine and sine are handed in as arguments, also to those that ignore them.
    void (*patch)(std::string&, float, float);
  } variants[] = {
      {"vox_to_ras all zeros", [](std::string& b, float, float) { putVoxToRas(b, std::vector<float>(16, 0.0f)); }},
      {"vox_to_ras corner zero", [](std::string& b, float, float) { putFloat(b, kVoxToRas + 60, 0.0f); }},
      {"voxel order LAS", [](std::string& b, float, float) { putBytes(b, kVoxelOrder, "LAS", 4); }},
      {"voxel order las", [](std::string& b, float, float) { putBytes(b, kVoxelOrder, "las", 4); }},
      {"voxel order ASR", [](std::string& b, float, float) { putBytes(b, kVoxelOrder, "ASR", 4); }},
      {"voxel order unset", [](std::string& b, float, float) { putBytes(b, kVoxelOrder, "\0\0\0\0", 4); }},
      {"flipping vox_to_ras",
       [](std::string& b, float, float) { putVoxToRas(b, {-1, 0, 0, 7.5f, 0, 3, 0, -2, 0, 0, -2, 3.25f, 0, 0, 0, 1}); }},
      {"axis-swapping vox_to_ras",
       [](std::string& b, float, float) { putVoxToRas(b, {0, 3, 0, 1, 0, 0, 2, 2, 1, 0, 0, 3, 0, 0, 0, 1}); }},
      {"oblique vox_to_ras",
       [](std::string& b, float cs, float sn) {
         // A rotation about the third axis with its columns scaled by the voxel sizes 1, 3 and 2,
         // and a shift in the last column. The matrix is written row by row.
         putVoxToRas(b, {cs, -3 * sn, 0, 10.25f, sn, 3 * cs, 0, -20.5f, 0, 0, 2, 5, 0, 0, 0, 1});
         // Four bytes: the three letters and the terminator of the literal.
         putBytes(b, kVoxelOrder, "LPS", 4);
       }},
      {"version 1", [](std::string& b, float, float) {
         putInt32(b, kVersion, 1);
         putBytes(b, kVoxelOrder, "LAS", 4);
       }},
      // Version 3 keeps version 2's vox_to_ras: the points land where they do in version 2.
      {"version 3, flipping vox_to_ras",
       [](std::string& b, float, float) {
         putInt32(b, kVersion, 3);
         putVoxToRas(b, {-1, 0, 0, 7.5f, 0, 3, 0, -2, 0, 0, -2, 3.25f, 0, 0, 0, 1});
       }},
      {"version 3, oblique vox_to_ras",
       [](std::string& b, float cs, float sn) {
         putInt32(b, kVersion, 3);
         putVoxToRas(b, {cs, -3 * sn, 0, 10.25f, sn, 3 * cs, 0, -20.5f, 0, 0, 2, 5, 0, 0, 0, 1});
         putBytes(b, kVoxelOrder, "LPS", 4);
       }},
  };
  for (const auto& variant : variants) {
    SCOPED_TRACE(variant.name);
    // Patched from the untouched sample each time, so the variants do not add up.
    std::string bytes = standard;
    variant.patch(bytes, c, s);
    const std::string path = write("variant.trk", bytes);
    const CurveFileContent content = parseFile(path);
    EXPECT_EQ(content.error, "");
    expectAsNibabelReads(dumpOf(content), nibabelDump(path));
    // Read back from the patched bytes, so each variant that sets version 3 gets the extra check
    // without a flag in the table.
    std::int32_t version = 0;
    std::memcpy(&version, &bytes[kVersion], 4);
    if (version == 3) {
      putInt32(bytes, kVersion, 2);
      // Both sides are our own reading, so they have to be equal exactly; the tolerance is meant
      // for nibabel's arithmetic alone.
      EXPECT_EQ(content.polylines, parseFile(write("version2.trk", bytes)).polylines);
    }
  }
}

// One broken file and what must come of it. The message is matched by a part of it, while the
// number of curves kept is exact.
struct BrokenCase {
  const char* name;
  std::string bytes;
  const char* fragment;  // in the message
  std::size_t kept;      // leading streamlines of the good reading that stay
};

// Each case parsed, and read from a file of its bytes both ways the load path reads it (into
// polylines and into a compact store): the same message and the same leading curves.
void expectBroken(const std::vector<BrokenCase>& cases, CurveFormat format, const CurveFileContent& good,
                  const ScratchDir& dir) {
  // The source gets a path and no format, so the ending has to go with the one the bytes are
  // parsed as.
  const char* const name = format == CurveFormat::tck ? "broken.tck" : "broken.trk";
  for (const BrokenCase& c : cases) {
    SCOPED_TRACE(c.name);
    const CurveFileContent content = parseCurveBytes(format, c.bytes);
    EXPECT_NE(content.error.find(c.fragment), std::string::npos) << content.error;
    EXPECT_EQ(content.error.find('\n'), std::string::npos);
    // Asserted, as the loop below indexes both readings up to kept.
    ASSERT_EQ(content.polylines.size(), c.kept);
    for (std::size_t i = 0; i < c.kept; ++i) EXPECT_EQ(content.polylines[i], good.polylines[i]) << i;
    // counts begins with the number of curves and goes on with the points of each, hence one entry
    // more than there are curves.
    ASSERT_EQ(content.counts.size(), c.kept + 1);
    EXPECT_EQ(content.counts[0], c.kept);
    const std::string path = dir.write(name, c.bytes);
    for (const bool intoStore : {false, true}) {
      SCOPED_TRACE(intoStore ? "into a store" : "into polylines");
      const SourceReading reading = readThroughSource(path, intoStore);
      // The whole message this time, so the ways of reading cannot come to differ in wording or in
      // the place they name.
      EXPECT_EQ(reading.error, content.error);
      EXPECT_EQ(reading.polylines, content.polylines);
    }
  }
}

TEST_F(NibabelReference, BrokenTrkFilesFailWithAMessageAndKeepTheStreamlinesBefore) {
  const std::string standard = contentOf(data_ + "standard.trk");
  const CurveFileContent good = parseTrk(standard);
  // The table relies on this number, in the message about 7 of the 120 streamlines as well as in
  // its positions.
  ASSERT_EQ(good.polylines.size(), 120u);
  const std::vector<std::size_t> starts = streamlineStarts(standard);
  ASSERT_EQ(starts.size(), 120u);
  // Gives back a changed copy and leaves the good file as it is for the next case.
  const auto patched = [&](std::size_t at, const void* value, std::size_t n) {
    std::string b = standard;
    putBytes(b, at, value, n);
    return b;
  };
  const std::int32_t hdr999 = 999, minusOne = -1, huge = 0x7fffffff, version4 = 4;
  const float zero = 0.0f;
  const float zeroColumn[4] = {0, 0, 0, 0};
  std::string singular = standard;
  // A row takes 16 bytes and the second entry lies 4 bytes into it, so this empties the second
  // column, the one that says where voxel axis 2 points.
  for (std::size_t row = 0; row < 4; ++row) putFloat(singular, kVoxToRas + 16 * row + 4, zeroColumn[row]);
  // Messages count streamlines from 1 and starts from 0: damage at starts[2] is told as streamline
  // 3 and leaves the 2 before it. A cut 10 bytes into a record leaves its count whole but not its
  // points, while one after 2 bytes splits the count itself.
  const std::vector<BrokenCase> cases = {
      {"short header", standard.substr(0, 999), "the header needs 1000 bytes, the file has 999", 0},
      {"no magic", patched(0, "TRICK", 5), "does not start with \"TRACK\"", 0},
      {"hdr_size", patched(kHeaderSize, &hdr999, 4), "hdr_size is 999", 0},
      {"negative n_count", patched(kCount, &minusOne, 4), "n_count is -1", 0},
      {"version 4", patched(kVersion, &version4, 4), "version 4 is not 1, 2 or 3", 0},
      {"voxel size 0", patched(kVoxelSize + 4, &zero, 4), "voxel size 2 is 0", 0},
      {"voxel order", patched(kVoxelOrder, "RAX", 4), "voxel order \"RAX\"", 0},
      {"voxel order repeats an axis", patched(kVoxelOrder, "RRS", 4), "voxel order \"RRS\"", 0},
      {"singular vox_to_ras", singular, "vox_to_ras gives no direction for voxel axis 2", 0},
      {"huge point count", patched(starts[2], &huge, 4), "streamline 3 declares 2147483647 points", 2},
      {"negative point count", patched(starts[5], &minusOne, 4), "streamline 6 has a negative point count", 5},
      {"cut within streamline 3", standard.substr(0, starts[2] + 10), "streamline 3 declares", 2},
      {"cut within a point count", standard.substr(0, starts[4] + 2), "within the point count of streamline 5", 4},
      {"cut after streamline 7", standard.substr(0, starts[7]), "ends after 7 of the 120 streamlines", 7},
  };
  expectBroken(cases, CurveFormat::trk, good, *this);
}

// nibabel returns every streamline, points that are not finite included; those points cannot
// be drawn, so they are left out with a message and every streamline stays, curve i being
// nibabel's streamline i.
TEST_F(NibabelReference, TrkPointsThatAreNotFiniteAreLeftOutAndEveryStreamlineKept) {
  const std::string standard = contentOf(data_ + "standard.trk");
  const CurveFileContent good = parseTrk(standard);
  const std::vector<std::size_t> starts = streamlineStarts(standard);
  ASSERT_EQ(starts.size(), 120u);
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  std::string bytes = standard;
  // Streamline 4: y of point 2 NaN; streamline 9: z of point 1 Inf, x of point 3 -Inf.
  putFloat(bytes, starts[3] + 4 + 12 + 4, nan);
  // The first 4 skips the point count; from there a point takes 12 bytes and a coordinate 4. So z
  // of point 1 lies 8 bytes on, and x of point 3 lies 24 bytes on.
  putFloat(bytes, starts[8] + 4 + 8, inf);
  putFloat(bytes, starts[8] + 4 + 24, -inf);
  const std::string path = write("not_finite.trk", bytes);

  std::string reference;
  ASSERT_TRUE(commandOutput(std::string(kPython) + " '" + WIREVIEWER_SOURCE_DIR +
                                "/tests/io/reference/nibabel_streamlines.py' '" + path + "'",
                            reference));
  const std::vector<DumpedStreamline> nibabel = parseDump(reference);
  ASSERT_EQ(nibabel.size(), 120u) << "nibabel keeps every streamline";
  // nibabel keeps the point with the NaN too, so its count is that of the unharmed file; this is
  // where our reading differs on purpose.
  ASSERT_EQ(nibabel[3].points, good.polylines[3].size());

  const CurveFileContent content = parseFile(path);
  // The offset is that of the point, 4 + 12 bytes into the record, and not that of its bad
  // coordinate. The first such point is named and all are counted: one in streamline 4 and two in
  // streamline 9.
  EXPECT_EQ(content.error, "byte offset " + std::to_string(starts[3] + 4 + 12) +
                               ": point 2 of streamline 4 is not a finite number; 3 such points are left out, "
                               "their streamlines kept");
  ASSERT_EQ(content.polylines.size(), 120u);
  for (std::size_t i = 0; i < content.polylines.size(); ++i) {
    // The expected curve is the good one less the points that were spoilt, so the neighbours of a
    // missing point must come through unchanged and in order.
    Polyline expected = good.polylines[i];
    if (i == 3) expected.erase(expected.begin() + 1);
    // The later point goes first. Erasing the first one before it would move the third from index
    // 2 to 1, and the wrong point would be taken out.
    if (i == 8) expected.erase(expected.begin() + 2), expected.erase(expected.begin());
    EXPECT_EQ(content.polylines[i], expected) << "streamline " << i + 1;
  }
  EXPECT_EQ(content.counts[0], 120u);
  // Entry 0 is the number of curves, so entry 4 belongs to the fourth. It gives the points that
  // were kept, not the number the file declares.
  EXPECT_EQ(content.counts[4], good.polylines[3].size() - 1);
  for (const bool intoStore : {false, true}) {
    SCOPED_TRACE(intoStore ? "into a store" : "into polylines");
    const SourceReading reading = readThroughSource(path, intoStore);
    EXPECT_EQ(reading.error, content.error);
    EXPECT_EQ(reading.polylines, content.polylines);
  }
}

// The numbers are chosen to be exact in a float, such as 0.001953125, which is 2^-9, so what is
// written in 32 bits and read back equals these doubles. The lengths 3, 1 and 2 all differ, so a
// curve out of its place shows in the counts.
const std::vector<Polyline> kTracks = {
    {{0.5, -1.25, 2}, {1, 2, 3}, {0.001953125, 4096.125, -7}},
    {{-0.0, 0, 0}},
    {{1, 1, 1}, {2, 2, 2}},
};

TEST(TckReader, EveryDatatypeReadsTheSameStreamlines) {
  // The flag handed to tckBytes has to go with the byte order in the datatype's name; the mixed
  // spellings test that upper and lower case make no difference.
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"Float32LE", tckBytes<float>("Float32LE", false, kTracks)},
      {"Float32BE", tckBytes<float>("Float32BE", true, kTracks)},
      {"Float64LE", tckBytes<double>("Float64LE", false, kTracks)},
      {"Float64BE", tckBytes<double>("Float64BE", true, kTracks)},
      {"float32le, as tckinfo reads it", tckBytes<float>("float32le", false, kTracks)},
      {"FLOAT32BE", tckBytes<float>("FLOAT32BE", true, kTracks)},
      {"float64Le", tckBytes<double>("float64Le", false, kTracks)},
      {"fLOAT64be", tckBytes<double>("fLOAT64be", true, kTracks)},
      {"no datatype field means Float32LE", [] {
         std::string b = tckBytes<float>("Float32LE", false, kTracks);
         const std::size_t at = b.find("datatype: Float32LE");
         // Both words have eight characters, so the header keeps its length and the data offset
         // written in it still holds.
         b.replace(at, 8, "comment:");
         return b;
       }()},
      {"repeated key and CRLF line ends", tckBytes<float>("Float32LE", false, kTracks,
                                                          "command_history: a\r\ncommand_history: b\r\n")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CurveFileContent content = parseTck(c.bytes);
    EXPECT_EQ(content.error, "");
    EXPECT_EQ(content.polylines, kTracks);
    // The number of curves, then the points of each.
    EXPECT_EQ(content.counts, (std::vector<std::uint64_t>{3, 3, 1, 2}));
  }
}

// The compact store borrows little-endian data where it lies in the mapped file, at whatever
// offset; big-endian data is converted into memory of the store's own, and it says why.
class TckStore : public ScratchDir {};

TEST_F(TckStore, BorrowsLittleEndianDataAtAnyOffsetAndConvertsTheRest) {
  const struct {
    const char* name;
    std::string bytes;
    bool mapped;
  } cases[] = {
      {"Float32LE at a multiple of 4", tckBytes<float>("Float32LE", false, kTracks, "", 4), true},
      {"Float64LE at a multiple of 8", tckBytes<double>("Float64LE", false, kTracks, "", 8), true},
      {"Float32LE at an odd offset", tckBytes<float>("Float32LE", false, kTracks, "x: yz\n", 1), true},
      {"Float64LE at a multiple of 4 only", tckBytes<double>("Float64LE", false, kTracks, "xx: yyyy\n", 4), true},
      {"Float32BE", tckBytes<float>("Float32BE", true, kTracks, "", 4), false},
      {"Float64BE", tckBytes<double>("Float64BE", true, kTracks, "", 8), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Ties the flag to the datatype named in the file, so a row with the wrong expectation stops
    // here and is not taken for a fault of the reader.
    ASSERT_EQ(c.mapped, c.bytes.find("LE") != std::string::npos);
    CurveSource source = CurveSource::open(write("tracks.tck", c.bytes));
    // Asking for as many curves as the file has means that none is left out for lack of room.
    const ReadStore read = source.store(source.curveCount());
    ASSERT_NE(read.store, nullptr);
    EXPECT_EQ(source.error(), "");
    EXPECT_EQ(read.mapped, c.mapped);
    // copied is null when nothing was copied, and a string must not be made from a null pointer,
    // hence the test before it.
    EXPECT_EQ(read.copied != nullptr ? std::string(read.copied) : "", c.mapped ? "" : "big-endian data");
    EXPECT_EQ(read.store->ownsTriplets(), !c.mapped);
    // The sixth character of the row's name tells Float32 from Float64, so each name has to begin
    // with one of the two.
    EXPECT_EQ(read.store->scalar(), c.name[5] == '3' ? CurveStore::Scalar::f32 : CurveStore::Scalar::f64);
    ASSERT_EQ(read.store->curveCount(), kTracks.size());
    for (std::size_t i = 0; i < kTracks.size(); ++i) EXPECT_EQ(read.store->polyline(i), kTracks[i]) << i;
    // Borrowed, the separators stay as gaps: the third streamline starts after two of them.
    EXPECT_EQ(read.store->firstTriplet(2), c.mapped ? 6u : 4u);
  }
}

TEST(TckReader, EmptyStreamlinesAreSkippedAndBytesAfterTheEndMarkerIgnored) {
  // The two empty streamlines leave three separators in a row, which must not turn into curves
  // without points.
  std::string bytes = tckBytes<float>("Float32LE", false, {{{1, 2, 3}}, {}, {}, {{4, 5, 6}}});
  // Twelve bytes, just the size of a triplet, so a reader going past the end marker would find a
  // whole one here.
  bytes += std::string("\x01\x02\x03 trailing", 12);
  const CurveFileContent content = parseTck(bytes);
  EXPECT_EQ(content.error, "");
  EXPECT_EQ(content.polylines, (std::vector<Polyline>{{{1, 2, 3}}, {{4, 5, 6}}}));
}

// nibabel writes a .tck's data at whatever offset its header ends (not a multiple of 4): the
// store maps it all the same, and reads every point exactly as nibabel does.
TEST_F(NibabelReference, TckAsNibabelWritesItIsMappedAndReadExactly) {
  const std::string path = dir_ + "/nibabel.tck";
  std::string out;
  // The fixed seed gives the same file on each run with the same numpy: 300 streamlines of 1 to 59
  // points, as floats of 32 bits.
  ASSERT_TRUE(commandOutput(std::string(kPython) + " -c '"
                                "import sys, numpy as np, nibabel as nib\n"
                                "rng = np.random.default_rng(7)\n"
                                "lines = [rng.normal(size=(int(n), 3)).astype(np.float32) * 40 "
                                "for n in rng.integers(1, 60, 300)]\n"
                                "nib.streamlines.save(nib.streamlines.Tractogram(lines, affine_to_rasmm=np.eye(4)), "
                                "sys.argv[1])' '" + path + "'",
                            out));
  const std::string bytes = contentOf(path);
  // The 8 skips the text searched for, and the conversion stops at the end of that line.
  const std::size_t offset = std::stoul(bytes.substr(bytes.find("file: . ") + 8));
  ASSERT_NE(offset % 4, 0u) << "the fixture should be as nibabel writes it, unaligned";
  const std::string reference = nibabelDump(path);
  CurveSource source = CurveSource::open(path);
  const ReadStore read = source.store(source.curveCount());
  ASSERT_NE(read.store, nullptr);
  EXPECT_EQ(source.error(), "");
  EXPECT_TRUE(read.mapped);
  EXPECT_EQ(read.copied, nullptr);
  EXPECT_FALSE(read.store->ownsTriplets());
  std::vector<Polyline> polylines;
  for (std::size_t c = 0; c < read.store->curveCount(); ++c) polylines.push_back(read.store->polyline(c));
  // Compared as text and thus bit for bit, without the tolerance of one unit: a .tck holds its
  // points as they are, so no matrix product comes between.
  EXPECT_EQ(dumpOf({polylines, {}, {}}), reference);
  // Through the whole load, as the window and wire-snapshot take it.
  LoadOptions options;
  // Forced, because by size a wire as small as this one could be given the model instead.
  options.path = PathChoice::store;
  // Keeps the line that the load prints out of the test's own output.
  testing::internal::CaptureStdout();
  const LoadedWire loaded = loadWire(path, options);
  testing::internal::GetCapturedStdout();
  EXPECT_FALSE(loaded.model);
  EXPECT_TRUE(loaded.mapped);
  EXPECT_EQ(loaded.message, "");
  // Asserted first, since the loop asks the store for as many curves as were read before.
  ASSERT_EQ(loaded.store->curveCount(), 300u);
  for (std::size_t c = 0; c < polylines.size(); ++c) EXPECT_EQ(loaded.store->polyline(c), polylines[c]) << c;
}

TEST_F(NibabelReference, BrokenTckFilesFailWithAMessageAndKeepTheStreamlinesBefore) {
  const std::string good = tckBytes<float>("Float32LE", false, kTracks);
  // Triplets: 0-2 streamline 1, 3 NaN, 4 streamline 2, 5 NaN, 6-7 streamline 3, 8 NaN, 9 Inf.
  const std::size_t data = good.size() - 10 * 12;
  const auto replaced = [&](const std::string& from, const std::string& to) {
    std::string b = good;
    // The text must occur in the header. If it did not, find would give npos and replace would
    // throw, so a case cannot slip through unchanged.
    b.replace(b.find(from), from.size(), to);
    return b;
  };
  // Overwrites one float in place, so the length of the file and the offsets stay as they were.
  const auto withFloat = [&](std::size_t at, float v) {
    std::string b = good;
    putFloat(b, at, v);
    return b;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  // A separator is a triplet of NaN and the end marker one of infinities, so a single such
  // coordinate is a fault and not a marker. A streamline counts as kept once its separator has
  // been read: a cut after triplet 6 leaves two, as the third is begun but not ended. The case of
  // the streamline not ended takes out triplet 8, the last separator, and puts the end marker
  // straight behind the points.
  const std::vector<BrokenCase> cases = {
      {"nibabel's no_magic_number.tck", contentOf(data_ + "no_magic_number.tck"), "does not start with the line \"mrtrix tracks\"", 0},
      {"nibabel's no_header_end.tck", contentOf(data_ + "no_header_end.tck"), "the header has no END line", 0},
      {"nibabel's no_header_end_eof.tck", contentOf(data_ + "no_header_end_eof.tck"), "the header has no END line", 0},
      {"datatype", replaced("Float32LE", "Int16LE"), "datatype \"Int16LE\" is not Float32LE", 0},
      {"offset past the end", replaced("file: . ", "file: . 9"), "data offset 9", 0},
      {"offset inside the header", replaced("file: . ", "file: . 1 "), "data offset 1 lies outside the data", 0},
      {"offset not a number", replaced("file: . ", "file: . x"), "has no valid data offset", 0},
      {"another file", replaced("file: . ", "file: a.dat "), "does not name this file", 0},
      {"continuation before any key", replaced("count:", "count"), "line 2: header line \"count", 0},
      {"no end marker", good.substr(0, good.size() - 12), "the data ends without the end marker", 3},
      {"cut within a triplet", good.substr(0, data + 12 * 5 + 4), "the data ends within a triplet", 1},
      {"cut within streamline 3", good.substr(0, data + 12 * 7), "the data ends without the end marker", 2},
      {"a NaN coordinate", withFloat(data + 12 + 4, nan), "point 2 of streamline 1 has a coordinate that is not a finite number", 0},
      {"an infinite coordinate", withFloat(data + 12 * 4 + 8, inf), "point 1 of streamline 2 has a coordinate", 1},
      {"streamline not ended", good.substr(0, good.size() - 24) + good.substr(good.size() - 12), "streamline 3 is not ended", 2},
  };
  expectBroken(cases, CurveFormat::tck, parseTck(good), *this);
}

}  // namespace

namespace {

// Text of `polylines` in a given format, written independently of the readers.
std::string asCurveFile(const std::vector<Polyline>& polylines) {
  std::string out = std::to_string(polylines.size()) + "\n";
  // A number takes at most 24 characters in this format, so three of them with blanks, line end
  // and terminator stay below 96.
  char number[96];
  for (const Polyline& p : polylines) {
    out += std::to_string(p.size()) + "\n";
    for (const Vec3d& v : p) {
      // 17 significant digits bring every double back to the same value when it is read.
      std::snprintf(number, sizeof number, "%.17g %.17g %.17g\n", v.x, v.y, v.z);
      out += number;
    }
  }
  return out;
}

std::string asObj(const std::vector<Polyline>& polylines) {
  // Gathered apart, because the vertices are written as one block before the lines that refer to
  // them.
  std::string vertices, lines;
  char number[96];
  // OBJ numbers its vertices from 1 and through the whole file, so this is not set back for each
  // polyline: kTracks gives l 1 2 3, then l 4, then l 5 6.
  std::size_t next = 1;
  for (const Polyline& p : polylines) {
    lines += "l";
    for (const Vec3d& v : p) {
      std::snprintf(number, sizeof number, "v %.17g %.17g %.17g\n", v.x, v.y, v.z);
      vertices += number;
      lines += " " + std::to_string(next++);
    }
    lines += "\n";
  }
  return vertices + lines;
}

class LoadWireFormats : public LoadingDir {};

// A curve file echoes its counts; every other format says in one line what it gave.
TEST_F(LoadWireFormats, EveryFormatLoadsAsTheCurveFileOfTheSameNumbersWithOneSummaryLine) {
  // Our own plain format serves as the reference, written with enough digits to be exact, so the
  // others must load to equal numbers and not just close ones.
  const LoadedWire reference = load(write("tracks.cve", asCurveFile(kTracks)));
  ASSERT_EQ(reference.message, "");
  EXPECT_EQ(out_, "3\n3\n1\n2\n");
  // One file has no extension, so its format has to be found from what it contains; the last row
  // tests that a single curve and point are told in the singular.
  const struct {
    std::string path;
    const char* out;
  } cases[] = {
      {write("tracks.tck", tckBytes<float>("Float32BE", true, kTracks)), "tck: 3 curves, 6 points\n"},
      {write("tracks.trk", trkOf(kTracks)), "trk: 3 curves, 6 points\n"},
      {write("tracks.obj", asObj(kTracks)), "obj: 3 curves, 6 points\n"},
      {write("no-extension", tckBytes<double>("Float64LE", false, kTracks)), "tck: 3 curves, 6 points\n"},
      {write("one.tck", tckBytes<float>("Float32LE", false, {kTracks[1]})), "tck: 1 curve, 1 point\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const LoadedWire loaded = load(c.path);
    EXPECT_TRUE(loaded.opened);
    EXPECT_EQ(loaded.message, "");
    EXPECT_EQ(out_, c.out);
    EXPECT_EQ(err_, "");
    // Asserted because the comparisons below go through the model pointer, which a wire held in
    // the store does not have.
    ASSERT_EQ(loaded.path(), WirePath::model);
    // This file holds just the second streamline and cannot equal the reference, so its summary
    // line is what it is here for.
    if (c.path.find("one.tck") != std::string::npos) continue;
    EXPECT_EQ(loaded.model->polylines, reference.model->polylines);
    EXPECT_EQ(loaded.model->samples, reference.model->samples);
  }
}

TEST_F(LoadWireFormats, BrokenFileGivesOneLineNamingFileAndPlace) {
  std::string bytes = tckBytes<float>("Float32LE", false, kTracks);
  // Takes off one triplet, the end marker. Each streamline still has its separator, so all three
  // count as complete.
  bytes.resize(bytes.size() - 12);
  const std::string path = write("cut.tck", bytes);
  const LoadedWire loaded = load(path);
  // The summary still goes to standard output and the fault to standard error, so a partly read
  // file gives both.
  EXPECT_EQ(out_, "tck: 3 curves, 6 points\n");
  // The offset is the length of the shortened file, the place where the marker should have begun.
  EXPECT_EQ(err_, path + ": byte offset " + std::to_string(bytes.size()) +
                      ": the data ends without the end marker (a triplet of infinities)\n");
  ASSERT_TRUE(loaded.model);
  EXPECT_EQ(loaded.model->polylines, kTracks);
}

}  // namespace

namespace {

// Files large enough to be read on several threads: every streamline in its place, and the
// first fault wins wherever it lies.
std::vector<Polyline> manyStreamlines() {
  // Built from whole numbers and fractions of 256, 2 and 4. The largest, just below 12000 with 8
  // binary places, needs 22 bits, so all are exact in a float and the readings can be compared for
  // equality. The lengths run from 20 to 179 points, which puts the streamlines at uneven
  // distances in the file.
  std::vector<Polyline> out;
  for (int s = 0; s < 12000; ++s) {
    Polyline p;
    for (int i = 0; i < 20 + s % 160; ++i) p.push_back({s + i / 256.0, -s * 0.5, i * 0.25});
    out.push_back(std::move(p));
  }
  return out;
}


class LargeStreamlineFiles : public ScratchDir {};

TEST_F(LargeStreamlineFiles, ReadOnSeveralThreadsAsWritten) {
  const std::vector<Polyline> streamlines = manyStreamlines();
  std::size_t points = 0;
  for (const Polyline& p : streamlines) points += p.size();
  // The lengths repeat every 160 streamlines with 15920 points in all, and 75 such rounds make
  // 1194000, above the 1048576 asked for. Fewer or shorter streamlines could fail here.
  ASSERT_GT(points, std::size_t{1} << 20);  // enough for several threads
  const std::string tck = tckBytes<float>("Float32LE", false, streamlines, "", 4);
  const std::string trk = trkOf(streamlines);
  for (const auto& [name, content] : {std::pair{"tck", parseTck(tck)}, std::pair{"trk", parseTrk(trk)}}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(content.error, "");
    EXPECT_EQ(content.polylines, streamlines);
  }
  // The compact stores: the .tck's own mapped triplets, the .trk's decoded on several threads.
  for (const auto& [name, bytes, mapped] : {std::tuple{"many.tck", tck, true}, std::tuple{"many.trk", trk, false}}) {
    SCOPED_TRACE(name);
    const SourceReading reading = readThroughSource(write(name, bytes), true);
    EXPECT_EQ(reading.error, "");
    // The .tck's floats can be used where they lie. The .trk's cannot, as its points are moved by
    // the header's transform and a count stands between its streamlines.
    EXPECT_EQ(reading.mapped, mapped);
    EXPECT_EQ(reading.polylines, streamlines);
  }
}

TEST_F(LargeStreamlineFiles, FirstFaultWinsWhereverItLies) {
  const std::vector<Polyline> streamlines = manyStreamlines();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Byte offset of point `p` of streamline `s` in each format.
  const auto tckAt = [&](const std::string& bytes, std::size_t s, std::size_t p) {
    // Worked out backwards from the end, so the length of the header need not be known.
    std::size_t at = bytes.size() - 12;  // the end marker
    // Goes from the last streamline down to s itself, taking off its points and the separator
    // behind them, and so ends at its first point.
    for (std::size_t k = streamlines.size(); k-- > s;) at -= 12 * (streamlines[k].size() + 1);
    return at + 12 * p;
  };
  const auto trkAt = [&](std::size_t s, std::size_t p) {
    // Forwards here, as the header has a fixed 1000 bytes; each streamline before s takes its
    // count and its points.
    std::size_t at = 1000;
    for (std::size_t k = 0; k < s; ++k) at += 4 + 12 * streamlines[k].size();
    return at + 4 + 12 * p;
  };
  // One fault close to the start and one three quarters of the way in, so with several threads at
  // work they can fall to different ones.
  for (const std::size_t s : {std::size_t{3}, std::size_t{9000}}) {
    SCOPED_TRACE(s);
    std::string tck = tckBytes<float>("Float32LE", false, streamlines);
    // Index 5 is the sixth point and 4 bytes into it lies its y. The other two coordinates stay
    // finite, so it is not taken for a separator.
    putFloat(tck, tckAt(tck, s, 5) + 4, nan);
    // A later fault too: a point count past the end, which the earlier one hides.
    std::string trk = trkOf(streamlines);
    putFloat(trk, trkAt(s, 5) + 8, nan);
    // trkAt gives the first point, and the count lies in the 4 bytes before it.
    putInt32(trk, trkAt(11000, 0) - 4, 0x7fffffff);
    // A .tck ends there; a .trk leaves the point out and reads on, up to its count fault.
    std::vector<Polyline> trkKept(streamlines.begin(), streamlines.begin() + 11000);
    // The two faults act differently on what is kept: the NaN costs one point of streamline s, and
    // the count ends the reading after 11000 streamlines.
    trkKept[s].erase(trkKept[s].begin() + 5);
    const std::vector<Polyline> tckKept(streamlines.begin(), streamlines.begin() + s);
    for (const auto& [name, bytes, kept] : {std::tuple{"fault.tck", tck, tckKept}, std::tuple{"fault.trk", trk, trkKept}}) {
      SCOPED_TRACE(name);
      const CurveFileContent content = parseCurveBytes(detectCurveFormat(name, bytes), bytes);
      // Counted from 1, so index 5 is told as point 6. For the .trk this also shows that the later
      // count fault does not replace the message of the first.
      EXPECT_NE(content.error.find("point 6 of streamline " + std::to_string(s + 1)), std::string::npos)
          << content.error;
      EXPECT_EQ(content.polylines, kept);
      const SourceReading stored = readThroughSource(write(name, bytes), true);
      // The store has to give the same message and curves as the parse, although the .tck's is
      // read where it lies in the file and the .trk's is decoded.
      EXPECT_EQ(stored.error, content.error);
      EXPECT_EQ(stored.polylines, content.polylines);
    }
  }
}

}  // namespace

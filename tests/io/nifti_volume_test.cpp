// The NIfTI volume reader against nibabel: the samples nibabel ships and volumes nibabel writes
// (every data type, both versions, both byte orders, gzip, scaling, each placement) read to
// the same values and placed within 0.001 mm; broken files give one line naming the file.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "format_test_support.h"
#include "nifti_header_properties.h"
#include "nifti_volume.h"

namespace {

using namespace format_test;

// Each command below puts this path between single quotes for the shell, so a source directory
// with spaces works.
const std::string kScript = std::string(WIREVIEWER_SOURCE_DIR) + "/tests/io/reference/nibabel_volumes.py";

// strtod rather than extraction into a double, because it also reads the words nan and inf, which
// resampled volumes contain. A token that is no number becomes 0.
std::vector<double> numbers(const std::string& line) {
  std::vector<double> out;
  std::istringstream in(line);
  std::string token;
  while (in >> token) out.push_back(std::strtod(token.c_str(), nullptr));
  return out;
}

// What nibabel reads from `path`, volume `index`: the lines nibabel_volumes.py dump prints.
struct NibabelRead {
  // One vector for each printed line, in the order printed: placed holds x, y, z for each of
  // kPoints, and values holds the volume's samples with the first index running fastest.
  std::vector<double> shape, affine, placed, values;
};

// The checks in here are EXPECT and not ASSERT because the function returns a value, and ASSERT
// works only in functions returning void. After a failure the vectors may be empty, which the
// caller's size checks catch.
NibabelRead nibabelRead(const std::string& path, std::int64_t index) {
  std::string out;
  EXPECT_TRUE(commandOutput(std::string(kPython) + " '" + kScript + "' dump '" + path + "' " + std::to_string(index), out));
  std::istringstream lines(out);
  // A line that was not printed stays empty and gives an empty vector.
  std::string line[4];
  for (std::string& l : line) std::getline(lines, l);
  // Searching backwards from position 0 can match at the very start only, so this asks whether the
  // output begins with the word.
  EXPECT_NE(line[0].rfind("error", 0), 0u) << out;
  return {numbers(line[0]), numbers(line[1]), numbers(line[2]), numbers(line[3])};
}

// The voxel indices the script places (its POINTS).
const std::vector<Vec3d> kPoints = {{0, 0, 0}, {1, 0, 0},          {0, 1, 0}, {0, 0, 1},
                                    {2.5, 1.25, 0.75}, {-0.5, -0.5, -0.5}, {3, 2, 1}};

// Equal, or both NaN (resampled samples have NaN outside their field of view).
bool sameValue(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// Compares in the order that keeps the later steps valid: shape, then places, then samples, with
// each length asserted before it is used as an index range. An ASSERT here leaves this function
// only, so a caller's loop goes on to its next file.
void expectAsNibabelReads(const std::string& path, std::int64_t index) {
  std::string error;
  const auto volume = NiftiVolume::open(path, error, index);
  ASSERT_TRUE(volume) << error;
  const NibabelRead reference = nibabelRead(path, index);
  ASSERT_EQ(reference.shape.size(), 4u);
  const auto& size = volume->size();
  // The sizes are turned into doubles because the reference was parsed as such; whole numbers this
  // small are exact in a double.
  ASSERT_EQ((std::vector<double>{double(size[0]), double(size[1]), double(size[2]), double(volume->header().volumes)}),
            reference.shape);
  ASSERT_EQ(reference.placed.size(), 3 * kPoints.size());
  for (std::size_t p = 0; p < kPoints.size(); ++p) {
    const Vec3d ours = volume->voxelToWorld(kPoints[p]);
    const double dx = ours.x - reference.placed[3 * p], dy = ours.y - reference.placed[3 * p + 1],
                 dz = ours.z - reference.placed[3 * p + 2];
    // The straight distance in mm, not a bound on each axis.
    EXPECT_LE(std::sqrt(dx * dx + dy * dy + dz * dz), 0.001) << "point " << p;
    // The way back is checked on our own result, in voxels and far more tightly: it tests that the
    // two transforms are inverse to each other, whatever nibabel says.
    const Vec3d back = volume->worldToVoxel(ours);
    EXPECT_NEAR(back.x, kPoints[p].x, 1e-9);
    EXPECT_NEAR(back.y, kPoints[p].y, 1e-9);
    EXPECT_NEAR(back.z, kPoints[p].z, 1e-9);
  }
  ASSERT_EQ(reference.values.size(), static_cast<std::size_t>(size[0] * size[1] * size[2]));
  // Runs along the reference in step with the loops, which is why i has to be the innermost of
  // them.
  std::size_t at = 0;
  int wrong = 0;
  for (std::int64_t k = 0; k < size[2]; ++k) {
    for (std::int64_t j = 0; j < size[1]; ++j) {
      for (std::int64_t i = 0; i < size[0]; ++i, ++at) {
        // The count goes up only on a mismatch, because && stops before it otherwise. The first
        // four are described, and the total is checked after the loops.
        if (!sameValue(volume->value(i, j, k), reference.values[at]) && ++wrong < 5) {
          ADD_FAILURE() << "voxel " << i << " " << j << " " << k << ": " << volume->value(i, j, k) << " vs "
                        << reference.values[at];
        }
      }
    }
  }
  EXPECT_EQ(wrong, 0);
  const std::vector<float> all = volume->values();
  ASSERT_EQ(all.size(), reference.values.size());
  // The bulk read is compared on every seventh sample, in float, since that is what it returns: of
  // 24 voxels those at 0, 7, 14 and 21.
  for (std::size_t v = 0; v < all.size(); v += 7) {
    EXPECT_TRUE(sameValue(all[v], static_cast<float>(reference.values[v]))) << all[v] << " at " << v;
  }
  // The length test comes first because size() - 3 would wrap round for a shorter path. Samples of
  // a gzip file have to be unpacked into memory, so such a volume cannot be mapped.
  const bool gzip = path.size() > 3 && path.compare(path.size() - 3, 3, ".gz") == 0;
  EXPECT_EQ(volume->mapped(), !gzip);
}

class NiftiAgainstNibabel : public ScratchDir {
 protected:
  // The skip returns before any directory is made, and GoogleTest then leaves out the test body. A
  // script that fails to write its volumes is a fatal failure here, with the same effect.
  void SetUp() override {
    if (!pythonHas("nibabel")) GTEST_SKIP() << "no nibabel for /usr/bin/python3";
    ScratchDir::SetUp();
    std::string out;
    ASSERT_TRUE(commandOutput(std::string(kPython) + " '" + kScript + "' write '" + dir_ + "'", out)) << out;
  }
  std::string file(const std::string& name) const { return dir_ + "/" + name; }
};

TEST_F(NiftiAgainstNibabel, SamplesReadAndPlacedAsNibabelDoes) {
  std::string data;
  // The samples lie inside the installed package, so Python is asked where that is; the newline it
  // prints has to go before a path is built from the answer.
  commandOutput(std::string(kPython) + " -c 'import nibabel, os; print(os.path.dirname(nibabel.__file__))'", data);
  while (!data.empty() && data.back() == '\n') data.pop_back();
  for (const char* name : {"anatomical.nii", "functional.nii", "example4d.nii.gz", "example_nifti2.nii.gz",
                           "standard.nii.gz", "reoriented_anat_moved.nii", "resampled_anat_moved.nii"}) {
    SCOPED_TRACE(name);
    expectAsNibabelReads(data + "/tests/data/" + name, 0);
  }
}

TEST_F(NiftiAgainstNibabel, WrittenVolumesReadAndPlacedAsNibabelDoes) {
  struct Case {
    const char* name;
    std::int64_t index;
    VolumePlacement placement;
    int version;
    bool warned;  // the qform and the sform more than a voxel apart
  };
  // The same 4D file appears with volume 0 and volume 2, so that a reader ignoring the index would
  // be caught by the samples.
  const Case cases[] = {
      {"u8_sform.nii", 0, VolumePlacement::Sform, 1, false},
      {"i16_qform_scaled.nii", 0, VolumePlacement::Qform, 1, false},
      {"i32_no_codes.nii", 0, VolumePlacement::VoxelSizes, 1, false},
      {"f32_4d.nii.gz", 0, VolumePlacement::Sform, 1, false},
      {"f32_4d.nii.gz", 2, VolumePlacement::Sform, 1, false},
      {"f64_nifti2.nii", 0, VolumePlacement::Sform, 2, false},
      {"i16_big_endian.nii", 0, VolumePlacement::Sform, 1, false},
      {"u16_nifti2.nii.gz", 0, VolumePlacement::Qform, 2, false},
      {"i8_sform_qform_apart.nii", 0, VolumePlacement::Sform, 1, true},
      {"f32_2d.nii", 0, VolumePlacement::VoxelSizes, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " volume " + std::to_string(c.index));
    expectAsNibabelReads(file(c.name), c.index);
    std::string error;
    // Opened a second time because the comparison above keeps its volume to itself.
    const auto volume = NiftiVolume::open(file(c.name), error, c.index);
    ASSERT_TRUE(volume) << error;
    EXPECT_EQ(volume->header().placement, c.placement);
    EXPECT_EQ(volume->header().version, c.version);
    EXPECT_EQ(!volume->header().warning.empty(), c.warned) << volume->header().warning;
  }
  // Both transforms given and equal: their gap is measured and small.
  std::string error;
  const auto same = NiftiVolume::open(file("u8_sform.nii"), error);
  ASSERT_TRUE(same) << error;
  EXPECT_GE(same->header().qformSformGap, 0.0);
  EXPECT_LT(same->header().qformSformGap, 0.001);
}

// Little-endian NIfTI-1 fields by offset, to break a good file in one place.
template <typename T>
void put(std::string& bytes, std::size_t offset, T value) {
  // T sets how many bytes are overwritten, so the calls below name it: a bare 0 would be an int
  // and spill into the field behind a 16-bit one. The value goes in as the machine stores it,
  // which is little-endian only on a little-endian host.
  std::memcpy(&bytes[offset], &value, sizeof value);
}

std::string gzipped(const std::string& bytes) {
  // compressBound reckons with zlib's own short wrapper; the 32 bytes on top leave room for the
  // longer gzip header and trailer.
  uLongf size = compressBound(static_cast<uLong>(bytes.size())) + 32;
  std::string out(size, '\0');
  z_stream s{};
  // 15 is the largest window, and adding 16 asks zlib for a gzip wrapper instead of its own.
  deflateInit2(&s, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  s.avail_in = static_cast<uInt>(bytes.size());
  s.next_out = reinterpret_cast<Bytef*>(&out[0]);
  s.avail_out = static_cast<uInt>(out.size());
  // One call is enough, as the output has room for the worst case.
  deflate(&s, Z_FINISH);
  out.resize(s.total_out);
  deflateEnd(&s);
  return out;
}

TEST_F(NiftiAgainstNibabel, BrokenVolumesGiveOneLineNamingTheFile) {
  const std::string good = contentOf(file("u8_sform.nii"));  // 4 x 3 x 2 uint8 from byte 352
  // Pins the layout the cases count on: 352 bytes before the data, then 4 * 3 * 2 = 24 of data.
  ASSERT_EQ(good.size(), 352u + 24u);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    std::string bytes;
    const char* says;
  };
  std::vector<Case> cases;
  // Each change is made to a fresh copy of the good file, so a case has just the fault it names.
  const auto broken = [&](const char* name, const char* says, auto change) {
    std::string bytes = good;
    change(bytes);
    cases.push_back({name, bytes, says});
  };
  cases.push_back({"short_header.nii", good.substr(0, 200), "ends inside its 348-byte NIfTI-1 header"});
  // Five bytes short of 24 leaves the 19 of the message.
  cases.push_back({"short_data.nii", good.substr(0, good.size() - 5), "data ends after 19 of the 24 bytes"});
  cases.push_back({"text.nii", "mrtrix tracks\nEND\n", "not a NIfTI-1 or NIfTI-2 file"});
  cases.push_back({"empty.nii", "", "not a NIfTI-1 or NIfTI-2 file"});
  broken("no_magic.nii", "no NIfTI-1 magic", [](std::string& b) { b.replace(344, 3, "xyz"); });
  broken("pair.nii", ".hdr/.img pair", [](std::string& b) { b.replace(344, 3, "ni1"); });
  broken("zero_voxel.nii", "voxel size 2 (pixdim[2]) is 0", [](std::string& b) {
    put<std::int16_t>(b, 254, 0);  // sform_code: the qform places the voxels
    put<float>(b, 84, 0.0f);
  });
  // With both codes at 0 the voxel sizes alone place the volume, so the NaN cannot be passed over.
  broken("nan_voxel.nii", "voxel size 1 (pixdim[1]) is nan", [&](std::string& b) {
    put<std::int16_t>(b, 252, 0);
    put<std::int16_t>(b, 254, 0);
    put<float>(b, 80, nan);
  });
  // Zeroes the four floats of the sform's second row, at 296, 300, 304 and 308. A matrix with a
  // row of zeros has no inverse.
  broken("singular.nii", "sform affine is singular", [](std::string& b) {
    for (std::size_t at = 296; at < 312; at += 4) put<float>(b, at, 0.0f);
  });
  broken("nan_sform.nii", "sform affine is singular or not finite", [&](std::string& b) { put<float>(b, 284, nan); });
  broken("no_voxels.nii", "dimension 1 has 0 voxels", [](std::string& b) { put<std::int16_t>(b, 42, 0); });
  broken("nine_dims.nii", "dim[0] is 9", [](std::string& b) { put<std::int16_t>(b, 40, 9); });
  // Dimension 3 becomes 50, so the header promises 4 * 3 * 50 = 600 bytes while 24 are there.
  broken("more_dims.nii", "data ends after 24 of the 600 bytes", [](std::string& b) { put<std::int16_t>(b, 46, 50); });
  broken("complex.nii", "data type COMPLEX64", [](std::string& b) { put<std::int16_t>(b, 70, 32); });
  // The slope is set as well, because in NIfTI a slope of 0 means no scaling and the intercept
  // would not count.
  broken("bad_inter.nii", "scl_inter is not finite", [&](std::string& b) {
    put<float>(b, 112, 2.0f);
    put<float>(b, 116, nan);
  });
  const std::string packed = gzipped(good);
  // Takes off the 8 bytes of the gzip trailer and 6 of the compressed data before it.
  cases.push_back({"short.nii.gz", packed.substr(0, packed.size() - 14), "data ends after"});
  // Here the gzip stream is whole and what it unpacks to is too short, so the fault has to be
  // found after unpacking.
  cases.push_back({"short_header.nii.gz", gzipped(good.substr(0, 100)), "ends inside its 348-byte NIfTI-1 header"});
  std::string garbled = packed;
  // The trailer is four bytes of check sum and four of length, so the sixth byte from the end
  // belongs to the sum. The samples themselves unpack unharmed.
  garbled[garbled.size() - 6] = static_cast<char>(garbled[garbled.size() - 6] ^ 0x5a);  // its check sum
  cases.push_back({"garbled.nii.gz", garbled, "gzip data is corrupt"});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = write(c.name, c.bytes);
    std::string error;
    EXPECT_FALSE(NiftiVolume::open(path, error));
    // The message has to start with the path, not merely contain it.
    EXPECT_EQ(error.rfind(path + ": ", 0), 0u) << error;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
  // The good file gzipped reads, so the gzip cases fail for what they break.
  std::string error;
  EXPECT_TRUE(NiftiVolume::open(write("good.nii.gz", packed), error)) << error;

  const std::string missing = dir_ + "/missing.nii";
  EXPECT_FALSE(NiftiVolume::open(missing, error));
  EXPECT_EQ(error.rfind(missing + ": ", 0), 0u) << error;
  // One past the last volume, and one before the first.
  for (const std::int64_t index : {std::int64_t{1}, std::int64_t{-1}}) {
    EXPECT_FALSE(NiftiVolume::open(file("u8_sform.nii"), error, index));
    EXPECT_NE(error.find("it has 1 volume, so there is no volume " + std::to_string(index)), std::string::npos) << error;
  }
  EXPECT_FALSE(NiftiVolume::open(file("f32_4d.nii.gz"), error, 3));
  EXPECT_NE(error.find("it has 3 volumes, so there is no volume 3"), std::string::npos) << error;
}

// The header fuzz target's seeds, and each cut short, keep its properties in the plain build.
TEST(NiftiHeaderFuzzCorpus, InputsKeepTheirProperties) {
  const std::vector<std::string> inputs = corpusInputs("nifti_header");
  // Without this an empty or misplaced corpus directory would let the loop pass without testing
  // anything.
  ASSERT_FALSE(inputs.empty());
  for (const std::string& path : inputs) {
    const std::string bytes = contentOf(path);
    NiftiHeader header;
    std::string error;
    EXPECT_TRUE(parseNiftiHeader(bytes, header, error)) << path << ": " << error;
    // Starts with no bytes at all and goes on in steps of 13, so the cuts fall at varying places
    // within the fields.
    for (std::size_t cut = 0; cut <= bytes.size(); cut += 13) {
      const char* what = nifti_properties::violation(std::string_view(bytes).substr(0, cut));
      EXPECT_EQ(what, nullptr) << path << " cut at " << cut << ": " << what;
    }
  }
}

}  // namespace

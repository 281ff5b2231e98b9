// Slices of volumes nibabel writes: trilinear sampling reproduces a volume whose values are
// linear in the voxel indices, nearest sampling takes the nearest voxel, slices of an oblique
// volume sample it where nibabel's affine places each point, and the default window is
// numpy's 2nd and 98th percentile.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "format_test_support.h"
#include "nifti_volume.h"
#include "volume_slice.h"

namespace {

using namespace format_test;

class VolumeSlices : public ScratchDir {
 protected:
  void SetUp() override {
    if (!pythonHas("nibabel")) GTEST_SKIP() << "no nibabel for /usr/bin/python3";
    ScratchDir::SetUp();
  }
  // Runs a Python script with numpy as np and nibabel as nib; its standard output.
  std::string python(const std::string& script) const {
    const std::string path = write("script.py", "import numpy as np, nibabel as nib\n" + script);
    std::string out;
    EXPECT_TRUE(commandOutput(std::string(kPython) + " '" + path + "'", out)) << out;
    return out;
  }
  std::shared_ptr<NiftiVolume> open(const std::string& name) const {
    std::string error;
    auto volume = NiftiVolume::open(dir_ + "/" + name, error);
    EXPECT_TRUE(volume) << error;
    return volume;
  }
};

// v = 1 + 2i + 3j + 5k in float32, an oblique affine.
const char* kLinear =
    "i, j, k = np.meshgrid(np.arange(6), np.arange(5), np.arange(4), indexing='ij')\n"
    "a = np.array([[0.9, -0.3, 0.1, 4], [0.25, 1.1, -0.2, -3], [-0.1, 0.2, 1.3, 7], [0, 0, 0, 1]])\n"
    "nib.save(nib.Nifti1Image((1 + 2 * i + 3 * j + 5 * k).astype(np.float32), a), 'DIR/linear.nii')\n";

TEST_F(VolumeSlices, SamplesWhereNibabelPlacesTheVoxels) {
  std::string script = kLinear;
  script.replace(script.find("DIR"), 3, dir_);
  python(script);
  const auto volume = open("linear.nii");
  ASSERT_TRUE(volume);
  const auto linear = [](const Vec3d& p) { return 1 + 2 * p.x + 3 * p.y + 5 * p.z; };
  for (const Vec3d& p : {Vec3d{0, 0, 0}, Vec3d{2.25, 1.5, 0.75}, Vec3d{5, 4, 3}, Vec3d{4.9, 0.1, 2.5}}) {
    EXPECT_NEAR(sampleVolume(*volume, p, SliceInterpolation::trilinear), linear(p), 1e-9);
    const Vec3d nearest{std::round(p.x), std::round(p.y), std::round(p.z)};
    EXPECT_EQ(sampleVolume(*volume, p, SliceInterpolation::nearest), linear(nearest));
  }
  // Half a voxel beyond the edge centres is still inside; beyond that, nothing.
  EXPECT_EQ(sampleVolume(*volume, {-0.5, 0, 0}, SliceInterpolation::nearest), 1.0);
  EXPECT_TRUE(std::isnan(sampleVolume(*volume, {-0.51, 0, 0}, SliceInterpolation::trilinear)));
  EXPECT_TRUE(std::isnan(sampleVolume(*volume, {0, 4.6, 0}, SliceInterpolation::nearest)));

  // Each sample of an axial slice of the oblique volume: where nibabel's inverse affine puts it.
  const VolumeSlice slice = resampleSlice(*volume, SlicePlane::axial, 8.0, SliceInterpolation::trilinear);
  ASSERT_GT(slice.columns, 0);
  ASSERT_GT(slice.rows, 0);
  EXPECT_EQ(slice.axisU, 0);
  EXPECT_EQ(slice.axisV, 1);
  std::ostringstream points;
  for (int r = 0; r < slice.rows; ++r) {
    for (int c = 0; c < slice.columns; ++c) {
      points << "[" << slice.origin.x + (c + 0.5) * slice.stepU << "," << slice.origin.y + (r + 0.5) * slice.stepV
             << ",8],";
    }
  }
  std::istringstream ijk(python("img = nib.load('" + dir_ + "/linear.nii')\n" + "p = np.array([" + points.str() +
                                "])\n" +
                                "for v in nib.affines.apply_affine(np.linalg.inv(img.affine), p): print(*v)\n"));
  int inside = 0;
  for (int r = 0; r < slice.rows; ++r) {
    for (int c = 0; c < slice.columns; ++c) {
      Vec3d p;
      ASSERT_TRUE(ijk >> p.x >> p.y >> p.z);
      const float ours = slice.values[static_cast<std::size_t>(r * slice.columns + c)];
      const bool in = p.x >= -0.5 && p.x <= 5.5 && p.y >= -0.5 && p.y <= 4.5 && p.z >= -0.5 && p.z <= 3.5;
      if (!in) {
        EXPECT_TRUE(std::isnan(ours)) << r << " " << c;
        continue;
      }
      ++inside;
      const Vec3d clamped{std::clamp(p.x, 0.0, 5.0), std::clamp(p.y, 0.0, 4.0), std::clamp(p.z, 0.0, 3.0)};
      EXPECT_NEAR(ours, linear(clamped), 1e-3) << r << " " << c;
    }
  }
  EXPECT_GT(inside, 5);
  // A plane beside the volume has no samples.
  EXPECT_EQ(resampleSlice(*volume, SlicePlane::axial, 100.0, SliceInterpolation::nearest).columns, 0);
}

TEST_F(VolumeSlices, DefaultWindowIsNumpysPercentiles) {
  std::istringstream expected(python("rng = np.random.default_rng(3)\n"
                                     "d = rng.gamma(2.0, 50.0, size=(17, 13, 11)).astype(np.float32)\n"
                                     "nib.save(nib.Nifti1Image(d, np.eye(4)), '" + dir_ + "/noise.nii.gz')\n"
                                     "print(*np.percentile(d.astype(np.float64), [2, 98]))\n"));
  double low = 0, high = 0;
  ASSERT_TRUE(expected >> low >> high);
  const auto volume = open("noise.nii.gz");
  ASSERT_TRUE(volume);
  double ourLow = 0, ourHigh = 0;
  defaultWindow(*volume, ourLow, ourHigh);
  EXPECT_NEAR(ourLow, low, 1e-3 * std::fabs(low));
  EXPECT_NEAR(ourHigh, high, 1e-3 * std::fabs(high));
}

}  // namespace

/*
 * Resamples a voxel volume on axis-aligned world planes and turns the samples into colours.
 * resampleSlice() lays a grid over the volume's world box and takes each grid point back to voxel
 * coordinates for sampleVolume(). NaN marks points outside the volume from there on, and
 * sliceColours() leaves them transparent. defaultWindow() reads voxels directly to choose the
 * intensity range.
 */
#include "volume_slice.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Indexed by SlicePlane's values, so the order must follow the enumerators.
constexpr const char* kPlaneNames[] = {"sagittal", "coronal", "axial"};

double component(const Vec3d& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

void setComponent(Vec3d& v, int axis, double value) {
  if (axis == 0) v.x = value;
  else if (axis == 1) v.y = value;
  else v.z = value;
}

// The length of each column of the row-major affine is the world distance between neighbouring
// voxels along that index; the smallest of the three sets the sampling step.
double voxelSize(const VoxelVolume& volume) {
  const auto& m = volume.affine();
  double smallest = std::numeric_limits<double>::infinity();
  for (int c = 0; c < 3; ++c) smallest = std::min(smallest, std::sqrt(m[c] * m[c] + m[4 + c] * m[4 + c] + m[8 + c] * m[8 + c]));
  return smallest;
}

}  // namespace

// An unknown name leaves `plane` as it was.
bool slicePlaneNamed(const std::string& name, SlicePlane& plane) {
  for (int p = 0; p < 3; ++p) {
    if (name == kPlaneNames[p]) {
      plane = static_cast<SlicePlane>(p);
      return true;
    }
  }
  return false;
}

const char* slicePlaneName(SlicePlane plane) { return kPlaneNames[static_cast<int>(plane)]; }

VolumeBox worldBox(const VoxelVolume& volume) {
  const auto& size = volume.size();
  const double inf = std::numeric_limits<double>::infinity();
  VolumeBox box{{inf, inf, inf}, {-inf, -inf, -inf}};
  // Each bit of `corner` picks the low or high face on one axis; 10 voxels span -0.5 to 9.5. All
  // eight corners are needed because a rotated or flipped affine can put the extremes at any of
  // them.
  for (int corner = 0; corner < 8; ++corner) {
    const Vec3d ijk{(corner & 1) ? static_cast<double>(size[0]) - 0.5 : -0.5,
                    (corner & 2) ? static_cast<double>(size[1]) - 0.5 : -0.5,
                    (corner & 4) ? static_cast<double>(size[2]) - 0.5 : -0.5};
    const Vec3d p = volume.voxelToWorld(ijk);
    box.min = {std::min(box.min.x, p.x), std::min(box.min.y, p.y), std::min(box.min.z, p.z)};
    box.max = {std::max(box.max.x, p.x), std::max(box.max.y, p.y), std::max(box.max.z, p.z)};
  }
  return box;
}

double sampleVolume(const VoxelVolume& volume, const Vec3d& ijk, SliceInterpolation interpolation) {
  const auto& size = volume.size();
  const double at[3] = {ijk.x, ijk.y, ijk.z};
  for (int a = 0; a < 3; ++a) {
    // Written as a negation so that a NaN coordinate also counts as outside.
    if (!(at[a] >= -0.5 && at[a] <= static_cast<double>(size[a]) - 0.5)) return std::numeric_limits<double>::quiet_NaN();
  }
  if (interpolation == SliceInterpolation::nearest) {
    std::int64_t n[3];
    // Rounding on the outer faces can leave the grid: with 10 voxels, 9.5 rounds to 10 and is
    // brought back to 9, and -0.5 rounds to -1 and becomes 0.
    for (int a = 0; a < 3; ++a) n[a] = std::clamp<std::int64_t>(std::llround(at[a]), 0, size[a] - 1);
    return volume.value(n[0], n[1], n[2]);
  }
  std::int64_t low[3], high[3];
  double w[3];
  for (int a = 0; a < 3; ++a) {
    // Clamping to the centres carries edge values out to the faces. A coordinate of 2.25 gives
    // voxels 2 and 3 with weight 0.25 on the upper; at the last centre both indices are the same
    // voxel and the weight is 0.
    const double c = std::clamp(at[a], 0.0, static_cast<double>(size[a] - 1));
    low[a] = static_cast<std::int64_t>(std::floor(c));
    high[a] = std::min(low[a] + 1, size[a] - 1);
    w[a] = c - static_cast<double>(low[a]);
  }
  double sum = 0;
  for (int corner = 0; corner < 8; ++corner) {
    double weight = 1;
    std::int64_t n[3];
    for (int a = 0; a < 3; ++a) {
      const bool up = (corner >> a) & 1;
      n[a] = up ? high[a] : low[a];
      weight *= up ? w[a] : 1 - w[a];
    }
    // Skipping zero weights saves reads and keeps a non-finite voxel that has no share from
    // turning the sum into NaN.
    if (weight != 0) sum += weight * volume.value(n[0], n[1], n[2]);
  }
  return sum;
}

VolumeSlice resampleSlice(const VoxelVolume& volume, SlicePlane plane, double position,
                          SliceInterpolation interpolation, int maxSide) {
  VolumeSlice slice;
  slice.plane = plane;
  slice.position = position;
  const int fixed = static_cast<int>(plane);
  // The in-plane axes are the two remaining ones in ascending order: sagittal y and z, coronal x
  // and z, axial x and y.
  slice.axisU = fixed == 0 ? 1 : 0;
  slice.axisV = fixed == 2 ? 1 : 2;
  const VolumeBox box = worldBox(volume);
  // Returns the slice with 0 columns and rows, which draws nothing; a NaN position ends here too.
  if (!(position >= component(box.min, fixed) && position <= component(box.max, fixed))) return slice;
  const double lowU = component(box.min, slice.axisU), highU = component(box.max, slice.axisU);
  const double lowV = component(box.min, slice.axisV), highV = component(box.max, slice.axisV);
  // Two samples a voxel: trilinear slices look smooth, and a voxel's place is seen to a
  // quarter of its size.
  const double step = 0.5 * voxelSize(volume);
  // 180 mm at 1 mm voxels gives 360 columns. 600 mm would need 1200, so the default limit cuts it
  // to 1024. maxSide must be at least 1 for the clamp to be valid.
  slice.columns = std::clamp(static_cast<int>(std::ceil((highU - lowU) / step)), 1, maxSide);
  slice.rows = std::clamp(static_cast<int>(std::ceil((highV - lowV) / step)), 1, maxSide);
  // Worked out again from the final count, so the grid covers the whole rectangle even when the
  // count was rounded up or limited.
  slice.stepU = (highU - lowU) / slice.columns;
  slice.stepV = (highV - lowV) / slice.rows;
  setComponent(slice.origin, fixed, position);
  setComponent(slice.origin, slice.axisU, lowU);
  setComponent(slice.origin, slice.axisV, lowV);
  slice.values.resize(static_cast<std::size_t>(slice.columns) * static_cast<std::size_t>(slice.rows));
  for (int r = 0; r < slice.rows; ++r) {
    for (int c = 0; c < slice.columns; ++c) {
      Vec3d p = slice.origin;
      setComponent(p, slice.axisU, lowU + (c + 0.5) * slice.stepU);
      setComponent(p, slice.axisV, lowV + (r + 0.5) * slice.stepV);
      slice.values[static_cast<std::size_t>(r) * static_cast<std::size_t>(slice.columns) + static_cast<std::size_t>(c)] =
          static_cast<float>(sampleVolume(volume, volume.worldToVoxel(p), interpolation));
    }
  }
  return slice;
}

void defaultWindow(const VoxelVolume& volume, double& low, double& high) {
  const auto& size = volume.size();
  const std::int64_t count = size[0] * size[1] * size[2];
  // Ten million voxels give a stride of 5 and two million values; small volumes are read whole, as
  // the stride never drops below 1.
  const std::int64_t stride = std::max<std::int64_t>(1, count / 2000000);
  std::vector<float> values;
  values.reserve(static_cast<std::size_t>(count / stride + 1));
  for (std::int64_t at = 0; at < count; at += stride) {
    // Splits the running number with i fastest: in a 10 x 20 x 5 volume, 215 is i = 5, j = 1, k =
    // 1.
    const std::int64_t i = at % size[0], j = (at / size[0]) % size[1], k = at / (size[0] * size[1]);
    values.push_back(static_cast<float>(volume.value(i, j, k)));
  }
  automaticRange(std::move(values), low, high);
}

std::vector<std::uint8_t> sliceColours(const VolumeSlice& slice, double low, double high, Colormap map, double opacity) {
  // The bytes start at zero, so a sample skipped below keeps alpha 0.
  std::vector<std::uint8_t> rgba(slice.values.size() * 4);
  // An opacity of 0.5 gives 127.5, rounded to 128.
  const auto alpha = static_cast<std::uint8_t>(std::lround(255.0 * std::clamp(opacity, 0.0, 1.0)));
  for (std::size_t s = 0; s < slice.values.size(); ++s) {
    const int index = scaleIndex(slice.values[s], low, high);
    if (index < 0) continue;  // outside the volume: transparent
    const std::array<std::uint8_t, 3> c = colormapEntry(map, index);
    rgba[4 * s] = c[0];
    rgba[4 * s + 1] = c[1];
    rgba[4 * s + 2] = c[2];
    rgba[4 * s + 3] = alpha;
  }
  return rgba;
}

// What the mouse does to slices, as worked examples: the plane under a ray through a cube of
// 21 voxels a side (1 mm, voxel 10 at the origin), how far a drag moves a plane, and how a
// drag changes the intensity window.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "slice_mouse.h"

namespace {

// 21^3 voxels of 1 mm, voxel (10, 10, 10) at the origin; every value 1.
class Cube : public VoxelVolume {
 public:
  const std::array<std::int64_t, 3>& size() const override { return size_; }
  double value(std::int64_t, std::int64_t, std::int64_t) const override { return 1; }
  std::vector<float> values() const override { return std::vector<float>(21 * 21 * 21, 1.0f); }
  const std::array<double, 16>& affine() const override { return affine_; }
  Vec3d voxelToWorld(const Vec3d& ijk) const override { return {ijk.x - 10, ijk.y - 10, ijk.z - 10}; }
  Vec3d worldToVoxel(const Vec3d& ras) const override { return {ras.x + 10, ras.y + 10, ras.z + 10}; }

 private:
  std::array<std::int64_t, 3> size_{21, 21, 21};
  std::array<double, 16> affine_{1, 0, 0, -10, 0, 1, 0, -10, 0, 0, 1, -10, 0, 0, 0, 1};
};

struct RayCase {
  const char* what;
  std::vector<PlaneAt> planes;
  Vec3d origin, direction;
  int plane;  // -1: none
  Vec3d point;
};

const PlaneAt kAxial{SlicePlane::axial, 0, true}, kCoronal{SlicePlane::coronal, 0, true},
    kSagittal{SlicePlane::sagittal, 0, true};

TEST(SliceMouse, PlaneUnderARay) {
  const std::vector<RayCase> cases{
      {"looking down on the three planes", {kAxial, kCoronal, kSagittal}, {3, 4, 50}, {0, 0, -1}, 0, {3, 4, 0}},
      {"the axial plane hidden: the others run along the ray",
       {{SlicePlane::axial, 0, false}, kCoronal, kSagittal}, {3, 4, 50}, {0, 0, -1}, -1, {}},
      {"from the left, across the sagittal plane", {kAxial, kCoronal, kSagittal}, {-50, 0.5, 0.5}, {1, 0, 0}, 2,
       {0, 0.5, 0.5}},
      {"beside the volume", {kAxial}, {15, 0, 50}, {0, 0, -1}, -1, {}},
      {"within half a voxel of the edge centre", {kAxial}, {10.4, 0, 50}, {0, 0, -2}, 0, {10.4, 0, 0}},
      {"the plane behind the eye", {kAxial}, {0, 0, -50}, {0, 0, -1}, -1, {}},
      {"two axial planes: the nearer", {{SlicePlane::axial, -5, true}, {SlicePlane::axial, 5, true}}, {2, 2, 50},
       {0, 0, -1}, 1, {2, 2, 5}},
      {"an oblique ray meets the coronal plane first",
       {kAxial, kCoronal}, {0, -20, 20}, {0, 1, -0.5}, 1, {0, 0, 10}},
  };
  const Cube cube;
  for (const RayCase& c : cases) {
    Vec3d point{-1e9, -1e9, -1e9};
    EXPECT_EQ(planeUnderRay(cube, c.planes, c.origin, c.direction, point), c.plane) << c.what;
    if (c.plane < 0) continue;
    EXPECT_NEAR(point.x, c.point.x, 1e-12) << c.what;
    EXPECT_NEAR(point.y, c.point.y, 1e-12) << c.what;
    EXPECT_NEAR(point.z, c.point.z, 1e-12) << c.what;
  }
}

struct DragCase {
  double dx, dy, axisX, axisY, mmPerPixel, mm;
};

TEST(SliceMouse, PlaneFollowsThePointerAlongItsAxis) {
  const std::vector<DragCase> cases{
      {25, 0, 10, 0, 0.5, 2.5},      // the axis to the right, 10 pixels a mm
      {25, 7, 10, 0, 0.5, 2.5},      // across the axis: nothing
      {0, -20, 0, -10, 0.5, 2.0},    // the axis upwards
      {3, 4, 3, 4, 0.5, 1.0},        // a slanted axis, dragged along it by one mm
      {-6, -8, 3, 4, 0.5, -2.0},     // and back by two
      {5, -10, 0.01, 0, 0.5, 5.0},   // end on: upwards is forward
      {0, 4, 0, 0, 0.25, -1.0},
  };
  for (const DragCase& c : cases)
    EXPECT_NEAR(planeDragMillimetres(c.dx, c.dy, c.axisX, c.axisY, c.mmPerPixel), c.mm, 1e-12)
        << c.dx << "," << c.dy << " along " << c.axisX << "," << c.axisY;
}

struct WindowCase {
  double dx, dy, low, high;
};

TEST(SliceMouse, DragChangesTheWindow) {
  // From [0, 100] in a viewer of 400 x 200 pixels.
  const std::vector<WindowCase> cases{
      {0, 0, 0, 100},     {400, 0, 100, 200}, {-100, 0, -25, 75}, {0, -50, -50, 150},
      {0, 50, 25, 75},    {200, -100, -100, 300},  // level 100, four times as wide
  };
  for (const WindowCase& c : cases) {
    double low = 0, high = 0;
    draggedWindow(0, 100, c.dx, c.dy, 400, 200, low, high);
    EXPECT_NEAR(low, c.low, 1e-9) << c.dx << "," << c.dy;
    EXPECT_NEAR(high, c.high, 1e-9) << c.dx << "," << c.dy;
  }
}

}  // namespace

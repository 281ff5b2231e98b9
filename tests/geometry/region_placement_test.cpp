// Where the Dissection menu puts a new region: at the focus, or beside the regions there.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "region_placement.h"

namespace {

const Vec3d kFocus{1.0, 2.0, 3.0};
const Vec3d kRight{1.0, 0.0, 0.0};

TEST(RegionPlacement, AtTheFocusWhenItIsFree) {
  const Vec3d at = placeNewRegion(Region::Shape::sphere, kFocus, 0.5, kRight, {});
  EXPECT_EQ(at.x, 1.0);
  EXPECT_EQ(at.y, 2.0);
  EXPECT_EQ(at.z, 3.0);
  // A region far away leaves the focus free.
  const std::vector<Region> far{Region::sphere(Region::Kind::include, {10, 2, 3}, 0.5)};
  EXPECT_EQ(placeNewRegion(Region::Shape::box, kFocus, 0.5, kRight, far).x, 1.0);
}

TEST(RegionPlacement, BesideTheRegionsAtTheFocusInTurn) {
  // The menu's sequence: include box, exclude sphere, exclude box, each of size 0.5 (a box's
  // bounding radius is 0.5 sqrt 3). The box at the focus; the sphere a step of 1.1 (0.5 +
  // 0.5 sqrt 3) to the right; the second box's step 1.1 sqrt 3 to the right meets the sphere,
  // so it goes as far to the left.
  std::vector<Region> regions;
  const double root3 = std::sqrt(3.0);
  const struct {
    Region::Shape shape;
    double x;
  } expected[] = {{Region::Shape::box, 1.0},
                  {Region::Shape::sphere, 1.0 + 1.1 * (0.5 + 0.5 * root3)},
                  {Region::Shape::box, 1.0 - 1.1 * root3}};
  for (const auto& e : expected) {
    const Vec3d at = placeNewRegion(e.shape, kFocus, 0.5, kRight, regions);
    EXPECT_DOUBLE_EQ(at.x, e.x);
    EXPECT_EQ(at.y, 2.0);
    EXPECT_EQ(at.z, 3.0);
    regions.push_back(e.shape == Region::Shape::sphere
                          ? Region::sphere(Region::Kind::exclude, at, 0.5)
                          : Region::box(Region::Kind::exclude, {at.x - 0.5, at.y - 0.5, at.z - 0.5},
                                        {at.x + 0.5, at.y + 0.5, at.z + 0.5}));
  }
  // No two of the three touch.
  const auto reach = [&](const Region& r) { return r.shape == Region::Shape::sphere ? 0.5 : 0.5 * root3; };
  for (std::size_t i = 0; i < regions.size(); ++i)
    for (std::size_t j = i + 1; j < regions.size(); ++j)
      EXPECT_GT(std::fabs(regions[i].middle().x - regions[j].middle().x), reach(regions[i]) + reach(regions[j]));
}

TEST(RegionPlacement, BeyondALargeRegionAndAtTheFocusWithoutADirection) {
  // A large region at the focus: the new one just beyond it.
  const std::vector<Region> large{Region::sphere(Region::Kind::include, kFocus, 100.0)};
  EXPECT_DOUBLE_EQ(placeNewRegion(Region::Shape::sphere, kFocus, 0.5, kRight, large).x, 1.0 + 1.1 * 100.5);
  // No direction to step along: every place is the focus, taken, and the focus it is.
  const std::vector<Region> one{Region::sphere(Region::Kind::include, kFocus, 0.5)};
  EXPECT_EQ(placeNewRegion(Region::Shape::sphere, kFocus, 0.5, {0, 0, 0}, one).x, 1.0);
}

}  // namespace

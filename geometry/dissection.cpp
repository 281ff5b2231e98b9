/*
 * Computes the geometry behind a dissection: it builds, moves, scales and checks sphere and box
 * regions, turns a slab into two clip planes and finds the point a camera looks at. A Region
 * carries the fields of both shapes, and its shape decides which of them are read. Slab::contains
 * works from planes, which works from unitNormal, so the point test and the clipping share one
 * normalisation.
 */
#include "dissection.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

bool finite(const Vec3d& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

double dot(const Vec3d& a, const Vec3d& b) { return (a.x * b.x + a.y * b.y) + a.z * b.z; }

}  // namespace

Region Region::sphere(Kind kind, const Vec3d& centre, double radius) {
  Region r;
  r.shape = Shape::sphere;
  r.kind = kind;
  r.centre = centre;
  r.radius = radius;
  return r;
}

Region Region::box(Kind kind, const Vec3d& a, const Vec3d& b) {
  Region r;
  r.shape = Shape::box;
  r.kind = kind;
  r.low = {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)};
  r.high = {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)};
  return r;
}

Vec3d Region::middle() const {
  if (shape == Shape::sphere) return centre;
  return {(low.x + high.x) * 0.5, (low.y + high.y) * 0.5, (low.z + high.z) * 0.5};
}

Region Region::movedTo(const Vec3d& to) const {
  Region r = *this;
  if (shape == Shape::sphere) {
    r.centre = to;
    return r;
  }
  // Half the size is taken from the old corners and laid around the new middle. A box from (0, 0,
  // 0) to (2, 4, 6) moved to (10, 10, 10) has half (1, 2, 3) and becomes (9, 8, 7) to (11, 12,
  // 13).
  const Vec3d half{(high.x - low.x) * 0.5, (high.y - low.y) * 0.5, (high.z - low.z) * 0.5};
  r.low = {to.x - half.x, to.y - half.y, to.z - half.z};
  r.high = {to.x + half.x, to.y + half.y, to.z + half.z};
  return r;
}

Region Region::scaled(double factor) const {
  // Written as a negation so that NaN, for which every comparison is false, is turned away too.
  if (!(factor > 0.0) || !std::isfinite(factor)) return *this;
  Region r = *this;
  if (shape == Shape::sphere) {
    r.radius = radius * factor;
    return r;
  }
  // On an axis from 0 to 2, a factor of 3 gives middle 1 and half 3, so the box then runs from -2
  // to 4.
  const Vec3d m = middle();
  const Vec3d half{(high.x - low.x) * 0.5 * factor, (high.y - low.y) * 0.5 * factor, (high.z - low.z) * 0.5 * factor};
  r.low = {m.x - half.x, m.y - half.y, m.z - half.z};
  r.high = {m.x + half.x, m.y + half.y, m.z + half.z};
  return r;
}

void Region::bounds(Vec3d& lowOut, Vec3d& highOut) const {
  if (shape == Shape::box) {
    lowOut = low;
    highOut = high;
    return;
  }
  lowOut = {centre.x - radius, centre.y - radius, centre.z - radius};
  highOut = {centre.x + radius, centre.y + radius, centre.z + radius};
}

bool Region::valid() const {
  if (shape == Shape::sphere) return finite(centre) && std::isfinite(radius) && radius > 0.0;
  return finite(low) && finite(high) && low.x <= high.x && low.y <= high.y && low.z <= high.z;
}

bool operator==(const Region& a, const Region& b) {
  if (a.shape != b.shape || a.kind != b.kind) return false;
  // Only the fields of the common shape are compared; those of the other shape have no meaning
  // here.
  if (a.shape == Region::Shape::sphere) return a.centre == b.centre && a.radius == b.radius;
  return a.low == b.low && a.high == b.high;
}

bool operator==(const LengthWindow& a, const LengthWindow& b) {
  return a.min == b.min && a.max == b.max && a.measure == b.measure;
}

bool Slab::valid() const {
  const bool normalUsable = finite(normal) && (normal.x != 0.0 || normal.y != 0.0 || normal.z != 0.0);
  return std::isfinite(thickness) && thickness > 0.0 && finite(centre) && normalUsable;
}

bool Slab::unitNormal(Vec3d& n) const {
  Vec3d direction = normal;
  double length = std::sqrt(dot(direction, direction));
  if (!(length >= std::sqrt(std::numeric_limits<double>::min())) || !std::isfinite(length)) {
    // A direction too small or too large to square in doubles ((1e-320, 0, 0), (1e308,
    // 1e308, 0)) is scaled by its largest coordinate first, which then is 1.
    const double largest = std::max({std::fabs(normal.x), std::fabs(normal.y), std::fabs(normal.z)});
    if (!(largest > 0.0) || !std::isfinite(largest)) return false;
    direction = {normal.x / largest, normal.y / largest, normal.z / largest};
    length = std::sqrt(dot(direction, direction));
  }
  n = {direction.x / length, direction.y / length, direction.z / length};
  return true;
}

void Slab::planes(ClipPlane& near, ClipPlane& far) const {
  Vec3d n;
  if (!unitNormal(n)) {
    // 0 * p + 1 is positive at every finite point, so contains() accepts all of them.
    near = ClipPlane{0.0, 0.0, 0.0, 1.0};
    far = near;
    return;
  }
  // With n = (0, 0, 1), centre z = 5 and thickness 2, offset is 5 and half is 1: near becomes z -
  // 4 >= 0 and far becomes -z + 6 >= 0, which keeps z from 4 to 6.
  const double offset = dot(n, centre);
  const double half = thickness * 0.5;
  // n . p >= offset - half, and -n . p >= -(offset + half).
  near = ClipPlane{n.x, n.y, n.z, half - offset};
  far = ClipPlane{-n.x, -n.y, -n.z, offset + half};
}

// Does not look at `on`: a slab that is switched off still answers by its planes.
bool Slab::contains(const Vec3d& p) const {
  ClipPlane near;
  ClipPlane far;
  planes(near, far);
  const auto side = [&p](const ClipPlane& q) { return ((q.a * p.x + q.b * p.y) + q.c * p.z) + q.d; };
  return side(near) >= 0.0 && side(far) >= 0.0;
}

bool operator==(const Slab& a, const Slab& b) {
  // Compares the stored values, not the space covered: normals (0, 0, 1) and (0, 0, 2) give the
  // same planes but unequal slabs.
  return a.on == b.on && a.followsCamera == b.followsCamera && a.centre == b.centre && a.normal == b.normal &&
         a.thickness == b.thickness;
}

std::size_t Dissection::count(Region::Kind kind) const {
  return static_cast<std::size_t>(
      std::count_if(regions.begin(), regions.end(), [kind](const Region& r) { return r.kind == kind; }));
}

bool operator==(const Dissection& a, const Dissection& b) {
  return a.regions == b.regions && a.length == b.length && a.slab == b.slab && a.groups == b.groups;
}

Vec3d cameraFocus(const Vec3d& position, const Vec3d& viewDirection, const Vec3d& pivot) {
  // Dividing by the squared length cancels the scale of viewDirection. From position (0, 0, 0)
  // along (0, 0, 2) with pivot (3, 0, 10), along is 20 / 4 = 5 and the focus is (0, 0, 10).
  const double squared = dot(viewDirection, viewDirection);
  if (!(squared > 0.0)) return position;
  const Vec3d toPivot{pivot.x - position.x, pivot.y - position.y, pivot.z - position.z};
  const double along = dot(toPivot, viewDirection) / squared;
  return {position.x + viewDirection.x * along, position.y + viewDirection.y * along,
          position.z + viewDirection.z * along};
}

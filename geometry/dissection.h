#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "curve_groups.h"
#include "vec3.h"

// A virtual dissection: which curves of a wire are shown, and which part of space is drawn.
// Every size is in scene units, a runtime value: changing it never rebuilds a model.
//
// A curve is shown when it passes through every include region, touches no exclude region
// and its length lies in the length window. The slab selects no curve: it clips what is
// drawn. A default Dissection selects every curve and clips nothing (isEmpty()).

// A closed sphere or a closed axis-aligned box.
struct Region {
  enum class Shape : std::uint8_t { sphere, box };
  enum class Kind : std::uint8_t { include, exclude };

  Shape shape = Shape::sphere;
  Kind kind = Kind::include;
  Vec3d centre;         // sphere
  double radius = 0.0;  // sphere
  Vec3d low;            // box: the corner with the smallest coordinates
  Vec3d high;           // box: the corner with the largest

  static Region sphere(Kind kind, const Vec3d& centre, double radius);
  // The corners may be given in any order; each axis is sorted.
  static Region box(Kind kind, const Vec3d& a, const Vec3d& b);

  // The sphere's centre, or the box's middle.
  Vec3d middle() const;
  // The same region with its middle at `to` (a box keeps its size).
  Region movedTo(const Vec3d& to) const;
  // The same region `factor` times as large about its middle; a factor that is not positive
  // and finite leaves it unchanged.
  Region scaled(double factor) const;
  // The axis-aligned box around the region.
  void bounds(Vec3d& lowOut, Vec3d& highOut) const;
  // Sizes are finite, a radius positive, box corners ordered (a flat box is allowed).
  bool valid() const;
};

// Exact equality: a region that has not moved keeps the curves it was found to touch.
bool operator==(const Region& a, const Region& b);
inline bool operator!=(const Region& a, const Region& b) { return !(a == b); }

enum class LengthMeasure : std::uint8_t {
  smoothCurve,  // the drawn curve: the distances between consecutive samples, summed
  polyline,     // the input points: the distances between consecutive points, summed
};

// Curves whose length lies in [min, max] pass. The default passes every curve.
struct LengthWindow {
  double min = 0.0;
  double max = std::numeric_limits<double>::infinity();
  LengthMeasure measure = LengthMeasure::smoothCurve;

  bool active() const { return min > 0.0 || max < std::numeric_limits<double>::infinity(); }
  bool contains(double length) const { return length >= min && length <= max; }
  bool valid() const { return min >= 0.0 && min <= max && !(min != min) && !(max != max); }
};
bool operator==(const LengthWindow& a, const LengthWindow& b);
inline bool operator!=(const LengthWindow& a, const LengthWindow& b) { return !(a == b); }

// A plane kept as a * x + b * y + c * z + d >= 0, as OpenGL's clip planes are.
struct ClipPlane {
  double a = 0.0;
  double b = 0.0;
  double c = 0.0;
  double d = 0.0;
};

// The part of space within thickness / 2 of a plane through `centre` with normal `normal`.
// One that follows the camera takes, in each view, the camera's focus as its centre and its
// view direction as its normal; `centre` and `normal` then hold the last ones it was given.
struct Slab {
  bool on = false;
  bool followsCamera = true;
  Vec3d centre;
  Vec3d normal{0.0, 0.0, 1.0};
  double thickness = 1.0;

  // Thickness positive and finite, centre finite, normal finite and not zero.
  bool valid() const;
  // The normal at unit length, whatever its length (one too small or too large to square in
  // doubles too); false for a zero or not finite one.
  bool unitNormal(Vec3d& n) const;
  // The two planes that bound it, normals pointing inwards; for a zero normal, planes that
  // keep everything.
  void planes(ClipPlane& near, ClipPlane& far) const;
  // Whether p lies between the planes (on them counts as inside).
  bool contains(const Vec3d& p) const;
};
bool operator==(const Slab& a, const Slab& b);
inline bool operator!=(const Slab& a, const Slab& b) { return !(a == b); }

struct Dissection {
  std::vector<Region> regions;  // include and exclude regions, in the order they were added
  LengthWindow length;
  Slab slab;
  GroupChoice groups;  // by the wire's named groups, where it has any (curve_groups.h)

  // True when some curve could be hidden: a region, a length window that is not everything,
  // or a choice of groups.
  bool selects() const { return !regions.empty() || length.active() || groups.active; }
  // Nothing hidden and nothing clipped: every curve drawn exactly as without a dissection.
  bool isEmpty() const { return !selects() && !slab.on; }
  std::size_t count(Region::Kind kind) const;
};
bool operator==(const Dissection& a, const Dissection& b);
inline bool operator!=(const Dissection& a, const Dissection& b) { return !(a == b); }

// The point a camera looks at: on its view axis, at the depth of the point it turns around.
// `viewDirection` need not be unit length; a zero one gives `position`.
Vec3d cameraFocus(const Vec3d& position, const Vec3d& viewDirection, const Vec3d& pivot);

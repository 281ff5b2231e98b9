#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "curve_store.h"
#include "dissection.h"
#include "vec3.h"

// What a frame leaves out: curves that are not shown, and clip planes that cut what is drawn.
// Both are values of the frame, never baked into geometry: changing them redraws and rebuilds
// nothing.

// One entry per curve, in store order: 0 hides the curve, anything else shows it.
using CurveMask = std::vector<std::uint8_t>;

// Clip planes are the dissection's (dissection.h): each keeps the points with
// a x + b y + c z + d >= 0, as OpenGL's do; a slab is two.
constexpr std::size_t kMaxClipPlanes = 6;

struct CurveFilters {
  // Null: every curve is shown. A mask shorter than the set hides the curves beyond it.
  std::shared_ptr<const CurveMask> shown;
  // At most kMaxClipPlanes; further ones are ignored.
  std::vector<ClipPlane> planes;

  bool shows(std::size_t curve) const {
    return shown == nullptr || (curve < shown->size() && (*shown)[curve] != 0);
  }
};

// The part of the segment a + t (b - a), 0 <= t <= 1, that every plane keeps, as [t0, t1]:
// where the segment crosses a plane, the parameter of the crossing exactly, so the kept piece
// ends on the plane. False when no part is kept. A segment lying in a plane is kept; NaN
// coordinates keep nothing.
bool clipToPlanes(const Vec3d& a, const Vec3d& b, const ClipPlane* planes, std::size_t count, double& t0, double& t1);

// True when the whole box lies outside one of the planes (its points are all dropped).
bool boxOutsidePlanes(const Box3f& box, const ClipPlane* planes, std::size_t count);

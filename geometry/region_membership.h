#pragma once

#include <cstddef>
#include <cstdint>

#include "curve_store.h"
#include "dissection.h"
#include "vec3.h"
#include "wire_settings.h"

// Whether a region holds part of a curve, decided on the curve that is drawn: the polyline
// through the sampler's samples, the segments between consecutive samples included. Input
// points alone are not enough: a curve can bend into a region between two of them, and a
// chord between two samples can cut a corner of a region that no sample lies in.
//
// The arithmetic is fixed (every sum in the order written, no fused multiply-add), so an
// independent computation in the same order gives the same answers:
//   sphere (centre c, radius r) and segment a-b: with d = b - a,
//     t = dot(c - a, d) / dot(d, d), clamped to [0, 1] (0 when dot(d, d) is 0),
//     e = (a + d * t) - c; touching when dot(e, e) <= r * r;
//   box [low, high] and segment a-b: the segment's parameter interval [0, 1] is cut by each
//     axis's pair of planes, (low - a) / d and (high - a) / d in ascending order; an axis with
//     d == 0 needs low <= a <= high; touching when the interval is not empty.
// dot(u, v) is (u.x * v.x + u.y * v.y) + u.z * v.z. Regions and segments are closed: a curve
// that only touches the surface is inside.

// Whether the closed segment from a to b has a point in the closed region.
bool segmentTouches(const Region& region, const Vec3d& a, const Vec3d& b);
// Whether p lies in the closed region.
bool pointInside(const Region& region, const Vec3d& p);

// Whether the drawn curve of `curve` in `store` touches the region, at n samples per
// segment. A curve without points touches nothing; a one-point curve is its point.
bool curveTouches(const Region& region, const CurveStore& store, std::size_t curve,
                  std::int32_t samplesPerSegment = kSamplesPerSegment);
// The same answers for each of `count` regions at once (touched[i] for *regions[i]), the
// curve's blocks of segments bounded once for all of them.
void curveTouchesEach(const Region* const* regions, std::size_t count, const CurveStore& store, std::size_t curve,
                      std::uint8_t* touched, std::int32_t samplesPerSegment = kSamplesPerSegment);
// The same for a polyline.
bool polylineTouches(const Region& region, const Polyline& polyline,
                     std::int32_t samplesPerSegment = kSamplesPerSegment);

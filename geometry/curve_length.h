#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "curve_store.h"
#include "vec3.h"
#include "wire_settings.h"

// Lengths of a curve, two ways:
// - the smooth curve's length: the distances between consecutive samples of the sampler at
//   n per segment, summed in order, exactly pathLength(sampleCurve(points, n)); what is drawn
//   and what the viewer's pick text calls the "smooth curve" length;
// - the polyline length: the distances between consecutive input points, summed in order,
//   exactly pathLength(points); what MRtrix3's tckedit -minlength / -maxlength measure.
// The smooth curve passes through every input point (its joint samples are the points up to
// rounding), so by the triangle inequality it is never shorter than the polyline but for that
// rounding; it is as long only where the points lie evenly on a straight line.

// Sum of the distances between consecutive points, each sqrt((dx*dx + dy*dy) + dz*dz), added
// in order from 0; 0 for fewer than two points.
double pathLength(const std::vector<Vec3d>& points);

double polylineLength(const CurveStore& store, std::size_t curve);
double smoothCurveLength(const CurveStore& store, std::size_t curve, std::int32_t samplesPerSegment = kSamplesPerSegment);
double smoothCurveLength(const Polyline& polyline, std::int32_t samplesPerSegment = kSamplesPerSegment);

#pragma once

#include <cstdint>
#include <vector>

#include "curve_sampler.h"
#include "tube_sweep.h"
#include "vec3.h"

class QColor;

// One entry of a constraint: a point of the flattened point list and its factor.
struct PointWeight {
  std::int32_t index = 0;
  double weight = 0.0;
};

// Entry 0 names the target (its weight is unused); entries 1.. are sources and weights.
// The target becomes the weighted sum of the sources.
using PointConstraint = std::vector<PointWeight>;

// One wire: its polylines, the samples of each smooth curve and the tube swept along each.
// Built in one pass by the constructor and never changed afterwards; copies share nothing.
struct WireModel {
  std::vector<Polyline> polylines;
  std::vector<std::vector<Vec3d>> samples;
  std::vector<TubeMesh> tubes;
  std::vector<PointConstraint> constraints;
  std::int32_t samplesPerSegment = 0;
  double parameter = 0.0;

  WireModel() = default;
  // Applies the constraints to the flattened points (in order; a constraint with no
  // entries or naming an index outside the list is skipped whole), then samples every
  // polyline and sweeps every tube. One sample list and one tube per polyline always.
  WireModel(std::vector<Polyline> polylines, std::vector<PointConstraint> constraints,
            std::int32_t samplesPerSegment, double parameter);

  WireModel(const WireModel&) = default;
  WireModel(WireModel&&) noexcept = default;
  WireModel& operator=(const WireModel&) = default;
  WireModel& operator=(WireModel&&) noexcept = default;
  ~WireModel() = default;

  void sampleCurves();
  void sweepTubes();

  // Draws the wire with fixed-function OpenGL in the current context: curve strips in
  // `colour`, an optional selected point, the control points and the tubes, each pass
  // switched by its flag. A negative selectedCurve or selectedPoint selects nothing;
  // indices that name no existing point draw no selected point. Defined in view/.
  void drawWire(bool showCurves, bool showTubes, bool showControlPoints, int selectedCurve,
                int selectedPoint, QColor colour) const;
};

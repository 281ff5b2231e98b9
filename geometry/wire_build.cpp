#include "wire_build.h"

#include <utility>

WireModel buildWireModel(std::vector<Polyline> polylines, std::vector<PointConstraint> constraints,
                         std::int32_t samplesPerSegment, double parameter, const WireBuildOptions& options,
                         bool* cancelled) {
  if (cancelled != nullptr) *cancelled = false;
  if (options.tubes) return WireModel(std::move(polylines), std::move(constraints), samplesPerSegment, parameter);
  WireModel model;
  model.polylines = std::move(polylines);
  model.constraints = std::move(constraints);
  model.samplesPerSegment = samplesPerSegment;
  model.parameter = parameter;
  model.sampleCurves();
  model.tubes.resize(model.polylines.size());
  return model;
}

#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "wire_model.h"

// The steps of model construction that the WireModel constructor and buildWireModel share.
namespace wire_detail {

// Weighted point constraints on the flattened point list (all points of all polylines in
// order). A constraint that is empty or names a point outside the list is skipped whole.
void applyConstraints(std::vector<Polyline>& polylines, const std::vector<PointConstraint>& constraints);

}  // namespace wire_detail

#pragma once

#include <vector>

#include "tube_sweep.h"
#include "vec3.h"

class ModelHeap;

// The sweep as model construction runs it: the same rings and normals, bit for bit, as the
// TubeMesh constructor, with `heap` polled after the allocations (may be null).
namespace tube_detail {

// Fills mesh.contours and mesh.normals from mesh.path and mesh.contour, placing the contour
// first. An empty path places nothing and leaves both lists empty.
void sweep(TubeMesh& mesh, ModelHeap* heap);

TubeMesh buildTube(const std::vector<Vec3d>& samples, ModelHeap* heap);

}  // namespace tube_detail

#pragma once

#include <vector>

#include "tube_sweep.h"
#include "vec3.h"

class ModelHeap;

// The sweep as model construction runs it: the same rings and normals, bit for bit, as the
// TubeMesh constructor, with `heap` polled after the allocations (may be null; any thread may sweep).
namespace tube_detail {

// Fills mesh.contours and mesh.normals from mesh.path and mesh.contour, placing the contour
// first. An empty path places nothing and leaves both lists empty.
void sweep(TubeMesh& mesh, ModelHeap* heap);

TubeMesh buildTube(const std::vector<Vec3d>& samples, ModelHeap* heap);

// The sweep runs its point loops eight points at a time where the processor has AVX, four
// otherwise (same bits either way). Tests switch the wide loops off to check the narrow ones.
void allowWideKernels(bool allowed);
bool wideKernelsInUse();

}  // namespace tube_detail

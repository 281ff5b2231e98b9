/*
 * Builds a wire model in one pass: constraints adjust the input points, each polyline is sampled
 * into a curve, and a tube is swept along each sample list. The order matters, since sampling
 * reads the constrained points and sweeping reads the samples. The constructor publishes its heap
 * guard through a thread-local pointer, which both passes pick up and poll; called outside
 * construction, they find it null and run without polling.
 */
#include "wire_model.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "model_memory.h"
#include "model_size.h"
#include "tube_sweep_detail.h"
#include "wire_model_detail.h"

namespace {

// The heap guard of the model under construction, for the two passes it runs.
thread_local ModelHeap* constructionHeap = nullptr;

// Restores the previous pointer rather than null, so nested scopes on one thread unwind correctly,
// also when a pass throws.
class HeapScope {
 public:
  explicit HeapScope(ModelHeap* heap) : outer_(constructionHeap) { constructionHeap = heap; }
  ~HeapScope() { constructionHeap = outer_; }
  HeapScope(const HeapScope&) = delete;
  HeapScope& operator=(const HeapScope&) = delete;

 private:
  ModelHeap* outer_;
};

}  // namespace

namespace wire_detail {

void applyConstraints(std::vector<Polyline>& polylines, const std::vector<PointConstraint>& constraints) {
  if (constraints.empty()) return;
  std::vector<Vec3d> flat;
  for (const Polyline& p : polylines) flat.insert(flat.end(), p.begin(), p.end());
  const std::int64_t size = static_cast<std::int64_t>(flat.size());

  // Each constraint sees the results of those before it, so reordering them can change the model.
  for (const PointConstraint& c : constraints) {
    bool valid = !c.empty();
    for (const PointWeight& e : c) valid = valid && e.index >= 0 && e.index < size;
    if (!valid) continue;
    // The target is written only after the sum is complete, so it may be one of its own sources.
    // Without sources it becomes the origin.
    Vec3d sum{0.0, 0.0, 0.0};
    for (std::size_t e = 1; e < c.size(); ++e) {
      const Vec3d& p = flat[static_cast<std::size_t>(c[e].index)];
      const double w = c[e].weight;
      sum = {sum.x + p.x * w, sum.y + p.y * w, sum.z + p.z * w};
    }
    flat[static_cast<std::size_t>(c[0].index)] = sum;
  }

  std::size_t next = 0;
  for (Polyline& p : polylines) {
    for (Vec3d& point : p) point = flat[next++];
  }
}

}  // namespace wire_detail

WireModel::WireModel(std::vector<Polyline> polylinesIn, std::vector<PointConstraint> constraintsIn,
                     std::int32_t samplesPerSegmentIn, double parameterIn)
    : polylines(std::move(polylinesIn)),
      constraints(std::move(constraintsIn)),
      samplesPerSegment(samplesPerSegmentIn),
      parameter(parameterIn) {
  wire_detail::applyConstraints(polylines, constraints);
  ModelHeap heap(static_cast<std::size_t>(estimatedModelBytes(polylines, samplesPerSegment, true)));
  // Declared after heap so that it is destroyed first and the pointer never outlives the guard.
  const HeapScope scope(&heap);
  sampleCurves();
  sweepTubes();
}

void WireModel::sampleCurves() {
  // Old samples go first, so old and new never coexist.
  std::vector<std::vector<Vec3d>>().swap(samples);
  samples.reserve(polylines.size());
  ModelHeap* const heap = constructionHeap;
  for (const Polyline& p : polylines) {
    samples.push_back(sampleCurve(p, samplesPerSegment));
    if (heap != nullptr) heap->poll(samples.back().data());
  }
}

void WireModel::sweepTubes() {
  std::vector<TubeMesh>().swap(tubes);
  tubes.reserve(samples.size());
  ModelHeap* const heap = constructionHeap;
  for (const std::vector<Vec3d>& s : samples) tubes.push_back(tube_detail::buildTube(s, heap));
}

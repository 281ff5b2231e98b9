#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "vec3.h"
#include "wire_model.h"

// How a model is built beyond what the WireModel constructor fixes.
struct WireBuildOptions {
  // Workers; 0 means one per usable core (WIREVIEWER_THREADS, else the cores the process may
  // run on), fewer for small models, which the calling thread builds alone.
  unsigned threads = 0;
  // At most this many threads, whatever `threads` says; 0 sets no bound. The memory a model
  // leaves pays for them: each has its own stack and allocator arena.
  unsigned maxThreads = 0;
  // Memory the build may take beyond the model's estimate: its heaps grow ahead by at most
  // this much (they grow by whole arenas or by the model's size, for huge pages, when there
  // is room); the most there is when unknown.
  std::uint64_t spareBytes = UINT64_MAX;
  bool tubes = true;     // false: samples only, every tube left empty (one empty TubeMesh per curve)
  // Called on the calling thread while curves are built, with the leading curves finished so
  // far (what a cancel keeps, never more) and the total. Returning false cancels: the model
  // then keeps the leading curves already built.
  std::function<bool(std::size_t built, std::size_t total)> progress;
  // Time between two progress calls, the first call one interval after the start; while
  // workers build, the calling thread waits in between.
  std::chrono::milliseconds progressInterval{40};
  // Called on the building thread before it builds curve i, with the build's cancel flag,
  // which is looked at after it returns: tests hold threads at a curve with it until the
  // cancel is set, so a cancel comes while curves are left however threads are scheduled.
  std::function<void(std::size_t curve, const std::atomic<bool>& cancelled)> beforeCurve;
};

// Builds the same model as WireModel(polylines, constraints, samplesPerSegment, parameter),
// bit for bit, with the options above. `cancelled`, when given, tells whether progress cancelled.
WireModel buildWireModel(std::vector<Polyline> polylines, std::vector<PointConstraint> constraints,
                         std::int32_t samplesPerSegment, double parameter, const WireBuildOptions& options,
                         bool* cancelled = nullptr);

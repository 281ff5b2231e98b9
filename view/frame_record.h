#pragma once

#include <cstdint>

// What one frame (or one slice of refinement) drew and how long it took.
struct FrameRecord {
  const char* kind = "";
  std::uint64_t curves = 0;    // curves drawn
  std::uint64_t points = 0;    // their input points
  std::uint64_t vertices = 0;  // vertices drawn (samples of the curve strips for a wire)
  double share = 1.0;          // share of the set's curves the frame covers
  double rasterMs = 0.0;       // the rasteriser's own time
  double frameMs = 0.0;        // the whole frame
};

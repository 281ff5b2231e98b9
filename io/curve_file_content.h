#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vec3.h"

// What one reading of a curve file yields, whatever its format: the polylines, the counts a
// curve file of the same numbers holds (the curve count, then each point count: the lines
// that reading echoes) and one message naming the first fault and its place.
struct CurveFileContent {
  std::vector<Polyline> polylines;     // every curve started, each with its completely read points
  std::vector<std::uint64_t> counts;   // every count read, in file order (the lines echoed)
  std::string error;                   // empty when the file satisfied its counts; else what and where
};

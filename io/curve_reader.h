#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vec3.h"

struct WireModel;

// What one pass over a curve file's text yields.
struct CurveFileContent {
  std::vector<Polyline> polylines;     // every curve started, each with its completely read points
  std::vector<std::uint64_t> counts;   // every count read, in file order (the lines echoed)
  std::string error;                   // empty when the text satisfied its counts; else what and where
};

// Parses curve file text: a curve count K, then per curve a point count N and N x y z
// doubles, white-space separated, in the number forms of classic-locale stream extraction.
// Stops at the first token that is missing or malformed; text after the declared data is
// ignored. Never allocates ahead of what the text could hold.
CurveFileContent parseCurveText(std::string_view text);

// Reads a curve file into `model`, replacing its content (by move). Echoes every count read
// to standard output, one per line, flushed; a file that cannot be opened or does not
// satisfy its counts gives one line on standard error and a model of what was read.
// The model is built with 20 samples per segment, parameter 2.0 and no constraints.
void readCurveFile(std::string path, WireModel& model);

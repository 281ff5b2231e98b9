#pragma once

// The curve file reader: its parts, and the reading of one file into a model.
#include <string>

#include "curve_text.h"
#include "memory_budget.h"
#include "model_size.h"
#include "printable_path.h"
#include "whole_file.h"

struct WireModel;

// Reads a curve file into `model`, replacing its content (by move). Echoes every count read
// to standard output, one per line, flushed; a file that cannot be opened or does not
// satisfy its counts gives one line on standard error and a model of what was read.
// The model is built with 20 samples per segment, parameter 2.0 and no constraints. When
// the model of all curves would not fit into the memory available, only the leading curves
// that fit are kept, with one line on standard error, instead of the process running out of
// memory while the model is built. The same as `model = loadWire(path).model`.
void readCurveFile(std::string path, WireModel& model);

#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "curve_formats.h"
#include "sample_values.h"
#include "wire_model.h"

// The one load path of the program: the window's slots, the command line and wire-snapshot
// all read and build a wire through loadWire.
struct LoadOptions {
  bool echoCounts = true;    // every count read to standard output, one per line, flushed
  bool reportErrors = true;  // the message, if any, as one line "path: message" on standard error
  bool buildTubes = true;    // sweep the tubes as well as the samples
  // The values that come with the curves: a .trk's scalars and properties, the .tsf files
  // beside a .tck (value_files.h).
  bool readValues = true;
  // Called on the loading thread while curves are built (built so far, total); false cancels,
  // keeping the leading curves built so far.
  std::function<bool(std::size_t built, std::size_t total)> progress;
};

struct LoadedWire {
  WireModel model;
  bool opened = false;       // the file could be read at all
  std::string message;       // one line, without the path; empty when all was read and built
  std::size_t points = 0;    // input points in the model
  std::size_t samples = 0;   // samples in the model
  bool tubes = false;        // the model holds its tubes
  bool cancelled = false;    // the progress callback cancelled the build
  double seconds = 0.0;      // reading and building
  CurveFormat format = CurveFormat::cve;  // what the file held, as its first bytes or name tell
  std::vector<NamedValues> values;  // per sample of the model, as readValues asks
  // Why values that were there are not in `values` (one line, naming the .tsf file where it
  // was one, not the curve file); empty when none is missing.
  std::string valuesMessage;
};

// Reads the file at `path` in whatever supported format it holds and builds its model with
// the wire settings, parameter and no constraints. Never throws for bad input.
LoadedWire loadWire(const std::string& path, const LoadOptions& options = {});

// Reads a curve file into `model`, replacing its content (by move). Echoes every count read
// to standard output, one per line, flushed; a file that cannot be opened or does not
// satisfy its counts gives one line on standard error and a model of what was read.
// The model is built with the wire settings, parameter and no constraints. When the model
// of all curves would not fit into the memory available, only the leading curves that fit
// are kept, with one line on standard error, instead of the process running out of memory
// while the model is built. The same as `model = loadWire(path).model`.
void readCurveFile(std::string path, WireModel& model);

#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "curve_formats.h"
#include "curve_groups.h"
#include "curve_store.h"
#include "mapped_file.h"
#include "sample_values.h"
#include "wire_model.h"
#include "trx_reader.h"
#include "wire_path.h"

// The one load path of the program: the window's slots, the command line and wire-snapshot
// all read and build a wire through loadWire.
struct LoadOptions {
  // To standard output, flushed: a curve file's every count read, one per line; for the other
  // formats one line of what was read, "tck: 1000 curves, 118000 points".
  bool echoCounts = true;
  // Where those lines go: standard output when null (a grid's member read in the background
  // collects them, to be written in the grid's order).
  std::ostream* echoTo = nullptr;
  bool reportErrors = true;  // the message, if any, as one line "path: message" on standard error
  bool buildTubes = true;    // sweep the tubes as well as the samples
  // The values that come with the curves: a .trk's scalars and properties, the .tsf files
  // beside a .tck (value_files.h).
  bool readValues = true;
  // Called on the loading thread while curves are built (built so far, total); false cancels,
  // keeping the leading curves built so far.
  std::function<bool(std::size_t built, std::size_t total)> progress;
  // The model or the compact store (wire_path.h): by size unless set here or, for loads that
  // leave it to size, by WIREVIEWER_LOAD_PATH.
  PathChoice path = PathChoice::bySize;
  // Viewers drawn together with this one (a coupled grid): they share a frame's time.
  std::size_t viewersPerFrame = 1;
  // Memory kept back from the model for what the process still needs after the load: the
  // viewers still to be drawn, their GL contexts and frames.
  std::uint64_t reserveBytes = 0;
};

struct LoadedWire {
  // The input points of the curves read, never null (empty when none were): the compact
  // store of a large set, or on the model path a store of the model's polylines.
  std::shared_ptr<const CurveStore> store = std::make_shared<const CurveStore>();
  // On the model path, the model that draws the store's curves (their samples and tubes);
  // none on the store path.
  std::optional<WireModel> model;
  WirePath path() const { return model.has_value() ? WirePath::model : WirePath::store; }
  bool mapped = false;       // the store's points are the file's own mapped pages
  std::shared_ptr<MappedFile> file;  // that file, to ask whether it has shrunk since
  const char* copied = nullptr;  // why the store's points are a copy, when they are not mapped
  std::size_t curves = 0;    // curves shown: the model's or the store's
  bool opened = false;       // the file could be read at all
  std::string message;       // one line, without the path; empty when all was read and built
  std::size_t points = 0;    // input points in the model or the store
  std::size_t samples = 0;   // samples in the model (none without one)
  bool tubes = false;        // the model holds its tubes
  bool cancelled = false;    // the progress callback cancelled the build
  double seconds = 0.0;      // reading and building
  CurveFormat format = CurveFormat::cve;  // what the file held, as its first bytes or name tell
  std::vector<NamedValues> values;  // per sample of the model or per point of the store, as readValues asks
  // A TRX file's arrays (values, groups), for an export that keeps them; null otherwise.
  std::shared_ptr<const TrxFile> trx;
  // The curves' named groups (a TRX file's); null when the file has none.
  std::shared_ptr<const CurveGroups> groups;
  // Why values that were there are not in `values` (one line, naming the .tsf file where it
  // was one, not the curve file); empty when none is missing.
  std::string valuesMessage;
};

// Reads the file at `path` in whatever supported format it holds and builds its model with
// the wire settings, parameter and no constraints, or its compact store when the path says so.
// Never throws for bad input.
LoadedWire loadWire(const std::string& path, const LoadOptions& options = {});

// Reads a curve file into `model`, replacing its content (by move). Echoes every count read
// to standard output, one per line, flushed; a file that cannot be opened or does not
// satisfy its counts gives one line on standard error and a model of what was read.
// The model is built with the wire settings, parameter and no constraints. When the model
// of all curves would not fit into the memory available, only the leading curves that fit
// are kept, with one line on standard error, instead of the process running out of memory
// while the model is built. The same as `model = loadWire(path).model` on the model path.
void readCurveFile(std::string path, WireModel& model);

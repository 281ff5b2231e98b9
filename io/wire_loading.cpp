#include "wire_loading.h"

#include <chrono>
#include <filesystem>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <new>
#include <utility>
#include <vector>

#include "curve_formats.h"
#include "memory_budget.h"
#include "model_fit.h"
#include "model_size.h"
#include "printable_path.h"
#include "trk_values.h"
#include "value_files.h"
#include "whole_file.h"
#include "wire_build.h"
#include "wire_settings.h"

namespace {

void echoCount(std::uint64_t count) {
  char line[24];
  char* const last = std::to_chars(line, line + sizeof line - 1, count).ptr;
  *last = '\n';
  std::cout.write(line, last + 1 - line);
  std::cout.flush();
}

// The first message wins: it names the earliest fault.
void note(LoadedWire& loaded, const std::string& message) {
  if (loaded.message.empty()) loaded.message = message;
}

// Step 1: the file read whole, its format found, its curves parsed and its counts echoed.
// The bytes are gone before the model is built.
struct ReadCurves {
  bool opened = false;
  CurveFormat format = CurveFormat::cve;
  std::vector<Polyline> polylines;
  std::string message;
  TrkValues trkValues;  // a .trk's scalars and properties, when values are read
};

ReadCurves readCurves(const std::string& path, bool echoCounts, bool readValues) {
  ReadCurves read;
  std::string bytes;
  if (!readWholeFile(path, bytes, read.message)) return read;
  read.opened = true;
  read.format = detectCurveFormat(path, std::string_view(bytes).substr(0, 1024));
  CurveFileContent content = parseCurveBytes(read.format, bytes);
  if (readValues && read.format == CurveFormat::trk) read.trkValues = parseTrkValues(bytes);
  std::string().swap(bytes);
  if (echoCounts) {
    for (const std::uint64_t count : content.counts) echoCount(count);
  }
  read.message = std::move(content.error);
  read.polylines = std::move(content.polylines);
  return read;
}

// Step 2: what the memory available allows of these curves, asked of the pure decision.
FitDecision decideFitFor(const std::vector<Polyline>& polylines, const LoadOptions& options) {
  FitInput input;
  input.curves = polylines.size();
  input.tubesWanted = options.buildTubes;
  if (!polylines.empty()) {
    input.bytesWithTubes = options.buildTubes ? estimatedModelBytes(polylines, kSamplesPerSegment, true) : 0;
    input.bytesWithoutTubes = estimatedModelBytes(polylines, kSamplesPerSegment, false);
  }
  input.availableBytes = availableMemoryBytes();
  input.leadingCurvesThatFit = [&polylines](std::uint64_t budget) {
    return polylinesThatFit(polylines, kSamplesPerSegment, false, budget);
  };
  return decideFit(input);
}

// Step 3: the model built as decided. The estimate can be short of what the system grants
// (other allocations, or an address-space limit, under which every worker's stack and
// allocator arena count too): a build with tubes that runs out of memory is built again
// without them. The points, a small part of the model, are kept aside for that.
void buildAsDecided(std::vector<Polyline> polylines, const FitDecision& fit, const LoadOptions& options,
                    LoadedWire& loaded) {
  const std::size_t curves = polylines.size();
  WireBuildOptions build;
  build.tubes = fit.tubes;
  build.maxThreads = fit.maxThreads;
  build.progress = options.progress;
  std::vector<Polyline> spare;
  if (build.tubes) spare = polylines;
  try {
    loaded.model = buildWireModel(std::move(polylines), {}, kSamplesPerSegment, kWireParameter, build, &loaded.cancelled);
    loaded.tubes = build.tubes;
    return;
  } catch (const std::bad_alloc&) {
    loaded.model = WireModel();
    loaded.cancelled = false;
  }
  if (build.tubes) {
    build.tubes = false;
    try {
      loaded.model = buildWireModel(std::move(spare), {}, kSamplesPerSegment, kWireParameter, build, &loaded.cancelled);
      note(loaded, "not enough memory for the tubes of " + std::to_string(curves) +
                       " curves; every curve is shown, without tubes");
      return;
    } catch (const std::bad_alloc&) {
      loaded.model = WireModel();
      loaded.cancelled = false;
    }
  }
  note(loaded, "not enough memory to build the model of " + std::to_string(curves) + " curves");
}

// Step 4: the values of the curves kept, a .trk's own or the .tsf files beside a .tck.
void readCurveValues(const std::string& path, const TrkValues& trk, LoadedWire& loaded) {
  const std::vector<Polyline>& polylines = loaded.model.polylines;
  if (loaded.format == CurveFormat::trk) {
    loaded.values = trkSampleValues(trk, polylines, kSamplesPerSegment, loaded.valuesMessage);
  } else if (loaded.format == CurveFormat::tck) {
    for (const ValueFile& file : valueFilesBeside(path)) {
      NamedValues values;
      std::string problem;
      if (readTsfValues(file.path, file.name, polylines, kSamplesPerSegment, values, problem)) {
        loaded.values.push_back(std::move(values));
      } else if (loaded.valuesMessage.empty()) {
        loaded.valuesMessage = printablePath(std::filesystem::path(file.path).filename().string()) + ": " + problem;
      }
    }
  }
}

}  // namespace

LoadedWire loadWire(const std::string& path, const LoadOptions& options) {
  const auto start = std::chrono::steady_clock::now();
  LoadedWire loaded;
  ReadCurves read = readCurves(path, options.echoCounts, options.readValues);
  loaded.opened = read.opened;
  loaded.format = read.format;
  note(loaded, read.message);

  const FitDecision fit = decideFitFor(read.polylines, options);
  note(loaded, fit.message);
  read.polylines.resize(fit.curves);
  const std::size_t curves = read.polylines.size();
  buildAsDecided(std::move(read.polylines), fit, options, loaded);
  if (options.readValues) readCurveValues(path, read.trkValues, loaded);

  // Step 5: the report.
  if (loaded.cancelled) {
    note(loaded, "loading cancelled; the first " + std::to_string(loaded.model.polylines.size()) + " of " +
                     std::to_string(curves) + " curves are shown");
  }
  for (const Polyline& p : loaded.model.polylines) loaded.points += p.size();
  for (const auto& s : loaded.model.samples) loaded.samples += s.size();
  loaded.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (options.reportErrors && !loaded.message.empty()) {
    std::cerr << printablePath(path) << ": " << loaded.message << '\n' << std::flush;
  }
  return loaded;
}

void readCurveFile(std::string path, WireModel& model) { model = loadWire(path).model; }

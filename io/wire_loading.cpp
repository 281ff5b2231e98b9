#include "wire_loading.h"

#include <chrono>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <new>
#include <utility>
#include <vector>

#include "curve_formats.h"
#include "memory_budget.h"
#include "model_size.h"
#include "printable_path.h"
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

}  // namespace

LoadedWire loadWire(const std::string& path, const LoadOptions& options) {
  const auto start = std::chrono::steady_clock::now();
  LoadedWire loaded;
  std::vector<Polyline> polylines;
  {
    // The bytes and the file are gone before the model is built.
    std::string bytes;
    std::string error;
    if (!readWholeFile(path, bytes, error)) {
      note(loaded, error);
    } else {
      loaded.opened = true;
      const CurveFormat format = detectCurveFormat(path, std::string_view(bytes).substr(0, 1024));
      loaded.format = format;
      CurveFileContent content = parseCurveBytes(format, bytes);
      std::string().swap(bytes);
      if (options.echoCounts) {
        for (const std::uint64_t count : content.counts) echoCount(count);
      }
      if (!content.error.empty()) note(loaded, content.error);
      polylines = std::move(content.polylines);
    }
  }
  // Building a model too large for memory would end the process. Without tubes, which the
  // default drawing does not use, a model takes about a fiftieth of the memory: every curve
  // is kept then. Only when even the samples do not fit are the leading curves that fit kept.
  const std::uint64_t available = availableMemoryBytes();
  bool tubes = options.buildTubes;
  const auto mib = [](std::uint64_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f MiB", static_cast<double>(bytes) / (1024.0 * 1024.0));
    return std::string(text);
  };
  const std::string all = "the model of all " + std::to_string(polylines.size()) + " curves";
  if (tubes && !polylines.empty()) {
    const std::uint64_t needed = estimatedModelBytes(polylines, kSamplesPerSegment, true);
    if (needed > available) {
      tubes = false;
      if (estimatedModelBytes(polylines, kSamplesPerSegment, false) <= available) {
        note(loaded, all + " with tubes needs about " + mib(needed) + ", more than the " + mib(available) +
                         " of memory available; every curve is shown, without tubes");
      }
    }
  }
  const std::size_t fit = polylinesThatFit(polylines, kSamplesPerSegment, tubes, available);
  if (fit < polylines.size()) {
    note(loaded, all + " needs about " + mib(estimatedModelBytes(polylines, kSamplesPerSegment, tubes)) +
                     (tubes == options.buildTubes ? "" : " even without tubes") + ", more than the " +
                     mib(available) + " of memory available; only the first " + std::to_string(fit) +
                     " curves are shown");
    polylines.resize(fit);
  }
  const std::size_t curves = polylines.size();
  WireBuildOptions build;
  build.tubes = tubes;
  build.progress = options.progress;
  // The estimate can be short of what the system grants (other allocations, or an
  // address-space limit, under which every worker's stack and allocator arena count too). The
  // points, a small part of the model, are kept aside to build again without tubes then.
  std::vector<Polyline> spare;
  if (tubes) spare = polylines;
  try {
    loaded.model = buildWireModel(std::move(polylines), {}, kSamplesPerSegment, kWireParameter, build,
                                  &loaded.cancelled);
    loaded.tubes = tubes;
  } catch (const std::bad_alloc&) {
    loaded.model = WireModel();
    loaded.cancelled = false;
    bool built = false;
    if (tubes) {
      build.tubes = false;
      try {
        loaded.model = buildWireModel(std::move(spare), {}, kSamplesPerSegment, kWireParameter, build,
                                      &loaded.cancelled);
        built = true;
        note(loaded, "not enough memory for the tubes of " + std::to_string(curves) +
                         " curves; every curve is shown, without tubes");
      } catch (const std::bad_alloc&) {
        loaded.model = WireModel();
      }
    }
    if (!built) note(loaded, "not enough memory to build the model of " + std::to_string(curves) + " curves");
  }
  std::vector<Polyline>().swap(spare);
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

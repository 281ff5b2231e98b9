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
#include "curve_reader.h"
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
      CurveFileContent content = parseCurveBytes(format, bytes);
      std::string().swap(bytes);
      if (options.echoCounts) {
        for (const std::uint64_t count : content.counts) echoCount(count);
      }
      if (!content.error.empty()) note(loaded, content.error);
      polylines = std::move(content.polylines);
    }
  }
  // Building a model too large for memory would end the process; the leading curves that
  // fit are kept instead.
  const std::uint64_t available = availableMemoryBytes();
  const std::size_t fit = polylinesThatFit(polylines, kSamplesPerSegment, options.buildTubes, available);
  if (fit < polylines.size()) {
    constexpr double kMiB = 1024.0 * 1024.0;
    const std::uint64_t needed = estimatedModelBytes(polylines, kSamplesPerSegment, options.buildTubes);
    char figures[160];
    std::snprintf(figures, sizeof figures, "about %.0f MiB, more than the %.0f MiB of memory available",
                  static_cast<double>(needed) / kMiB, static_cast<double>(available) / kMiB);
    note(loaded, "the model of all " + std::to_string(polylines.size()) + " curves needs " + figures +
                     "; only the first " + std::to_string(fit) + " curves are shown");
    polylines.resize(fit);
  }
  const std::size_t curves = polylines.size();
  WireBuildOptions build;
  build.tubes = options.buildTubes;
  build.progress = options.progress;
  try {
    loaded.model = buildWireModel(std::move(polylines), {}, kSamplesPerSegment, kWireParameter, build,
                                  &loaded.cancelled);
    loaded.tubes = options.buildTubes;
  } catch (const std::bad_alloc&) {
    loaded.model = WireModel();
    note(loaded, "not enough memory to build the model of " + std::to_string(curves) + " curves");
  }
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

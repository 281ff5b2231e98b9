#include "wire_loading.h"

#include <algorithm>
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
#include "curve_source.h"
#include "memory_budget.h"
#include "model_fit.h"
#include "model_size.h"
#include "printable_path.h"
#include "thread_reserve.h"
#include "trk_values.h"
#include "trx_values.h"
#include "value_files.h"
#include "wire_build.h"
#include "wire_settings.h"

namespace {

std::ostream& echoStream(const LoadOptions& options) { return options.echoTo != nullptr ? *options.echoTo : std::cout; }

void echoCount(std::ostream& out, std::uint64_t count) {
  char line[24];
  char* const last = std::to_chars(line, line + sizeof line - 1, count).ptr;
  *last = '\n';
  out.write(line, last + 1 - line);
  out.flush();
}

// The first message wins: it names the earliest fault.
void note(LoadedWire& loaded, const std::string& message) {
  if (loaded.message.empty()) loaded.message = message;
}

// How many curves the load's message says are shown, where it says so.
struct ShownClaim {
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::size_t curves = kNone;
};

// `message`, which says that `shown` curves are shown, as note does.
void noteShown(LoadedWire& loaded, ShownClaim& claim, const std::string& message, std::size_t shown) {
  if (message.empty() || !loaded.message.empty()) return;
  loaded.message = message;
  claim.curves = shown;
}

// A message that counts the curves shown counts those held at the end: where less than was
// decided could be read or built, it says so with the count that holds.
void keepClaimTrue(LoadedWire& loaded, const ShownClaim& claim, std::size_t considered) {
  const std::size_t held = loaded.store->curveCount();
  if (claim.curves == ShownClaim::kNone || claim.curves == held) return;
  loaded.message = "not enough memory for all " + std::to_string(considered) + " curves; only the first " +
                   std::to_string(held) + " curves are shown";
}

// "tck: 1000 curves, 118000 points": what a file of a streamline or polyline format gave.
void echoSummary(std::ostream& out, CurveFormat format, std::uint64_t curves, std::uint64_t points) {
  out << curveFormatName(format) << ": " << curves << (curves == 1 ? " curve, " : " curves, ") << points
            << (points == 1 ? " point" : " points") << '\n'
            << std::flush;
}

// Step 1: the file opened, its format found and its curves found: a curve file parsed (and
// its counts echoed), a streamline file scanned where it lies.
CurveSource readCurves(const std::string& path, const LoadOptions& options) {
  CurveSource source = CurveSource::open(path);
  if (options.echoCounts) {
    for (const std::uint64_t count : source.echoCounts()) echoCount(echoStream(options), count);
  }
  return source;
}

// Step 2: what the memory and the frame's time allow of these curves, asked of the pure
// decision. The file's mapping is counted as the curves' own: the pages as far as the curves
// kept reach stay mapped while they are read (and, borrowed, while they are shown), the rest
// is given back. So the room a whole file's mapping takes is never lost to its curves. A model
// also takes the store of its points, which everything but the drawing reads.
FitDecision decideFitFor(const CurveSource& source, const LoadOptions& options) {
  const std::vector<std::uint32_t>& counts = source.pointCounts();
  FitInput input;
  input.curves = counts.size();
  input.tubesWanted = options.buildTubes;
  const std::uint64_t besides = source.besidesModelBytes(counts.size());
  if (!counts.empty()) {
    input.bytesWithTubes =
        options.buildTubes ? estimatedModelBytesFromCounts(counts, kSamplesPerSegment, true) + besides : 0;
    input.bytesWithoutTubes = estimatedModelBytesFromCounts(counts, kSamplesPerSegment, false) + besides;
  }
  input.availableBytes = availableMemoryBytesGivingBack(source.mappedBytes());
  input.reserveBytes = options.reserveBytes;
  input.bytesPerExtraThread = bytesPerExtraThread();
  input.leadingCurvesThatFit = [&counts, &source](std::uint64_t budget) {
    return curvesThatFit(counts, kSamplesPerSegment, false, budget,
                         [&source](std::size_t curves) { return source.besidesModelBytes(curves); });
  };
  input.path = options.path == PathChoice::bySize ? pathChoiceFromEnvironment() : options.path;
  input.samples = sampleCount(counts, kSamplesPerSegment);
  input.frameSamples = kFrameSampleBudget / std::max<std::size_t>(1, options.viewersPerFrame);
  input.storeBytes = source.storeBytes(counts.size());
  input.leadingCurvesInStore = [&source](std::uint64_t budget) { return source.curvesInStoreBudget(budget); };
  return decideFit(input);
}

// Step 3, the compact store: the points read (or borrowed) as decided.
void storeAsDecided(CurveSource& source, const FitDecision& fit, const LoadOptions& options, LoadedWire& loaded,
                    ShownClaim& claim) {
  // Reading the points is the long part of a large set: the window stays drawn meanwhile.
  if (options.progress && !options.progress(0, fit.curves)) {
    note(loaded, source.error());
    loaded.cancelled = true;
    return;
  }
  ReadStore read = source.store(fit.curves);
  // The reader's message is known once the points are read (a .trk's points left out).
  noteShown(loaded, claim, source.error(), read.store != nullptr ? read.store->curveCount() : 0);
  noteShown(loaded, claim, fit.message, fit.curves);
  if (read.store == nullptr) {
    note(loaded, "not enough memory for the compact store of " + std::to_string(fit.curves) + " curves");
    return;
  }
  loaded.store = std::move(read.store);
  loaded.mapped = read.mapped;
  loaded.file = std::move(read.file);
  loaded.copied = read.copied;
  if (options.progress) options.progress(loaded.store->curveCount(), fit.curves);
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
  build.spareBytes = fit.spareBytes;
  build.progress = options.progress;
  std::vector<Polyline> spare;
  if (build.tubes) spare = polylines;
  try {
    loaded.model = buildWireModel(std::move(polylines), {}, kSamplesPerSegment, kWireParameter, build, &loaded.cancelled);
    loaded.tubes = build.tubes;
    return;
  } catch (const std::bad_alloc&) {
    loaded.model.emplace();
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
      loaded.model.emplace();
      loaded.cancelled = false;
    }
  }
  note(loaded, "not enough memory to build the model of " + std::to_string(curves) + " curves");
}

// Step 3 of the model path, last: the store of the model's points, which everything but the
// drawing reads. It takes a small part of the model's memory; without it no curve is kept.
void storeOfModel(LoadedWire& loaded) {
  try {
    loaded.store = std::make_shared<const CurveStore>(CurveStore::fromPolylines(loaded.model->polylines));
  } catch (const std::bad_alloc&) {
    const std::size_t curves = loaded.model->polylines.size();
    loaded.model.emplace();
    note(loaded, "not enough memory to build the model of " + std::to_string(curves) + " curves");
  }
}

// Step 4: the values of the curves kept, a .trk's or a .trx's own or the .tsf files beside a
// .tck: per sample of a model, per input point of a store.
void readCurveValues(const std::string& path, const TrkValues& trk, const TrxFile* trx, LoadedWire& loaded) {
  if (loaded.format != CurveFormat::trk && loaded.format != CurveFormat::tck && trx == nullptr) return;
  if (!loaded.model && loaded.store->curveCount() == 0) return;  // no curves held
  const ValueTarget target = valueTarget(*loaded.store, loaded.model.has_value(), kSamplesPerSegment);
  if (loaded.format == CurveFormat::trk) {
    loaded.values = trkSampleValues(trk, target, loaded.valuesMessage);
    return;
  }
  if (trx != nullptr) {
    loaded.values = trxSampleValues(*trx, target, loaded.valuesMessage);
    return;
  }
  for (const ValueFile& file : valueFilesBeside(path)) {
    NamedValues values;
    std::string problem;
    if (readTsfValues(file.path, file.name, target, values, problem)) {
      loaded.values.push_back(std::move(values));
    } else if (loaded.valuesMessage.empty()) {
      loaded.valuesMessage = printablePath(std::filesystem::path(file.path).filename().string()) + ": " + problem;
    }
  }
}

// Step 5: the report of what was kept, on standard output and in `loaded`.
void reportLoad(const std::string& path, const LoadOptions& options, std::size_t curves, LoadedWire& loaded) {
  loaded.curves = loaded.store->curveCount();
  loaded.points = loaded.store->pointCount();
  if (loaded.cancelled) {
    note(loaded, "loading cancelled; the first " + std::to_string(loaded.curves) + " of " + std::to_string(curves) +
                     " curves are shown");
  }
  if (loaded.model) {
    for (const auto& s : loaded.model->samples) loaded.samples += s.size();
  }
  if (options.reportErrors && !loaded.message.empty()) {
    std::cerr << printablePath(path) << ": " << loaded.message << '\n' << std::flush;
  }
}

}  // namespace

LoadedWire loadWire(const std::string& path, const LoadOptions& options) {
  const auto start = std::chrono::steady_clock::now();
  fitMallocArenasToAddressSpace();
  LoadedWire loaded;
  // The readers keep the curves whose points fit (parallel_polylines.h); what runs out of
  // memory before them (their account of the file, a worker's own bookkeeping) leaves none.
  const std::shared_ptr<const CurveStore> none = loaded.store;  // made now, not once memory ran out
  const auto outOfMemory = [&loaded, &none] {
    loaded.model.reset();
    loaded.store = none;
    loaded.file = nullptr;
    note(loaded, "not enough memory to read the file");
  };
  CurveSource source;
  try {
    source = readCurves(path, options);
  } catch (const std::bad_alloc&) {
    loaded.opened = true;
    outOfMemory();
  }
  loaded.opened = loaded.opened || source.opened();
  loaded.format = source.format();
  loaded.trx = source.trx();
  if (loaded.trx != nullptr) loaded.groups = trxCurveGroups(*loaded.trx);

  const FitDecision fit = decideFitFor(source, options);
  const std::size_t considered = source.curveCount();
  // What is not kept gives its address space back before anything is read.
  source.keepLeadingCurves(fit.curves);
  ShownClaim claim;
  std::vector<Polyline> polylines;
  // A .trk's values come from its bytes, read while they are there.
  TrkValues trkValues;
  try {
    if (options.readValues && loaded.format == CurveFormat::trk) trkValues = parseTrkValues(source.fileBytes());
    if (fit.path == WirePath::store) {
      storeAsDecided(source, fit, options, loaded, claim);
    } else {
      polylines = source.polylines(fit.curves);
      noteShown(loaded, claim, source.error(), polylines.size());
      noteShown(loaded, claim, fit.message, fit.curves);
    }
  } catch (const std::bad_alloc&) {
    polylines.clear();
    trkValues = TrkValues();
    outOfMemory();
  }
  if (options.echoCounts && loaded.opened && loaded.format != CurveFormat::cve) {
    std::uint64_t points = loaded.store->pointCount();
    for (const Polyline& p : polylines) points += p.size();
    echoSummary(echoStream(options), loaded.format, fit.path == WirePath::store ? loaded.store->curveCount() : polylines.size(), points);
  }
  const std::size_t curves = fit.path == WirePath::store ? fit.curves : polylines.size();
  if (fit.path == WirePath::model) {
    buildAsDecided(std::move(polylines), fit, options, loaded);
    storeOfModel(loaded);
  }
  if (options.readValues && loaded.opened) {
    try {
      readCurveValues(path, trkValues, source.trx().get(), loaded);
    } catch (const std::bad_alloc&) {
      loaded.values.clear();
      loaded.valuesMessage = "not enough memory for the values of the curves";
    }
  }
  keepClaimTrue(loaded, claim, considered);
  reportLoad(path, options, curves, loaded);
  loaded.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return loaded;
}

void readCurveFile(std::string path, WireModel& model) {
  // A model is what this reader gives, whatever the size.
  LoadOptions options;
  options.path = PathChoice::model;
  std::optional<WireModel> loaded = loadWire(path, options).model;
  model = loaded ? std::move(*loaded) : WireModel();
}

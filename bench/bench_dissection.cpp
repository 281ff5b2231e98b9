// The dissection on large sets: the curve index's build time and bytes per input point beside
// the file's load into the compact store, the re-filter after one include sphere moves, and a
// full re-filter by length from scratch beside MRtrix3's tckedit doing the same selection on
// the same file, and a loaded dissection of 10,000 regions beside one new region, all in one
// run; and a dissection by named groups (a TRX file's) redrawn beside the plain frame.
//
//   bench_dissection [STREAMLINES...]        (default 10000 100000 1000000)
//
// The tractograms are the shared synthetic whole-brain ones (bench/tractogram.h: 0.5 mm steps,
// 50-186 points per streamline, 118 on average), Float32LE .tck files written once under
// $WIREVIEWER_BENCH_DATA (default $TMPDIR/wireviewer-bench-data) and kept for the next run.
// Work runs on WIREVIEWER_THREADS cores (8 unless set), the targets' "8+ cores".
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "curve_index.h"
#include "curve_store.h"
#include "dissection.h"
#include "dissection_filter.h"
#include "mapped_file.h"
#include "key_buffer.h"
#include "level_of_detail.h"
#include "region_membership.h"
#include "store_frames.h"
#include "store_raster.h"
#include "tck_reader.h"
#include "tck_store.h"
#include "thread_runner.h"
#include "tractogram.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kManyRegions = 10000;
constexpr std::uint64_t kManyRegionsSeed = 29;

double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

// The shared synthetic tractogram of `count` streamlines (bench/tractogram.h), written once.
std::string tractogram(std::size_t count, unsigned threads) {
  const std::string dir = bench::benchDataDirectory();
  std::system(("mkdir -p '" + dir + "'").c_str());
  const std::string path = dir + "/tractogram-" + std::to_string(count) + ".tck";
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0 && info.st_size > 0) return path;
  const std::string partial = path + ".partial";
  const bench::TractogramFile made = bench::writeTractogramTck(partial, count, bench::kTractogramSeed, threads);
  if (!made.error.empty() || std::rename(partial.c_str(), path.c_str()) != 0) {
    std::fprintf(stderr, "%s\n", made.error.empty() ? (path + ": cannot rename the new file").c_str() : made.error.c_str());
    std::exit(1);
  }
  return path;
}

// The file's load into the compact store, by the program's own large-set path: the file
// mapped, its streamlines found on every core, the store made (its chunk bounds on every core).
struct Loaded {
  std::shared_ptr<const CurveStore> store;
  double seconds = 0.0;
};

Loaded loadStore(const std::string& path, unsigned threads) {
  const auto start = Clock::now();
  std::string error;
  const std::shared_ptr<MappedFile> file = MappedFile::open(path, error);
  if (file == nullptr) {
    std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
    std::exit(1);
  }
  const TckScan scan = scanTck(file->bytes(), threads);
  Loaded loaded;
  loaded.store = tckStore(file, scan, scan.first.size()).store;
  loaded.seconds = since(start);
  return loaded;
}

// Wall time of a command, in seconds; negative when it failed.
double runSeconds(const std::string& command) {
  const auto start = Clock::now();
  const int status = std::system(command.c_str());
  return status == 0 ? since(start) : -1.0;
}

// The full filter of one include region: every available curve tested exactly, no index.
std::vector<std::uint8_t> fullFilter(const CurveStore& store, const Region& region, unsigned threads) {
  const std::size_t curves = store.curveCount();
  std::vector<std::uint8_t> shown(curves, 0);
  constexpr std::size_t kCurvesPerPart = 1024;
  RunOptions options;
  options.threads = threads;
  runParts(
      (curves + kCurvesPerPart - 1) / kCurvesPerPart,
      [&](std::size_t part) {
        const std::size_t end = std::min(curves, (part + 1) * kCurvesPerPart);
        for (std::size_t c = part * kCurvesPerPart; c < end; ++c) {
          shown[c] = store.curveAvailable(c) && curveTouches(region, store, c) ? 1 : 0;
        }
      },
      options);
  return shown;
}

std::size_t tckCount(const std::string& path) {
  FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) return 0;
  char line[256];
  std::size_t count = 0;
  while (std::fgets(line, sizeof line, in) != nullptr && std::strncmp(line, "END", 3) != 0) {
    if (std::strncmp(line, "count: ", 7) == 0) count = std::strtoull(line + 7, nullptr, 10);
  }
  std::fclose(in);
  return count;
}

void summary(const std::string& what, std::size_t curves, double ratio, const std::string& baseline, double limit) {
  std::printf("summary: %s, %zu curves: %.3gx %s (target <= %g): %s\n", what.c_str(), curves, ratio, baseline.c_str(),
              limit, ratio <= limit ? "met" : "not met");
}

constexpr int kFrameWidth = 800;
constexpr int kFrameHeight = 600;
constexpr double kFrameBudgetMs = 100.0;

// Looking down -z at the whole brain, orthographic, framed with a tenth to spare.
FrameCamera overview() {
  FrameCamera c;
  c.width = kFrameWidth;
  c.height = kFrameHeight;
  const double* axes = bench::kBrainHalfAxes;
  const double top = 1.1 * std::max(axes[1], axes[0] * kFrameHeight / kFrameWidth);
  const double right = top * kFrameWidth / kFrameHeight;
  const double depth = 4.0 * axes[2];
  c.modelView = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -depth, 1};
  const double zNear = depth - 2.0 * axes[2];
  const double zFar = depth + 2.0 * axes[2];
  c.projection = {1.0 / right, 0, 0, 0, 0, 1.0 / top, 0, 0, 0, 0, -2.0 / (zFar - zNear), 0,
                  0, 0, -(zFar + zNear) / (zFar - zNear), 1};
  return c;
}

double msSince(Clock::time_point start) { return 1e3 * since(start); }

// Round r's choice: 5 of the bundles, r, r + 8, r + 16, ...
Dissection bundleChoice(const CurveGroups& groups, int round) {
  Dissection d;
  d.groups.active = true;
  for (std::size_t k = 0; k < 5; ++k)
    d.groups.shown.push_back(groups.names[(static_cast<std::size_t>(round) + 8 * k) % groups.names.size()]);
  return d;
}

// Dissection by group, as a TRX file's groups give it: 40 bundles, each streamline in one of
// them and every tenth in a second. A choice of 5 bundles (about an eighth of the streamlines)
// is applied, a different choice each round so every apply works anew, and drawn two ways
// (800 x 600, every core), beside the same frame of every streamline in the same run:
//   - as the viewer redraws after a change: a frame sized to the 100 ms budget by the costs
//     measured so far (StoreFrames::drawMoving), refined to the full picture afterwards;
//   - the full picture at once (settled detail), what that refinement ends at.
void groupRedraw(const std::shared_ptr<const CurveStore>& store, std::size_t n, unsigned threads) {
  constexpr std::size_t kBundles = 40;
  auto groups = std::make_shared<CurveGroups>();
  groups->members.resize(kBundles);
  for (std::size_t b = 0; b < kBundles; ++b) groups->names.push_back("bundle " + std::to_string(b));
  std::uint64_t memberships = 0;
  for (std::size_t c = 0; c < store->curveCount(); ++c) {
    groups->members[c % kBundles].push_back(static_cast<std::uint32_t>(c));
    if (c % 10 == 0) groups->members[(c / 10 * 13 + 1) % kBundles].push_back(static_cast<std::uint32_t>(c));
    memberships += c % 10 == 0 ? 2 : 1;
  }
  for (auto& m : groups->members) std::sort(m.begin(), m.end());
  RasterRequest request;
  request.camera = overview();
  request.detail = settledDetail();
  KeyBuffer keys;
  keys.reset(kFrameWidth, kFrameHeight);
  std::vector<double> plain;
  RasterStats plainStats;
  for (int round = 0; round < 5; ++round) {
    keys.clear();
    const auto start = Clock::now();
    plainStats = rasterizeStore(*store, request, keys, threads);
    plain.push_back(msSince(start));
  }
  // The viewer's way: a few frames of every curve teach the frame costs, then each choice.
  StoreFrames viewerFrames(threads);
  std::vector<double> plainMoving, groupMoving;
  double movingShare = 0.0;
  {
    DissectionFilter filter(store, threads);
    filter.setGroups(groups);
    RasterRequest all = request;
    for (int round = 0; round < 5; ++round) {
      const auto start = Clock::now();
      viewerFrames.drawMoving(store, all, kFrameBudgetMs);
      plainMoving.push_back(msSince(start));
    }
    for (int round = 0; round < 5; ++round) {
      const Dissection d = bundleChoice(*groups, round);
      const auto start = Clock::now();
      filter.apply(d);
      RasterRequest chosen = request;
      chosen.filters.shown = std::make_shared<const CurveMask>(filter.shown());
      movingShare = viewerFrames.drawMoving(store, chosen, kFrameBudgetMs).fraction;
      groupMoving.push_back(msSince(start));
    }
  }
  DissectionFilter filter(store, threads);
  filter.setGroups(groups);
  std::vector<double> applies, frames, redraws;
  RasterStats groupStats;
  std::size_t shown = 0;
  for (int round = 0; round < 5; ++round) {
    const Dissection d = bundleChoice(*groups, round);
    const auto start = Clock::now();
    filter.apply(d);
    request.filters.shown = std::make_shared<const CurveMask>(filter.shown());
    const double applied = msSince(start);
    keys.clear();
    const auto drawn = Clock::now();
    groupStats = rasterizeStore(*store, request, keys, threads);
    frames.push_back(msSince(drawn));
    applies.push_back(applied);
    redraws.push_back(msSince(start));
    shown = filter.shownCount();
  }
  const double points = static_cast<double>(store->pointCount());
  const double redraw = median(redraws);
  const double frame = median(plain);
  const double viewerRedraw = median(groupMoving);
  const double viewerPlain = median(plainMoving);
  std::printf("| %zu | %zu | %.1f ms | %.1f ms | %.3f | %.3f | %.1f ms | %llu | %.2f ms | %.1f ms | %.1f ms | %llu | %.3f | %.4f |\n",
              n, shown, viewerPlain, viewerRedraw, movingShare, viewerRedraw / viewerPlain, frame,
              static_cast<unsigned long long>(plainStats.vertices), median(applies), median(frames), redraw,
              static_cast<unsigned long long>(groupStats.vertices), redraw / frame,
              static_cast<double>(memberships * sizeof(std::uint32_t)) / points);
  std::printf("summary: group dissection redraw as the viewer draws it, %zu curves: %.3gx its frame of every curve\n", n,
              viewerRedraw / viewerPlain);
  std::printf("summary: group dissection, full picture, %zu curves: %.3gx the full picture of every curve\n", n,
              redraw / frame);
  if (n >= 1000000) {
    summary("group dissection redraw as the viewer draws it", n, viewerRedraw / kFrameBudgetMs, "the 100 ms frame budget", 1.0);
    std::printf("summary: group dissection, full picture, %zu curves: %.3gx the 100 ms frame budget\n", n,
                redraw / kFrameBudgetMs);
  }
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::size_t> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::strtoull(argv[i], nullptr, 10));
  if (sizes.empty()) sizes = {10000, 100000, 1000000};
  const char* env = std::getenv("WIREVIEWER_THREADS");
  const unsigned threads = env != nullptr && std::atoi(env) > 0 ? static_cast<unsigned>(std::atoi(env)) : 8u;
  // The load path's own workers take as many cores as the index and the filter.
  setenv("WIREVIEWER_THREADS", std::to_string(threads).c_str(), 1);
  const bool haveTckedit = runSeconds("command -v tckedit >/dev/null 2>&1") >= 0.0;
  std::printf("dissection on %u threads; tckedit %s\n\n", threads, haveTckedit ? "found" : "not found (no ratio)");
  std::printf("| streamlines | points | load | index build | build / load | index B/point | cells | entries/point |"
              " move sphere (median) | its index query | full filter (every curve) | move / full filter | curves tested / entries read per move | full length re-filter (smooth / polyline) |"
              " tckedit | ours / tckedit (smooth / polyline) | counts (ours polyline / tckedit) |\n");
  std::printf("|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");

  for (const std::size_t n : sizes) {
    const std::string path = tractogram(n, threads);
    std::vector<double> loads;
    Loaded loaded;
    for (int round = 0; round < 3; ++round) {
      loaded = loadStore(path, threads);
      loads.push_back(loaded.seconds);
    }
    if (loaded.store == nullptr) {
      std::fprintf(stderr, "%s: no memory for the store\n", path.c_str());
      return 1;
    }
    const CurveStore& store = *loaded.store;
    const double points = static_cast<double>(store.pointCount());

    std::vector<double> builds;
    CurveIndex index;
    for (int round = 0; round < 3; ++round) {
      const auto start = Clock::now();
      index = CurveIndex::build(store, threads);
      builds.push_back(since(start));
    }
    const double indexBytesPerPoint = static_cast<double>(index.heapBytes()) / points;

    // One include sphere of 5 mm dragged through the middle of the set in 2 mm steps.
    DissectionFilter filter(loaded.store, threads);
    Dissection d;
    d.regions.push_back(Region::sphere(Region::Kind::include, {-10, 0, 0}, 5.0));
    filter.apply(d);
    std::vector<double> moves;
    std::vector<double> queries;
    std::vector<double> fulls;
    double tested = 0.0;
    double entries = 0.0;
    std::size_t mismatches = 0;
    for (int step = 1; step <= 11; ++step) {
      d.regions[0] = d.regions[0].movedTo({-10.0 + 2.0 * step, 0.5 * step, 0.0});
      const auto start = Clock::now();
      filter.apply(d);
      moves.push_back(since(start));
      // The work of this move: curves listed near the sphere, and the list entries read.
      std::vector<std::uint64_t> marks((store.curveCount() + 63) / 64, 0);
      Vec3d low;
      Vec3d high;
      d.regions[0].bounds(low, high);
      const auto queried = Clock::now();
      entries += static_cast<double>(filter.index()->markNear(low, high, marks));
      queries.push_back(since(queried));
      for (const std::uint64_t w : marks) tested += static_cast<double>(__builtin_popcountll(w));
      // The baseline, on every third step: the full filter, every curve tested exactly.
      if (step % 3 == 1) {
        const auto fullStart = Clock::now();
        const std::vector<std::uint8_t> shown = fullFilter(store, d.regions[0], threads);
        fulls.push_back(since(fullStart));
        for (std::size_t c = 0; c < shown.size(); ++c) mismatches += shown[c] != filter.shown()[c] ? 1 : 0;
      }
    }
    tested /= 11.0;
    entries /= 11.0;
    if (mismatches != 0) {
      std::fprintf(stderr, "moving the sphere: %zu curves differ from the full filter's\n", mismatches);
      return 1;
    }

    // A loaded dissection: 10,000 small regions at once (one include sphere and 9,999 exclude
    // spheres of 1-3 mm spread over the brain) beside one new region alone, each applied on
    // a filter whose index is built, in the same run; then the same without the include.
    double oneRegion = 0.0;
    double manyRegions = 0.0;
    std::size_t manyShown = 0;
    double excludesOnlySeconds = 0.0;
    double preparedSeconds = 0.0;
    double guiSeconds = 0.0;
    std::size_t excludesOnlyShown = 0;
    {
      DissectionFilter loadedFilter(loaded.store, threads);
      Dissection first;
      first.regions.push_back(Region::sphere(Region::Kind::include, {30, 10, 5}, 5.0));
      loadedFilter.apply(first);  // builds the index
      Dissection one;
      one.regions.push_back(Region::sphere(Region::Kind::include, {0, 0, 0}, 5.0));
      auto start = Clock::now();
      loadedFilter.apply(one);
      oneRegion = since(start);
      Dissection many = one;
      bench::SplitMix64 random(kManyRegionsSeed);
      const double* axes = bench::kBrainHalfAxes;
      while (many.regions.size() < kManyRegions) {
        const Vec3d c{random.between(-axes[0], axes[0]), random.between(-axes[1], axes[1]),
                      random.between(-axes[2], axes[2])};
        const double r = random.between(1.0, 3.0);
        many.regions.push_back(Region::sphere(Region::Kind::exclude, c, r));
      }
      start = Clock::now();
      loadedFilter.apply(many);
      manyRegions = since(start);
      manyShown = loadedFilter.shownCount();
      // The window's way: the looking up on a worker (prepare), then the apply on the GUI thread.
      {
        DissectionFilter windowFilter(loaded.store, threads);
        windowFilter.apply(one);
        start = Clock::now();
        windowFilter.prepare(many, [](std::size_t, std::size_t) { return true; });
        preparedSeconds = since(start);
        start = Clock::now();
        windowFilter.apply(many);
        guiSeconds = since(start);
      }
      // The include removed: every curve may show now, so each exclude is tested on all of them.
      Dissection excludesOnly = many;
      excludesOnly.regions.erase(excludesOnly.regions.begin());
      start = Clock::now();
      loadedFilter.apply(excludesOnly);
      excludesOnlySeconds = since(start);
      excludesOnlyShown = loadedFilter.shownCount();
    }
    std::printf("dissection of %zu regions at once, %zu curves: %.3f s; one new region: %.3f s; ratio %.3gx; %zu curves shown; "
                "%zu regions one read of the index each would read %.0f entries\n",
                kManyRegions, n, manyRegions, oneRegion, manyRegions / oneRegion, manyShown, kManyRegions,
                entries * static_cast<double>(kManyRegions));
    summary("10,000 regions at once", n, manyRegions / oneRegion, "one region's", 10.0);
    std::printf("the same as the window does it, %zu curves: %.3f s looked up off the GUI thread, then %.2f ms on it "
                "(%.3g of the whole)\n",
                n, preparedSeconds, guiSeconds * 1e3, guiSeconds / (preparedSeconds + guiSeconds));
    std::printf("the same without its include sphere (9,999 exclude spheres, every curve near one tested until the first "
                "it touches), %zu curves: %.3f s, %.3gx one region's; %zu curves shown\n",
                n, excludesOnlySeconds, excludesOnlySeconds / oneRegion, excludesOnlyShown);
    summary("9,999 exclude regions without an include", n, excludesOnlySeconds / oneRegion, "one region's", 10.0);

    // A length window from scratch: a fresh filter measures every curve.
    Dissection byLength;
    byLength.length.min = 30.0;
    byLength.length.max = 70.0;
    double smoothSeconds = 0.0;
    double polylineSeconds = 0.0;
    std::size_t polylineShown = 0;
    for (const LengthMeasure measure : {LengthMeasure::smoothCurve, LengthMeasure::polyline}) {
      byLength.length.measure = measure;
      std::vector<double> times;
      // One round at a million curves: each measures every sample of 118 million points.
      for (int round = 0; round < (n >= 1000000 ? 1 : 3); ++round) {
        DissectionFilter fresh(loaded.store, threads);
        const auto start = Clock::now();
        fresh.apply(byLength);
        times.push_back(since(start));
        if (measure == LengthMeasure::polyline) polylineShown = fresh.shownCount();
      }
      (measure == LengthMeasure::smoothCurve ? smoothSeconds : polylineSeconds) = median(times);
    }
    double tckedit = -1.0;
    std::size_t tckeditCount = 0;
    if (haveTckedit) {
      const std::string out = bench::benchDataDirectory() + "/tckedit-out.tck";
      tckedit = runSeconds("tckedit -quiet -force -minlength 30 -maxlength 70 '" + path + "' '" + out + "'");
      tckeditCount = tckCount(out);
      std::remove(out.c_str());
    }
    const double load = median(loads);
    const double build = median(builds);
    const double move = median(moves);
    const double full = median(fulls);
    std::printf("| %zu | %.0f | %.3f s | %.3f s | %.2f | %.2f | %llu | %.3f | %.2f ms | %.2f ms | %.2f ms | %.3f | %.0f / %.0f | %.3f / %.3f s | %s | %s | %zu / %zu |\n",
                n, points, load, build, build / load, indexBytesPerPoint,
                static_cast<unsigned long long>(index.cellCount()),
                static_cast<double>(index.entryCount()) / points, move * 1e3, median(queries) * 1e3, full * 1e3,
                move / full, tested, entries, smoothSeconds,
                polylineSeconds, tckedit >= 0 ? (std::to_string(tckedit).substr(0, 6) + " s").c_str() : "-",
                tckedit > 0 ? (std::to_string(smoothSeconds / tckedit).substr(0, 6) + " / " +
                               std::to_string(polylineSeconds / tckedit).substr(0, 6))
                                  .c_str()
                            : "-",
                polylineShown,
                tckeditCount);
    std::fflush(stdout);
    std::printf("\ngroup dissection: | streamlines | shown | viewer's frame of every curve | viewer's redraw (apply +"
                " frame) | its share of the curves | redraw / frame | full picture of every curve | its vertices |"
                " apply groups | full picture of the shown | full redraw (apply + picture) | its vertices |"
                " full redraw / full picture | group bytes per input point |\n");
    groupRedraw(loaded.store, n, threads);
    summary("index build", n, build / load, "the file's load into the store", 0.25);
    summary("index bytes per input point", n, indexBytesPerPoint / 4.0, "4 bytes", 1.0);
    std::printf("summary: moving one include sphere, %zu curves: %.3gx the full filter of every curve\n", n, move / full);
    if (n >= 1000000) {
      summary("moving one include sphere", n, move / (0.05 * static_cast<double>(n) / 1e6), "50 ms per million", 1.0);
    }
    if (tckedit > 0) {
      // tckedit measures the polyline: that is the same selection; the smooth curve's is the drawn one.
      summary("full length re-filter (polyline, as tckedit)", n, polylineSeconds / tckedit, "tckedit's selection", 0.05);
      std::printf("summary: full length re-filter (smooth curve), %zu curves: %.3gx tckedit's selection\n", n,
                  smoothSeconds / tckedit);
    }
  }
  return 0;
}

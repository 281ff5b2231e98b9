// The values computed on the smooth curves at tractogram scale: the distance from every
// sample of one set of streamlines to the nearest sample of another half its size (the
// other set's segment index built on every core, then every sample searched), the arc length
// and the curvature; each beside the plain wire-snapshot picture of the same file and the bare
// evaluation of the same samples, in one run.
//
//   bench_values [streamlines ...]          (default 10000 100000)
//
// The streamlines are the benchmarks' synthetic tractogram (tractogram.h: 50-186 points, 118
// on average, 0.5 mm apart, in a brain-sized ellipsoid), written once as .tck files under
// WIREVIEWER_BENCH_DATA (default $TMPDIR/wireviewer-bench-data): the set of N streamlines
// and a reference of N/2 of another seed, as two tracking runs on one subject would be. With
// a display (run under xvfb-run), wire-snapshot draws the set plainly, coloured by arc length
// and coloured by the distance to the reference, each as a process of its own: the ratios to
// the plain picture are the whole programs' times. Without one, only the work in this process
// is measured.
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench_summary.h"
#include "curve_measures.h"
#include "computed_values.h"
#include "curve_store.h"
#include "mapped_file.h"
#include "memory_budget.h"
#include "sample_grid.h"
#include "segment_index.h"
#include "smooth_curve.h"
#include "tck_reader.h"
#include "tck_store.h"
#include "thread_runner.h"
#include "tractogram.h"
#include "wire_settings.h"

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The synthetic tractogram of `count` streamlines of `seed` as a .tck, written once.
std::string tractogramFile(std::size_t count, std::uint64_t seed) {
  const std::string dir = bench::benchDataDirectory();
  std::system(("mkdir -p '" + dir + "'").c_str());
  const std::string path = dir + (seed == bench::kTractogramSeed ? "/tractogram-" : "/reference-") +
                           std::to_string(count) + ".tck";
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0 && info.st_size > 0) return path;
  const std::string partial = path + ".partial";
  const bench::TractogramFile made = bench::writeTractogramTck(partial, count, seed);
  if (!made.error.empty() || std::rename(partial.c_str(), path.c_str()) != 0) {
    std::fprintf(stderr, "%s\n", made.error.empty() ? (path + ": cannot rename the new file").c_str() : made.error.c_str());
    std::exit(1);
  }
  return path;
}

// The file in the compact store, by the program's own large-set path (the file mapped).
std::shared_ptr<const CurveStore> loadStore(const std::string& path) {
  std::string error;
  const std::shared_ptr<MappedFile> file = MappedFile::open(path, error);
  if (file == nullptr) {
    std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
    std::exit(1);
  }
  const TckScan scan = scanTck(file->bytes(), 0);
  return tckStore(file, scan, scan.first.size()).store;
}

// Every sample of the store evaluated on every core and summed (so none is left out): the
// least any per-sample value can cost.
double evaluateAll(const CurveStore& store) {
  const std::size_t parts = (store.curveCount() + 255) / 256;
  std::vector<double> sums(parts, 0.0);
  runParts(parts, [&](std::size_t part) {
    const std::size_t end = std::min(store.curveCount(), (part + 1) * 256);
    double sum = 0.0;
    for (std::size_t c = part * 256; c < end; ++c) {
      const TripletPoints<float> points{store.floats() + 3 * store.firstTriplet(c)};
      const SmoothCurve<TripletPoints<float>> curve(points, store.pointCount(c));
      curve.samples(kSamplesPerSegment, [&](const Vec3d& v) { sum += v.x + v.y + v.z; });
    }
    sums[part] = sum;
  });
  double total = 0.0;
  for (const double s : sums) total += s;
  return total;
}

// wire-snapshot's whole run on `file` with `options`, in seconds; negative when it failed or
// there is no display (or no program) to run it with.
double snapshotSeconds(const std::string& file, const std::string& options) {
#ifdef WIRE_SNAPSHOT_PROGRAM
  if (std::getenv("DISPLAY") == nullptr) return -1.0;
  const std::string image = "/tmp/bench_values_" + std::to_string(::getpid()) + ".png";
  const std::string command = std::string("'") + WIRE_SNAPSHOT_PROGRAM + "' --size 800x600 " + options + " -o '" +
                              image + "' '" + file + "' >/dev/null 2>/tmp/bench_values_err.txt";
  const auto start = Clock::now();
  const int status = std::system(command.c_str());
  const double seconds = since(start);
  std::remove(image.c_str());
  if (status != 0) {
    std::fprintf(stderr, "wire-snapshot %s: exit %d (see /tmp/bench_values_err.txt)\n", options.c_str(), status);
    return -1.0;
  }
  return seconds;
#else
  (void)file;
  (void)options;
  return -1.0;
#endif
}

void printRatio(double value, double baseline) {
  if (value < 0.0 || baseline <= 0.0) {
    std::printf(" — |");
  } else {
    std::printf(" %.1f× |", value / baseline);
  }
}

void printSeconds(double value) {
  if (value < 0.0) {
    std::printf(" — |");
  } else {
    std::printf(" %.2f |", value);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::size_t> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(static_cast<std::size_t>(std::strtoull(argv[i], nullptr, 10)));
  if (sizes.empty()) sizes = {10000, 100000};
  bench::Summary summary;
  std::printf("Values of every sample of N streamlines (20 samples per segment) on %u cores: the distance to N/2 others, "
              "the arc length, the curvature; beside wire-snapshot's plain picture of the N (800x600) and evaluating "
              "the samples\n\n",
              usableCores());
  std::printf("| streamlines | samples | plain picture s | distance picture s | / plain | arc length picture s | / plain "
              "| evaluate s | index s | search s | distance / evaluate | search at the points s | index B/segment | arc length s "
              "| curvature s |\n");
  std::printf("|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
  for (const std::size_t n : sizes) {
    const std::string fromFile = tractogramFile(n, bench::kTractogramSeed);
    const std::string toFile = tractogramFile(std::max<std::size_t>(1, n / 2), 2);
    // The pictures first, each program on its own, the files warm in the page cache.
    snapshotSeconds(fromFile, "");
    const double plain = snapshotSeconds(fromFile, "");
    const double distancePicture = snapshotSeconds(fromFile, "--color-by 'distance:" + toFile + "'");
    const double arcPicture = snapshotSeconds(fromFile, "--color-by arc-length");

    const std::shared_ptr<const CurveStore> a = loadStore(fromFile);
    const std::shared_ptr<const CurveStore> b = loadStore(toFile);
    std::uint64_t samples = 0;
    for (std::size_t c = 0; c < a->curveCount(); ++c) samples += samplesOfCurve(a->pointCount(c), kSamplesPerSegment);
    auto start = Clock::now();
    volatile double sink = evaluateAll(*a);
    (void)sink;
    const double evaluate = since(start);
    start = Clock::now();
    const SegmentIndex index = SegmentIndex::build(*b, kSamplesPerSegment);
    const double build = since(start);
    // Every sample's distance, where their values fit in memory as the programs ask; and
    // those at the points, what the programs work out where they do not.
    double search = -1.0;
    SampleValues distances;
    if (measureValuesBytes(*a, kSamplesPerSegment) <= availableMemoryBytes() / 2) {
      start = Clock::now();
      distancesToSegments(*a, index, kSamplesPerSegment, distances);
      search = since(start);
    }
    SampleValues().values.swap(distances.values);
    start = Clock::now();
    distancesToSegments(*a, index, kSamplesPerSegment, distances, {}, true);
    const double searchAtPoints = since(start);
    const double bytesPerSegment = static_cast<double>(index.heapBytes()) / static_cast<double>(index.segmentCount());
    SampleValues().values.swap(distances.values);
    start = Clock::now();
    SampleValues arc = measureCurves(*a, CurveMeasure::arcLength, kSamplesPerSegment);
    const double arcSeconds = since(start);
    SampleValues().values.swap(arc.values);
    start = Clock::now();
    SampleValues curvature = measureCurves(*a, CurveMeasure::curvature, kSamplesPerSegment);
    const double curvatureSeconds = since(start);
    SampleValues().values.swap(curvature.values);
    const double distance = search < 0.0 ? -1.0 : build + search;
    std::printf("| %zu | %llu |", n, static_cast<unsigned long long>(samples));
    printSeconds(plain);
    printSeconds(distancePicture);
    printRatio(distancePicture, plain);
    printSeconds(arcPicture);
    printRatio(arcPicture, plain);
    std::printf(" %.2f | %.2f |", evaluate, build);
    printSeconds(search);
    printRatio(distance, evaluate);
    std::printf(" %.2f | %.1f | %.2f | %.2f |\n", searchAtPoints, bytesPerSegment, arcSeconds, curvatureSeconds);
    std::fflush(stdout);
    if (plain > 0.0 && distancePicture > 0.0) {
      summary.add("distance colouring (to N/2 streamlines) in wire-snapshot", n, distancePicture / plain,
                  "the plain picture");
    }
    if (plain > 0.0 && arcPicture > 0.0) summary.add("arc length colouring in wire-snapshot", n, arcPicture / plain, "the plain picture");
    if (distance > 0.0) summary.add("distance of every sample to another set", n, distance / evaluate, "evaluating the samples");
    summary.add("arc length of every sample", n, arcSeconds / evaluate, "evaluating the samples");
    summary.add("curvature of every sample", n, curvatureSeconds / evaluate, "evaluating the samples");
    if (n == 1000000 && plain > 0.0) {
      if (distancePicture > 0.0)
        std::printf("summary: distance colouring, 1000000 streamlines against 500000: %.1f× the plain picture (target <= 20×): %s\n",
                    distancePicture / plain, distancePicture <= 20.0 * plain ? "met" : "not met");
      if (arcPicture > 0.0)
        std::printf("summary: arc length colouring, 1000000 streamlines: %.1f× the plain picture (target <= 2×): %s\n",
                    arcPicture / plain, arcPicture <= 2.0 * plain ? "met" : "not met");
    }
    std::printf("summary: distance index, %zu reference streamlines: %.1f bytes a segment (target <= 32): %s\n", n / 2,
                bytesPerSegment, bytesPerSegment <= 32.0 ? "met" : "not met");
  }
  summary.print();
  return 0;
}

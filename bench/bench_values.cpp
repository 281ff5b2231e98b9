// The values computed on the smooth curves at tractogram scale, without a display: the
// distance from every sample of one set of streamlines to the nearest sample of another
// (the grid built on every core, then every sample searched), the arc length and the
// curvature, each beside the bare evaluation of the same samples on as many cores, in one run.
//
//   bench_values [streamlines ...]          (default 10000 100000)
//
// The streamlines are the benchmarks' synthetic tractogram (tractogram.h: 50-186 points, 118
// on average, 0.5 mm apart, in a brain-sized ellipsoid); two sets of different seeds are
// compared, as two tracking runs on one subject would be.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench_summary.h"
#include "bench_wires.h"
#include "tractogram.h"
#include "curve_measures.h"
#include "curve_store.h"
#include "sample_grid.h"
#include "smooth_curve.h"
#include "thread_runner.h"
#include "wire_settings.h"

namespace {

double seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The benchmarks' synthetic tractogram (tractogram.h) as a compact store of float triplets,
// as a .tck of it is read.
CurveStore tractogram(std::size_t streamlines, std::uint64_t seed) {
  auto xyz = std::make_shared<std::vector<float>>();
  std::vector<std::uint64_t> first;
  std::vector<std::uint32_t> count;
  xyz->reserve(streamlines * 118 * 3);
  for (std::size_t s = 0; s < streamlines; ++s) {
    first.push_back(xyz->size() / 3);
    count.push_back(static_cast<std::uint32_t>(bench::appendStreamline(s, seed, *xyz)));
  }
  const std::uint64_t triplets = xyz->size() / 3;
  const float* data = xyz->data();
  CurveStore store(CurveStore::Scalar::f32, data, triplets, std::move(first), std::move(count), std::move(xyz));
  store.setOwnsTriplets(true);
  return store;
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

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::size_t> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(static_cast<std::size_t>(std::strtoull(argv[i], nullptr, 10)));
  if (sizes.empty()) sizes = {10000, 100000};
  bench::Summary summary;
  std::printf("Values of every sample of N streamlines (20 samples per segment) on %u cores, beside evaluating the same samples\n\n",
              usableCores());
  std::printf("| streamlines | samples each | evaluate s | grid s | search s | distance s | distance / evaluate | grid B/sample | arc length s | curvature s |\n");
  std::printf("|---|---|---|---|---|---|---|---|---|---|\n");
  for (const std::size_t n : sizes) {
    const CurveStore a = tractogram(n, 1);
    const CurveStore b = tractogram(n, 2);
    std::uint64_t samples = 0;
    for (std::size_t c = 0; c < a.curveCount(); ++c) samples += samplesOfCurve(a.pointCount(c), kSamplesPerSegment);
    auto start = std::chrono::steady_clock::now();
    volatile double sink = evaluateAll(a);
    (void)sink;
    const double evaluate = seconds(start);
    start = std::chrono::steady_clock::now();
    const SampleGrid grid = SampleGrid::build(b, kSamplesPerSegment);
    const double build = seconds(start);
    start = std::chrono::steady_clock::now();
    SampleValues distances = distancesToSamples(a, grid, kSamplesPerSegment);
    const double search = seconds(start);
    const double bytesPerSample = static_cast<double>(grid.heapBytes()) / static_cast<double>(grid.sampleCount());
    SampleValues().values.swap(distances.values);
    start = std::chrono::steady_clock::now();
    SampleValues arc = measureCurves(a, CurveMeasure::arcLength, kSamplesPerSegment);
    const double arcSeconds = seconds(start);
    SampleValues().values.swap(arc.values);
    start = std::chrono::steady_clock::now();
    SampleValues curvature = measureCurves(a, CurveMeasure::curvature, kSamplesPerSegment);
    const double curvatureSeconds = seconds(start);
    const double distance = build + search;
    std::printf("| %zu | %llu | %.2f | %.2f | %.2f | %.2f | %.1f | %.1f | %.2f | %.2f |\n", n,
                static_cast<unsigned long long>(samples), evaluate, build, search, distance, distance / evaluate,
                bytesPerSample, arcSeconds, curvatureSeconds);
    std::fflush(stdout);
    summary.add("distance of every sample to another set", n, distance / evaluate, "evaluating the samples");
    summary.add("arc length of every sample", n, arcSeconds / evaluate, "evaluating the samples");
    summary.add("curvature of every sample", n, curvatureSeconds / evaluate, "evaluating the samples");
    if (n == 100000) {
      std::printf("summary: distance colouring, 100000 streamlines against 100000: %.2f s (target <= 10 s on 8+ cores): %s\n",
                  distance, distance <= 10.0 ? "met" : "not met");
    }
  }
  summary.print();
  return 0;
}

// Times WireModel construction (constraints, sampling, sweep) on the benchmark wires of
// bench_wires.h beside the limit that dominates it: writing the same number of bytes into
// freshly allocated memory.
//
// Every measurement runs in a process of its own, forked from a parent that holds only the
// generated input, so none inherits pages another one touched or freed; the order of the
// measurements alternates from round to round. The best round is reported (the code's own
// cost), beside the median wall time (what the machine's noise adds).
// Before each measurement a throw-away process touches a little more memory than it needs, in
// the same page size (see runRow): on a virtual machine this keeps the host's state of the
// guest's free memory from deciding the result.
//
//   bench_model_construction [rounds [points...]]     (default: 3 rounds; 1000 10000 100000 points)
//
// Rows per wire size:
//   fresh memory            malloc + memset of the model's bytes (the allocator's default pages)
//   fresh memory, THP       the same into an mmap region advised MADV_HUGEPAGE
//   model, straightforward  the record's own steps: list-returning sweep steps, no reservations
//   model, no huge pages    the WireModel constructor with the huge-page placement switched off
//   model, glibc hugetlb    as above, process started with GLIBC_TUNABLES=glibc.malloc.hugetlb=1
//   model, 4-wide loops     the WireModel constructor with the sweep's 8-wide (AVX) loops switched off
//   model                   the WireModel constructor as the program runs it
// The ratios are wall time over the "fresh memory" row and over the "fresh memory, THP" row.
// Columns: faults are minor page faults, THP % the share of the bytes in huge pages at the end.

#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "bench_summary.h"
#include "bench_process.h"
#include "bench_wires.h"
#include "curve_sampler.h"
#include "model_memory.h"
#include "model_size.h"
#include "tube_sweep.h"
#include "tube_sweep_detail.h"
#include "tube_by_steps.h"
#include "wire_model.h"
#include "wire_settings.h"

extern char** environ;

namespace {

using Result = bench::Measured;

// Samples of the whole wire once sampled.
std::size_t expectedSamples(const std::vector<Polyline>& wire) {
  std::size_t n = 0;
  for (const Polyline& p : wire) n += static_cast<std::size_t>(sampleCount(p.size(), kSamplesPerSegment));
  return n;
}

// Bytes of the lists a model of this wire holds: the input points, samples, float path, the
// contour, the two lists of rings and every ring and normal list.
std::size_t expectedBytes(const std::vector<Polyline>& wire) {
  return static_cast<std::size_t>(modelListBytes(wire, kSamplesPerSegment, true));
}

// The model's bytes in the lists expectedBytes() counts: all but the three outer lists of
// curves (and the constraints, of which these models have none).
std::size_t modelBytes(const WireModel& model) {
  return bench::modelBytes(model).payload - model.polylines.capacity() * sizeof(Polyline) -
         model.samples.capacity() * sizeof(std::vector<Vec3d>) - model.tubes.capacity() * sizeof(TubeMesh);
}

using bench::fromChild;
using bench::inChild;
using bench::timed;

// The same measurement in a fresh program started with extra environment (for glibc tunables,
// which are read only at start-up).
Result inProgram(const char* self, const char* mode, std::size_t points, const char* env) {
  return fromChild([self, mode, points, env](int fd) {
    dup2(fd, STDOUT_FILENO);
    const std::string count = std::to_string(points);
    std::vector<char*> envp;
    envp.push_back(const_cast<char*>(env));
    for (char** e = environ; *e != nullptr; ++e) {
      if (std::strncmp(*e, "GLIBC_TUNABLES=", 15) != 0) envp.push_back(*e);
    }
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(self), const_cast<char*>("--measure"), const_cast<char*>(mode),
                    const_cast<char*>(count.c_str()), nullptr};
    execve("/proc/self/exe", argv, envp.data());
    return 127;
  });
}

void touchAll(char* p, std::size_t bytes) {
  std::memset(p, 0x5a, bytes);
  volatile char sink = p[bytes / 2];
  (void)sink;
}

Result freshMemory(std::size_t bytes) {
  return timed([bytes] {
    char* p = static_cast<char*>(std::malloc(bytes));
    if (p == nullptr) std::abort();
    touchAll(p, bytes);
    return std::size_t{0};
  });
}

Result freshHugeMemory(std::size_t bytes) {
  return timed([bytes] {
    const std::size_t huge = std::size_t{2} << 20;
    const std::size_t length = (bytes + 2 * huge) & ~(huge - 1);
    void* map = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED) std::abort();
    char* p = reinterpret_cast<char*>((reinterpret_cast<std::uintptr_t>(map) + huge - 1) & ~(huge - 1));
    madvise(p, bytes, MADV_HUGEPAGE);
    touchAll(p, bytes);
    return std::size_t{0};
  });
}

// What a first implementation does: the record's list-returning steps, lists grown as they go.
WireModel straightforwardModel(std::vector<Polyline> wire) {
  WireModel model;
  model.polylines = std::move(wire);
  model.samplesPerSegment = kSamplesPerSegment;
  model.parameter = 2.0;
  for (const Polyline& p : model.polylines) model.samples.push_back(sampleCurve(p, kSamplesPerSegment));
  for (const std::vector<Vec3d>& s : model.samples) {
    if (s.size() < 2) {
      model.tubes.emplace_back();
      continue;
    }
    std::vector<Vec3f> path;
    for (const Vec3d& v : s) path.push_back({static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)});
    model.tubes.push_back(tubeBySteps(std::move(path), makeCircleContour(kTubeRadius, kTubeRingSteps)));
  }
  return model;
}

// Construction only: the model outlives the clock. It is never destroyed: the measuring
// process ends right after, and tearing 2 GB down would only slow the benchmark.
Result measureModel(const std::vector<Polyline>& wire, bool hugePages, bool straightforward) {
  setModelHugePages(hugePages);
  std::vector<Polyline> input = wire;  // the copy the constructor takes, made before the clock starts
  WireModel* model = nullptr;
  Result r = timed([&input, &model, straightforward] {
    model = straightforward ? new WireModel(straightforwardModel(std::move(input)))
                            : new WireModel(std::move(input), {}, kSamplesPerSegment, kWireParameter);
    return std::size_t{0};
  });
  r.bytes = static_cast<double>(modelBytes(*model));
  return r;
}

enum Row { kFresh, kFreshHuge, kStraightforward, kNoHuge, kTunable, kNarrow, kModel, kRows };
const char* const kRowNames[kRows] = {"fresh memory",         "fresh memory, THP",    "model, straightforward",
                                      "model, no huge pages", "model, glibc hugetlb", "model, 4-wide loops",
                                      "model"};

Result runRow(Row row, const std::vector<Polyline>& wire, std::size_t bytes, const char* self) {
  // On a virtual machine, free guest memory is handed back to the host after a while (free page
  // reporting), and touching it again costs the host's faults too: a cost of the machine's
  // history, not of the code, and large enough to swamp the comparison. So every measurement
  // is preceded by a throw-away process that touches a little more than it needs, in the page
  // size the measurement will use: each one then starts from memory in the same state.
  const bool huge = row == kFreshHuge || row == kTunable || row == kNarrow || row == kModel;
  inChild([bytes, huge] { return huge ? freshHugeMemory(bytes + bytes / 8) : freshMemory(bytes + bytes / 8); });
  switch (row) {
    case kFresh: return inChild([bytes] { return freshMemory(bytes); });
    case kFreshHuge: return inChild([bytes] { return freshHugeMemory(bytes); });
    case kStraightforward: return inChild([&wire] { return measureModel(wire, false, true); });
    case kNoHuge: return inChild([&wire] { return measureModel(wire, false, false); });
    case kTunable: return inProgram(self, "nohuge", [&wire] {
        std::size_t n = 0;
        for (const Polyline& p : wire) n += p.size();
        return n;
      }(), "GLIBC_TUNABLES=glibc.malloc.hugetlb=1");
    case kNarrow: return inChild([&wire] {
        tube_detail::allowWideKernels(false);
        return measureModel(wire, true, false);
      });
    case kModel: return inChild([&wire] { return measureModel(wire, true, false); });
    default: return {};
  }
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  // Child mode for a measurement in a freshly started program.
  if (argc == 4 && std::strcmp(argv[1], "--measure") == 0) {
    const std::vector<Polyline> wire = bench::makeWire(static_cast<std::size_t>(std::strtoull(argv[3], nullptr, 10)), 1);
    const Result r = measureModel(wire, std::strcmp(argv[2], "huge") == 0, false);
    return fwrite(&r, sizeof r, 1, stdout) == 1 ? 0 : 1;
  }
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const char* self = argv[0];

  const std::vector<std::size_t> sizes = bench::inputSizes(argc, argv, 2);

  std::printf("Model construction (constraints, sampling, sweep) beside writing the same bytes into fresh memory\n");
  std::printf("one process per measurement, %d rounds in alternating order (more for the small sizes);\n", rounds);
  std::printf("figures of the best round, then the median wall time and its ratio; sweep loops: %s\n\n",
              tube_detail::wideKernelsInUse() ? "8-wide (AVX)" : "4-wide");
  std::printf("%8s %9s %8s  %-24s %8s %7s %7s %9s %7s %6s %7s %7s %8s %7s\n", "points", "samples", "MB",
              "measurement", "wall s", "user s", "sys s", "ns/sample", "faults", "THP %", "ratio", "vs THP", "median s",
              "ratio");

  struct Scaling {
    std::size_t points;
    double nsPerSample;
    double bytesPerPoint;
  };
  std::vector<Scaling> scaling;
  bench::Summary summary;
  for (const std::size_t points : sizes) {
    const std::vector<Polyline> wire = bench::makeWire(points, 1);
    const std::size_t samples = expectedSamples(wire);
    const std::size_t bytes = expectedBytes(wire);
    // Small wires are quick: more rounds cost nothing and steady the figures.
    const int n = points < 100000 ? rounds * 3 : rounds;
    std::vector<std::vector<Result>> results(kRows);
    for (int r = 0; r < n; ++r) {
      for (int i = 0; i < kRows; ++i) {
        const Row row = static_cast<Row>(r % 2 == 0 ? i : kRows - 1 - i);
        results[row].push_back(runRow(row, wire, bytes, self));
      }
    }
    // The best round shows the code's own cost; the median shows what the machine's noise adds.
    const auto best = [&results](Row row) {
      Result b;
      for (const Result& x : results[row]) {
        if (x.ok && (!b.ok || x.wall < b.wall)) b = x;
      }
      return b;
    };
    const auto medianWall = [&results](Row row) {
      std::vector<double> v;
      for (const Result& x : results[row]) {
        if (x.ok) v.push_back(x.wall);
      }
      return median(v);
    };
    const double base = best(kFresh).wall;
    const double baseHuge = best(kFreshHuge).wall;
    const double baseMedian = medianWall(kFresh);
    for (int i = 0; i < kRows; ++i) {
      const Row row = static_cast<Row>(i);
      const Result b = best(row);
      if (!b.ok) {
        std::printf("%8zu %9zu %8.1f  %-24s %8s\n", points, samples, static_cast<double>(bytes) / 1e6, kRowNames[row],
                    "failed");
        continue;
      }
      // The straightforward lists keep their growth slack; every other model holds exactly `bytes`.
      if (row != kStraightforward && b.bytes > 0 && static_cast<std::size_t>(b.bytes) != bytes) {
        std::printf("warning: the model holds %.0f bytes, the baseline wrote %zu\n", b.bytes, bytes);
      }
      const double med = medianWall(row);
      std::printf("%8zu %9zu %8.1f  %-24s %8.3f %7.3f %7.3f %9.1f %7.0f %6.1f %7.2f %7.2f %8.3f %7.2f\n", points,
                  samples, static_cast<double>(bytes) / 1e6, kRowNames[row], b.wall, b.user, b.sys,
                  b.wall / static_cast<double>(samples) * 1e9, b.minorFaults,
                  100.0 * b.hugeBytes / static_cast<double>(bytes), b.wall / base, b.wall / baseHuge, med,
                  med / baseMedian);
    }
    const Result model = best(kModel);
    summary.add("model construction", points, model.wall / base, "fresh memory", bench::atMost(1.5));
    // Named apart from the line above: the 1.5x target is set against plain fresh memory.
    summary.add("construction beside huge-page memory", points, model.wall / baseHuge, "fresh memory with huge pages");
    summary.add("model construction (medians)", points, medianWall(kModel) / baseMedian, "fresh memory",
                bench::atMost(1.5));
    scaling.push_back({points, model.wall / static_cast<double>(samples) * 1e9,
                       static_cast<double>(bytes) / static_cast<double>(points)});
    std::printf("\n");
  }
  std::printf("Scaling: model construction");
  for (const Scaling& x : scaling) std::printf(", %zu points %.0f ns/sample", x.points, x.nsPerSample);
  std::printf("; model bytes per input point");
  for (const Scaling& x : scaling) std::printf(", %zu points %.0f", x.points, x.bytesPerPoint);
  std::printf("\n");
  summary.print();
  return 0;
}

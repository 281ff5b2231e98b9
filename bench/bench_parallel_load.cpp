// Loading with every core, measured four ways on the benchmark wires of bench_wires.h:
//
//   vtk           a 50k-point wire loaded by the project (loadWire: reading, samples and tubes)
//                 beside VTK's spline and tube filters on the same file (vtk_spline_tube.py,
//                 run by Debian's /usr/bin/python3 with python3-vtk9): on every core and on
//                 cores 0 and 1 only, both sides pinned alike
//   construction  buildWireModel on 1, 2, 4, 8 and every usable core
//   cold          the first load in a fresh process beside a second load in the same process
//   scaling       time and peak memory of a load with and without tubes as the wire grows
//
//   bench_parallel_load [section ...] [--points N] [--rounds R]   (default: all; 50000; 3)
//
// Every measurement runs in a process of its own, forked from a parent that holds only the
// input; the order of the rows alternates from round to round, and before each measurement a
// throw-away process touches a little more memory than it needs, in huge pages (see
// bench_model_construction.cpp: on a virtual machine this keeps the host's state of the
// guest's free memory from deciding the result). The best round is reported beside the median.
#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bench_process.h"
#include "bench_summary.h"
#include "bench_wires.h"
#include "model_memory.h"
#include "wire_build.h"
#include "wire_loading.h"
#include "wire_settings.h"

namespace {

using Result = bench::Measured;
using bench::inChild;
using bench::timed;

// Pins the calling process to cores 0 .. cores-1 (0: leaves it alone).
void pinTo(unsigned cores) {
  if (cores == 0) return;
  cpu_set_t set;
  CPU_ZERO(&set);
  for (unsigned c = 0; c < cores; ++c) CPU_SET(c, &set);
  sched_setaffinity(0, sizeof set, &set);
}

// A throw-away process touches `bytes` in huge pages, so the next measurement starts from
// memory the host has backed.
void warmMemory(double bytes) {
  inChild([bytes] {
    const std::size_t huge = std::size_t{2} << 20;
    const std::size_t length = (static_cast<std::size_t>(bytes) + 2 * huge) & ~(huge - 1);
    void* map = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED) return Result{};
    madvise(map, length, MADV_HUGEPAGE);
    std::memset(map, 0x5a, length);
    Result r;
    r.ok = true;
    return r;
  });
}

std::size_t loadCurves(const std::string& path, bool tubes) {
  LoadOptions options;
  options.echoCounts = false;
  options.buildTubes = tubes;
  options.path = PathChoice::model;  // what is measured is the model's build, whatever the size
  // The model outlives the clock and is never torn down: the process ends right after.
  auto* loaded = new LoadedWire(loadWire(path, options));
  return loaded->store->curveCount();
}

// The project's load of `path`, pinned to `cores` cores (0: all).
Result projectLoad(const std::string& path, unsigned cores, bool tubes = true) {
  return inChild([&path, cores, tubes] {
    pinTo(cores);
    return timed([&path, tubes] { return loadCurves(path, tubes); });
  });
}

// VTK's filters on `path` in the Python script, pinned to `cores` cores (0: all): its own
// clock from reading the file to the finished tube; peak memory from the kernel's accounting.
Result vtkLoad(const std::string& path, unsigned cores) {
  const bench::ChildRun run = bench::runChild([&path, cores](int fd) {
    dup2(fd, STDOUT_FILENO);
    pinTo(cores);
    const std::string script = std::string(WIREVIEWER_SOURCE_DIR) + "/bench/vtk_spline_tube.py";
    // The wire settings, so both sides sample and sweep alike.
    const std::string subdivisions = std::to_string(kSamplesPerSegment - 1);
    char radius[32];
    std::snprintf(radius, sizeof radius, "%g", static_cast<double>(kTubeRadius));
    const std::string sides = std::to_string(kTubeRingSteps);
    execl("/usr/bin/python3", "python3", script.c_str(), path.c_str(), subdivisions.c_str(), radius, sides.c_str(),
          static_cast<char*>(nullptr));
    return 127;
  });
  Result r;
  if (!run.succeeded || std::sscanf(run.output.c_str(), "seconds %lf", &r.wall) != 1) return r;
  r.user = bench::seconds(run.usage.ru_utime);
  r.sys = bench::seconds(run.usage.ru_stime);
  r.minorFaults = static_cast<double>(run.usage.ru_minflt);
  r.peakBytes = static_cast<double>(run.usage.ru_maxrss) * 1024.0;
  r.ok = true;
  return r;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The rows of one table, measured `rounds` times in alternating order.
struct Rows {
  std::vector<std::string> names;
  std::vector<std::vector<Result>> results;

  void measure(int rounds, const std::function<Result(std::size_t row)>& run) {
    results.assign(names.size(), {});
    for (int r = 0; r < rounds; ++r) {
      for (std::size_t i = 0; i < names.size(); ++i) {
        const std::size_t row = r % 2 == 0 ? i : names.size() - 1 - i;
        results[row].push_back(run(row));
      }
    }
  }
  Result best(std::size_t row) const {
    Result b;
    for (const Result& x : results[row]) {
      if (x.ok && (!b.ok || x.wall < b.wall)) b = x;
    }
    return b;
  }
  double medianWall(std::size_t row) const {
    std::vector<double> v;
    for (const Result& x : results[row]) {
      if (x.ok) v.push_back(x.wall);
    }
    return median(v);
  }
  void print(const char* title) const {
    std::printf("%s\n%-34s %8s %8s %8s %8s %9s %8s %6s\n", title, "measurement", "best s", "median s", "user s",
                "sys s", "faults", "peak MB", "THP %");
    for (std::size_t i = 0; i < names.size(); ++i) {
      const Result b = best(i);
      if (!b.ok) {
        std::printf("%-34s %8s\n", names[i].c_str(), "failed");
        continue;
      }
      std::printf("%-34s %8.3f %8.3f %8.3f %8.3f %9.0f %8.0f %6.1f\n", names[i].c_str(), b.wall, medianWall(i), b.user,
                  b.sys, b.minorFaults, b.peakBytes / 1e6, b.peakBytes > 0 ? 100.0 * b.hugeBytes / b.peakBytes : 0.0);
    }
    std::printf("\n");
  }
};

unsigned usableCores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return static_cast<unsigned>(CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

std::string writeWire(const std::string& dir, std::size_t points) {
  const std::string path = dir + "/wire_" + std::to_string(points) + ".cve";
  if (!bench::writeCurveFile(path, bench::makeWire(points, 1))) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::exit(1);
  }
  return path;
}

void vtkSection(const std::string& dir, std::size_t points, int rounds, bench::Summary& summary) {
  const std::string path = writeWire(dir, points);
  const unsigned cores = usableCores();
  const double bytes = static_cast<double>(points) * bench::kModelBytesPerPoint;
  Rows rows;
  rows.names = {"project, " + std::to_string(cores) + " cores", "project, 2 cores", "VTK, " + std::to_string(cores) + " cores",
                "VTK, 2 cores"};
  rows.measure(rounds, [&](std::size_t row) {
    warmMemory(row < 2 ? bytes * 1.15 : bytes * 4);
    switch (row) {
      case 0: return projectLoad(path, 0);
      case 1: return projectLoad(path, 2);
      case 2: return vtkLoad(path, 0);
      default: return vtkLoad(path, 2);
    }
  });
  rows.print(("Load of a " + std::to_string(points) + "-point wire beside VTK's spline + tube filters").c_str());
  const double project = rows.medianWall(0);
  const double project2 = rows.medianWall(1);
  if (project > 0 && project2 > 0) {
    summary.add("load on " + std::to_string(cores) + " cores", points, rows.medianWall(2) / project,
                "faster than VTK spline + tube filters", bench::atLeast(cores >= 8 ? 20 : 10));
    summary.add("load on 2 cores", points, rows.medianWall(3) / project2, "faster than VTK spline + tube filters",
                bench::atLeast(10));
  }
}

void constructionSection(std::size_t points, int rounds, bench::Summary& summary) {
  const std::vector<Polyline> wire = bench::makeWire(points, 1);
  const double bytes = static_cast<double>(points) * bench::kModelBytesPerPoint;
  std::vector<unsigned> counts;
  for (const unsigned c : {1u, 2u, 4u, 8u, usableCores()}) {
    if (c <= usableCores() && std::find(counts.begin(), counts.end(), c) == counts.end()) counts.push_back(c);
  }
  Rows rows;
  for (const unsigned c : counts) rows.names.push_back("construction, " + std::to_string(c) + (c == 1 ? " core" : " cores"));
  rows.measure(rounds, [&](std::size_t row) {
    warmMemory(bytes * 1.15);
    return inChild([&wire, &counts, row] {
      std::vector<Polyline> input = wire;  // the copy the build takes, made before the clock starts
      WireBuildOptions options;
      options.threads = counts[row];
      return timed([&input, &options] {
        auto* model = new WireModel(buildWireModel(std::move(input), {}, kSamplesPerSegment, kWireParameter, options));
        return model->polylines.size();
      });
    });
  });
  rows.print(("Construction of a " + std::to_string(points) + "-point wire (samples and tubes) by cores").c_str());
  const double one = rows.medianWall(0);
  bool falls = true;
  for (std::size_t i = 1; i < counts.size(); ++i) falls = falls && rows.medianWall(i) < rows.medianWall(i - 1);
  for (std::size_t i = 1; i < counts.size(); ++i) {
    if (rows.medianWall(i) > 0) {
      summary.add("construction on " + std::to_string(counts[i]) + " cores", points, one / rows.medianWall(i),
                  "faster than on 1 core");
    }
  }
  std::printf("construction time falls with every step in cores: %s\n\n", falls ? "yes" : "no");
}

void coldSection(const std::string& dir, std::size_t points, int rounds, bench::Summary& summary) {
  const std::string path = writeWire(dir, points);
  std::vector<double> ratios;
  for (int r = 0; r < rounds; ++r) {
    // Two results from one process: the first load, then the second after the first is gone.
    Result both[2];
    const bench::ChildRun run = bench::runChild([&path](int fd) {
      LoadOptions options;
      options.echoCounts = false;
      options.path = PathChoice::model;
      const Result loads[2] = {timed([&] { return loadWire(path, options).store->curveCount(); }),
                               timed([&] { return loadWire(path, options).store->curveCount(); })};
      return bench::sendMeasured(fd, loads, 2);
    });
    if (!bench::measuredFrom(run, both, 2)) continue;
    ratios.push_back(both[0].wall / both[1].wall);
    std::printf("round %d: first load %.3f s (sys %.3f s, %.0f faults), second load %.3f s (sys %.3f s, %.0f faults)\n",
                r + 1, both[0].wall, both[0].sys, both[0].minorFaults, both[1].wall, both[1].sys, both[1].minorFaults);
  }
  std::printf("\n");
  if (!ratios.empty()) {
    summary.add("first load in a fresh process", points, median(ratios), "the second load in that process",
                bench::atMost(3));
  }
}

void scalingSection(const std::string& dir, bench::Summary& summary) {
  struct Size {
    std::size_t points;
    bool tubes;
  };
  const Size sizes[] = {{25000, true}, {50000, true}, {100000, true}, {200000, true},
                        {200000, false}, {1000000, false}, {2000000, false}};
  std::printf("Scaling: one load (reading, samples%s) per fresh process\n%10s %6s %8s %9s %12s\n", " and tubes where named",
              "points", "tubes", "wall s", "peak MB", "bytes/point");
  double perPointTubes = 0;
  double perPointSamples = 0;
  for (const Size& s : sizes) {
    const std::string path = writeWire(dir, s.points);
    warmMemory(static_cast<double>(s.points) * (s.tubes ? bench::kModelBytesPerPoint * 1.15 : 2000.0));
    const Result r = projectLoad(path, 0, s.tubes);
    std::remove(path.c_str());
    if (!r.ok) {
      std::printf("%10zu %6s %8s\n", s.points, s.tubes ? "yes" : "no", "failed");
      continue;
    }
    const double perPoint = r.peakBytes / static_cast<double>(s.points);
    (s.tubes ? perPointTubes : perPointSamples) = perPoint;
    std::printf("%10zu %6s %8.3f %9.0f %12.0f\n", s.points, s.tubes ? "yes" : "no", r.wall, r.peakBytes / 1e6, perPoint);
  }
  const double budget = 24.0 * 1024 * 1024 * 1024;
  if (perPointTubes > 0) {
    std::printf("largest wire with tubes in 24 GiB, at the largest size's peak per point: about %.2f million points\n",
                budget / perPointTubes / 1e6);
  }
  if (perPointSamples > 0) {
    std::printf("largest wire without tubes in 24 GiB: about %.0f million points\n", budget / perPointSamples / 1e6);
  }
  (void)summary;
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t points = 50000;
  int rounds = 3;
  std::vector<std::string> sections;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--points" && i + 1 < argc) {
      points = std::strtoull(argv[++i], nullptr, 10);
    } else if (arg == "--rounds" && i + 1 < argc) {
      rounds = std::max(1, std::atoi(argv[++i]));
    } else {
      sections.push_back(arg);
    }
  }
  if (sections.empty()) sections = {"vtk", "construction", "cold", "scaling"};
  char pattern[] = "/tmp/bench_parallel_load_XXXXXX";
  const char* dir = mkdtemp(pattern);
  if (dir == nullptr) return 1;
  std::printf("%u usable cores\n\n", usableCores());

  bench::Summary summary;
  for (const std::string& s : sections) {
    if (s == "vtk") vtkSection(dir, points, rounds, summary);
    if (s == "construction") constructionSection(points, rounds, summary);
    if (s == "cold") coldSection(dir, points, rounds, summary);
    if (s == "scaling") scalingSection(dir, summary);
  }
  summary.print();
  const std::string cleanup = std::string("rm -rf '") + dir + "'";
  return std::system(cleanup.c_str()) == 0 ? 0 : 1;
}

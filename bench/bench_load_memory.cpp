// Peak memory of a whole "Load Wire" beside the model's own bytes, at 1k, 10k and 100k input
// points.
//
// Peak resident memory never goes down, so every size is loaded in a fresh process: the
// benchmark runs itself as a child (`bench_load_memory --child FILE FD`), which starts the
// application object, notes its resident set, then does what the window's loading slot does:
// readCurveFile into a fresh model, a new SubViewer, setWire(std::move(model)). It reads its
// peak (VmHWM) and current (VmRSS) resident set from /proc/self/status and counts the bytes of
// the viewer's model (see bench_wires.h: list capacities, and the allocator blocks serving
// them). The parent writes the curve files, runs the children and prints the table.
//
//   bench_load_memory [input points ...]      (default 1000 10000 100000)
//
// The viewer is not shown: its OpenGL context and framebuffer are the same few megabytes for
// every wire and belong to the window, not to the load.
#include <QApplication>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "bench_summary.h"
#include "bench_wires.h"
#include "memory_budget.h"
#include "sub_viewer.h"
#include "wire_loading.h"
#include "wire_model.h"

namespace {

constexpr double kMiB = 1024.0 * 1024.0;
constexpr double kBudget = 24.0 * 1024.0 * 1024.0 * 1024.0;  // 24 GiB

// A "VmXXX:   1234 kB" line of /proc/self/status, in bytes; 0 if missing.
std::size_t statusBytes(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::size_t keyLength = std::strlen(key);
  while (std::getline(status, line)) {
    if (line.compare(0, keyLength, key) == 0 && line.size() > keyLength && line[keyLength] == ':') {
      return std::strtoull(line.c_str() + keyLength + 1, nullptr, 10) * 1024;
    }
  }
  return 0;
}

double cpuSeconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; }

struct ChildResult {
  std::size_t rssBefore = 0, peakBefore = 0, peakAfter = 0, rssAfter = 0;
  std::size_t payload = 0, blocks = 0, allocations = 0, samples = 0, curves = 0;
  double wall = 0, user = 0, system = 0;
};

int runChild(int argc, char** argv) {
  const std::string path = argv[2];
  const int out = std::atoi(argv[3]);
  // The reader echoes its counts; the child's standard output goes nowhere.
  if (std::freopen("/dev/null", "w", stdout) == nullptr) return 2;
  if (std::getenv("DISPLAY") == nullptr) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);

  ChildResult r;
  r.rssBefore = statusBytes("VmRSS");
  r.peakBefore = statusBytes("VmHWM");
  rusage before{};
  getrusage(RUSAGE_SELF, &before);
  const auto start = std::chrono::steady_clock::now();

  // What callLoadWire does once the dialog has returned the name.
  auto* viewer = new SubViewer();
  {
    WireModel model;
    readCurveFile(path, model);
    viewer->setWire(std::move(model));
  }

  r.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  rusage after{};
  getrusage(RUSAGE_SELF, &after);
  r.user = cpuSeconds(after.ru_utime) - cpuSeconds(before.ru_utime);
  r.system = cpuSeconds(after.ru_stime) - cpuSeconds(before.ru_stime);
  r.peakAfter = statusBytes("VmHWM");
  r.rssAfter = statusBytes("VmRSS");
  const bench::ModelBytes bytes = bench::modelBytes(viewer->wire);
  r.payload = bytes.payload;
  r.blocks = bytes.blocks;
  r.allocations = bytes.allocations;
  r.samples = bench::sampleCount(viewer->wire);
  r.curves = viewer->wire.polylines.size();

  char line[512];
  const int n = std::snprintf(line, sizeof line, "%zu %zu %zu %zu %zu %zu %zu %zu %zu %.6f %.6f %.6f\n",
                              r.rssBefore, r.peakBefore, r.peakAfter, r.rssAfter, r.payload, r.blocks,
                              r.allocations, r.samples, r.curves, r.wall, r.user, r.system);
  const bool sent = n > 0 && write(out, line, static_cast<std::size_t>(n)) == n;
  delete viewer;
  return sent ? 0 : 3;
}

// Runs `self --child path fd` and parses its one result line.
bool loadInChild(const std::string& path, ChildResult& r) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    close(fds[0]);
    const std::string fd = std::to_string(fds[1]);
    execl("/proc/self/exe", "bench_load_memory", "--child", path.c_str(), fd.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  std::string text;
  char buffer[512];
  for (ssize_t got; (got = read(fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(got));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
  std::istringstream in(text);
  in >> r.rssBefore >> r.peakBefore >> r.peakAfter >> r.rssAfter >> r.payload >> r.blocks >> r.allocations >>
      r.samples >> r.curves >> r.wall >> r.user >> r.system;
  return static_cast<bool>(in);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--child") == 0) return runChild(argc, argv);

  const std::vector<std::size_t> sizes = bench::inputSizes(argc, argv);

  char dirTemplate[] = "/tmp/bench_load_memory.XXXXXX";
  const char* dir = mkdtemp(dirTemplate);
  if (dir == nullptr) {
    std::fprintf(stderr, "bench_load_memory: cannot create a temporary directory\n");
    return 1;
  }

  std::printf("Peak memory of one \"Load Wire\" (readCurveFile, WireModel, SubViewer::setWire), a fresh process per size\n\n");
  std::printf("| input points | curves | samples | load s (user, sys) | model payload MiB | model blocks MiB | RSS before MiB | peak RSS MiB | peak growth MiB | peak growth / model (target <= 1.2) | peak RSS / model | bytes per input point |\n");
  std::printf("|---:|---:|---:|---|---:|---:|---:|---:|---:|---:|---:|---:|\n");
  std::fflush(stdout);

  int failures = 0;
  double lastBytesPerPoint = 0, lastBase = 0, lastSamplesPerPoint = 0;
  std::vector<double> perPoint;
  bench::Summary summary;
  for (const std::size_t points : sizes) {
    // Skip a size whose model does not fit, and say so.
    const double need = bench::kModelBytesPerPoint * static_cast<double>(points) * 1.1 + 256.0 * kMiB;
    if (!bench::fitsOrSkip(points, "the wire needs", need, static_cast<double>(availableMemoryBytes()), 12)) continue;
    const std::string path = std::string(dir) + "/wire_" + std::to_string(points) + ".cve";
    if (!bench::writeCurveFile(path, bench::makeWire(points, 1))) {
      std::fprintf(stderr, "bench_load_memory: cannot write %s\n", path.c_str());
      ++failures;
      continue;
    }
    ChildResult r;
    const bool ok = loadInChild(path, r);
    std::remove(path.c_str());
    if (!ok) {
      std::fprintf(stderr, "bench_load_memory: the load of %zu points failed\n", points);
      ++failures;
      continue;
    }
    const double growth = static_cast<double>(r.peakAfter - r.rssBefore);
    const double model = static_cast<double>(r.blocks);
    const double bytesPerPoint = growth / static_cast<double>(points);
    perPoint.push_back(bytesPerPoint);
    lastBytesPerPoint = bytesPerPoint;
    lastBase = static_cast<double>(r.rssBefore);
    lastSamplesPerPoint = static_cast<double>(r.samples) / static_cast<double>(points);
    std::printf("| %zu | %zu | %zu | %.2f (%.2f, %.2f) | %.1f | %.1f | %.1f | %.1f | %.1f | %.3f | %.3f | %.0f |\n", points,
                r.curves, r.samples, r.wall, r.user, r.system, static_cast<double>(r.payload) / kMiB, model / kMiB,
                static_cast<double>(r.rssBefore) / kMiB, static_cast<double>(r.peakAfter) / kMiB, growth / kMiB,
                growth / model, static_cast<double>(r.peakAfter) / model, bytesPerPoint);
    std::fflush(stdout);
    summary.add("peak growth of a load", points, growth / model, "the model", bench::atMost(1.2));
    summary.add("peak RSS of a load", points, static_cast<double>(r.peakAfter) / model, "the model");
  }
  rmdir(dir);

  std::printf("\nModel bytes count every list of the model (polylines, samples, and per tube its path, contour,\n"
              "rings, normals and the two lists holding them): payload is capacity() x element size, blocks add\n"
              "the allocator's chunk header and rounding (malloc_usable_size + 8). Ratios are against the blocks.\n"
              "Peak growth is the peak resident set of the load above the resident set just before it\n"
              "(the application object, libraries and Qt's own start-up). A second full copy of the model\n"
              "alive at any moment of the load would put peak growth / model at 2 or more.\n");
  if (perPoint.size() >= 2) {
    std::printf("Scaling: peak growth per input point %.0f B at the smallest size, %.0f B at the largest (%.2fx).\n",
                perPoint.front(), perPoint.back(), perPoint.back() / perPoint.front());
  }
  if (lastBytesPerPoint > 0) {
    std::printf("Largest wire whose load fits in 24 GiB (at %.0f B per input point, plus %.0f MiB of process): "
                "about %.0f thousand input points (%.1f million samples).\n",
                lastBytesPerPoint, lastBase / kMiB, (kBudget - lastBase) / lastBytesPerPoint / 1e3,
                (kBudget - lastBase) / lastBytesPerPoint * lastSamplesPerPoint / 1e6);
  }
  summary.print();
  return failures == 0 ? 0 : 1;
}

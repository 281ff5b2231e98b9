// Whole tractograms: loading, drawing and memory at 10k, 100k and 1M streamlines (10M where the
// machine has the memory), each beside nibabel and MRtrix3's mrview on the same file and display
// in the same run. Needs an X server (run under xvfb-run -a -s "-screen 0 1600x1200x24").
//
//   bench_scale [--data DIR] [--keep] [--no-mrview] [streamlines ...]      (default 10000 100000)
//
// --no-mrview leaves mrview out (a size run on its own whose mrview would pass the run's limit:
// with a smaller size before it, that is told from its first frame there).
//
// Files: synthetic whole-brain tractograms (bench/tractogram.h) written as .tck into DIR (a
// temporary folder by default), reused when one of the same size is there, removed at the end
// unless --keep. Every program runs as a fresh process, one at a time, after a throwaway process
// has touched about as much memory as it will need (this VM hands freed memory back to its host,
// which makes whoever touches it first slow):
// - nibabel: nib.streamlines.load of the file in Debian's Python (bench/nibabel_load_seconds.py,
//   best of 3, 2 at 1M and more, without Python's start); memory is the process's peak above its
//   peak with nibabel imported and nothing loaded.
// - mrview (bench_peers compares the two on screen, redraws too): `mrview FRAME -imagevisible 0
//   -mode 3 -size 800,600 -noannotations -tractography.load FILE -tractography.geometry lines
//   -capture.folder D -capture.grab ... -exit`, with FRAME a hidden 2 x 2 x 2 image of the brain's box (the capture tool needs an
//   image). The first frame is when the screen first shows the tracks (screen_watch.h: the X
//   screen read every 100 ms, its coloured pixels counted against mrview's own window without
//   tracks). Every -capture.grab renders the scene once into a framebuffer and writes a PNG; the
//   redraw here is the time between two captures' files, slower than mrview redraws on screen
//   (mrview draws on screen as well before it runs the first capture, so that one's file time is
//   not its first frame). Memory is its peak (ru_maxrss) above mrview's with the frame image
//   alone.
// - wire-snapshot --fit --size 800x600: the whole process, until it has written the image.
// - the same streamlines as nibabel and DIPY write a .tck (data right after the header, at an
//   offset that is no multiple of 4): wire-snapshot and the window's first picture and memory
//   again, beside the aligned file's.
// - the window (scale_window): first picture (on the X screen, as for mrview, its dark pixels
//   counted against the window's with a file of 10 streamlines; where the screen reading sees
//   none, the end of the first paint with curves), full detail (every viewer's picture holds
//   every curve at full detail, as the viewer tells), frame times of a drag and the frames'
//   own records (WIREVIEWER_FRAME_LOG: time, vertices, share), the time from the release to
//   full detail again, the full picture's vertices, memory; one viewer on every core, one
//   viewer pinned to 2 cores (WIREVIEWER_THREADS=2, as taskset -c 0,1), and the file four times
//   in a coupled 2 x 2 grid. The base of its memory is the 10-streamline file in the compact
//   store (WIREVIEWER_LOAD_PATH=store), so that it holds the rasteriser's fixed buffers too.
// - the window once more (scale_window --effects): the same drag, then again with View's Smooth
//   Lines, Halos, Transparency and Ambient Occlusion on: the time from the release to the
//   figure shown against the plain picture's, and the moving frames, in one process.
// Ratios and targets come last as summary lines.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench_process.h"
#include "bench_summary.h"
#include "memory_budget.h"
#include "screen_watch.h"
#include "tractogram.h"

namespace {

constexpr double kMiB = 1024.0 * 1024.0;
constexpr double kGiB = 1024.0 * kMiB;
// The base of our resident memory is measured on a file this small.
constexpr std::size_t kBaseStreamlines = 10;
constexpr int kPinnedCores = 2;
// The longest one mrview run may take, in seconds.
constexpr double kMrviewLimit = 1800;

std::string programDir;  // where this benchmark's own programs are (bench/)
std::string buildDir;    // the build tree (wire-snapshot is in snapshot/)

using Report = std::map<std::string, double>;

double reportNumber(const Report& r, const std::string& key) {
  const auto it = r.find(key);
  return it == r.end() ? -1 : it->second;
}

std::uint64_t fileBytes(const std::string& path) {
  struct stat s {};
  return ::stat(path.c_str(), &s) == 0 ? static_cast<std::uint64_t>(s.st_size) : 0;
}

// Touches `bytes` of fresh memory in a throwaway process.
void warmMemory(double bytes) {
  const double available = static_cast<double>(availableMemoryBytes());
  if (available > 0) bytes = std::min(bytes, available * 0.6);
  if (bytes < 64 * kMiB) return;
  bench::runChild([bytes](int) {
    const std::size_t n = static_cast<std::size_t>(bytes);
    char* p = static_cast<char*>(std::malloc(n));
    if (p == nullptr) return 1;
    for (std::size_t i = 0; i < n; i += 4096) p[i] = 1;
    return 0;
  });
}

// Whether `needBytes` fit now; if not, says what was skipped.
bool fits(const char* what, std::size_t streamlines, double needBytes) {
  const double available = static_cast<double>(availableMemoryBytes());
  if (available <= 0 || needBytes <= available) return true;
  std::printf("- %zu streamlines, %s: skipped, it needs about %.1f GiB and %.1f GiB are available\n", streamlines, what,
              needBytes / kGiB, available / kGiB);
  return false;
}

struct Nibabel {
  double seconds = -1, peak = 0;
};

double nibabelBase = 0;

Nibabel runNibabel(const std::string& path, int runs) {
  Nibabel n;
  const bench::ProgramRun run = bench::runProgram(
      {"/usr/bin/python3", std::string(WIREVIEWER_SOURCE_DIR) + "/bench/nibabel_load_seconds.py", path, std::to_string(runs)});
  double seconds = -1;
  if (run.exitCode != 0 || std::sscanf(run.output.c_str(), "%lf", &seconds) != 1) return n;
  n.seconds = seconds;
  n.peak = run.peakBytes;
  return n;
}

struct Mrview {
  double first = -1, redraw = -1, peak = 0;
  double firstCapture = -1;  // the first capture's file, from the start
  double wall = -1;          // the whole run
  long screenPeak = 0;       // the most coloured pixels on screen
  bool ran = false;
};

double mrviewBase = 0;
// Coloured pixels of mrview's own window without tracks, dark ones of the window with the base
// file; a picture of a set has far more.
long mrviewChrome = 0;
long windowChrome = 0;
constexpr long kPictureMargin = 2000;
std::string frameImage;

// The hidden image mrview needs for its capture tool: 2 x 2 x 2 voxels of 70 mm over the brain.
bool writeFrameImage(const std::string& path) {
  std::string header =
      "mrtrix image\ndim: 2,2,2\nvox: 70,86,60\nlayout: +0,+1,+2\ndatatype: UInt8\n"
      "transform: 1,0,0,-35\ntransform: 0,1,0,-43\ntransform: 0,0,1,-30\nfile: . 256\nEND\n";
  header.resize(256, '\n');
  std::ofstream out(path, std::ios::binary);
  out << header << std::string(8, '\0');
  return static_cast<bool>(out);
}

double modifiedSeconds(const std::string& path) {
  struct stat s {};
  if (::stat(path.c_str(), &s) != 0) return -1;
  return static_cast<double>(s.st_mtim.tv_sec) + static_cast<double>(s.st_mtim.tv_nsec) * 1e-9;
}

Mrview runMrview(const std::string& tracks, int grabs, const std::string& scratch) {
  Mrview m;
  const std::string folder = scratch + "/capture";
  std::system(("rm -rf '" + folder + "' && mkdir -p '" + folder + "'").c_str());
  std::vector<std::string> argv = {"mrview", frameImage, "-imagevisible", "0", "-mode", "3", "-size", "800,600",
                                   "-noannotations"};
  if (!tracks.empty()) {
    argv.insert(argv.end(), {"-tractography.load", tracks, "-tractography.geometry", "lines", "-capture.folder", folder,
                             "-capture.prefix", "frame"});
    for (int g = 0; g < grabs; ++g) argv.push_back("-capture.grab");
  }
  argv.push_back("-exit");
  bench::ProgramOptions options;
  options.timeLimit = kMrviewLimit;
  options.quiet = true;
  const double startedAt =
      std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  bench::ProgramRun run;
  {
    const bench::ScreenWatch watch(bench::PictureKind::coloured, mrviewChrome + kPictureMargin,
                                   std::chrono::steady_clock::now());
    run = bench::runProgram(argv, options);
    m.first = tracks.empty() ? -1 : watch.seen();
    m.screenPeak = watch.peak();
  }
  m.ran = run.exitCode == 0 || run.exitCode == 1;
  m.wall = run.wall;
  m.peak = run.peakBytes;
  std::vector<double> times;
  for (int g = 0; g < grabs; ++g) {
    char name[64];
    std::snprintf(name, sizeof name, "/frame%04d.png", g);
    const double t = modifiedSeconds(folder + name);
    if (t > 0) times.push_back(t - startedAt);
  }
  std::vector<double> redraws;
  for (std::size_t i = 1; i < times.size(); ++i) redraws.push_back(times[i] - times[i - 1]);
  if (!times.empty()) m.firstCapture = times.front();
  if (!redraws.empty()) {
    std::sort(redraws.begin(), redraws.end());
    m.redraw = redraws[redraws.size() / 2];
  }
  std::system(("rm -rf '" + folder + "'").c_str());
  return m;
}

struct Snapshot {
  double seconds = -1, peak = 0;
  int exitCode = -1;
  std::string lines;  // what it printed beside "wrote"
};

double snapshotBase = 0;

Snapshot runSnapshot(const std::string& path, const std::string& scratch) {
  Snapshot s;
  const std::string image = scratch + "/snapshot.png";
  std::remove(image.c_str());
  bench::ProgramOptions options;
  options.timeLimit = 1800;
  const bench::ProgramRun run =
      bench::runProgram({buildDir + "/snapshot/wire-snapshot", "--fit", "--size", "800x600", "-o", image, path}, options);
  s.exitCode = run.exitCode;
  s.peak = run.peakBytes;
  if (run.exitCode == 0 && fileBytes(image) > 0) s.seconds = run.wall;
  std::istringstream lines(run.output);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("wrote ", 0) != 0 && s.lines.size() < 400) s.lines += (s.lines.empty() ? "" : "; ") + line;
  }
  std::remove(image.c_str());
  return s;
}

// The first line of the window's standard output that is not a bare count: its summary, if any.
std::string summaryLine(const std::string& output) {
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.find_first_not_of("0123456789 ") != std::string::npos) return line;
  }
  return {};
}

Report runWindow(const std::string& path, bool grid, int cores, const std::string& scratch, std::string* said = nullptr,
                 const char* loadPath = nullptr, bool effects = false) {
  const std::string report = scratch + "/window.txt";
  std::remove(report.c_str());
  bench::ProgramOptions options;
  options.timeLimit = 3600;
  if (loadPath != nullptr) options.environment.push_back({"WIREVIEWER_LOAD_PATH", loadPath});
  if (cores > 0) {
    options.cores = cores;
    options.environment.push_back({"WIREVIEWER_THREADS", std::to_string(cores)});
  }
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::string> argv = {
      programDir + "/scale_window", "--report", report, "--frame-log", scratch + "/frames.txt", "--start",
      std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(start.time_since_epoch()).count())};
  if (grid) argv.push_back("--grid");
  if (effects) argv.push_back("--effects");
  argv.push_back(path);
  bench::ProgramRun run;
  Report r;
  {
    const bench::ScreenWatch watch(bench::PictureKind::dark, windowChrome + kPictureMargin, start);
    run = bench::runProgram(argv, options);
    r["on_screen"] = watch.seen();
    r["screen_peak"] = static_cast<double>(watch.peak());
  }
  std::ifstream in(report);
  std::string key;
  double value = 0;
  while (in >> key >> value) r[key] = value;
  if (said != nullptr) *said = summaryLine(run.output);
  if (run.exitCode != 0) r["failed"] = 1;
  std::remove(report.c_str());
  return r;
}

// The window's first picture: when the screen showed it, or where the screen reading saw none
// (it misses the window's pictures on some X servers), the end of the first paint with curves.
double firstPicture(const Report& window) {
  const double seen = reportNumber(window, "on_screen");
  return seen >= 0 ? seen : reportNumber(window, "first_picture");
}

std::string fmt(double v, const char* format) {
  if (v < 0) return "–";
  char b[64];
  std::snprintf(b, sizeof b, format, v);
  return b;
}

struct SizeRow {
  std::size_t streamlines = 0;
  std::uint64_t points = 0, bytes = 0;
  Nibabel nib;
  Mrview mrview;
  Snapshot snapshot;
  Report window, pinned, grid;
  Report effects;  // one viewer again, then with the four figure effects on
  std::string said;
  // The same streamlines as nibabel and DIPY write a .tck (data at an odd offset): what the
  // window and wire-snapshot take for it.
  Snapshot nibabelSnapshot;
  Report nibabelWindow;
};

}  // namespace

int main(int argc, char** argv) {
  std::string dataDir;
  bool keep = false, noMrview = false;
  std::vector<std::size_t> sizes;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--data" && i + 1 < argc) {
      dataDir = argv[++i];
    } else if (a == "--no-mrview") {
      noMrview = true;
    } else if (a == "--keep") {
      keep = true;
    } else {
      sizes.push_back(std::strtoull(argv[i], nullptr, 10));
    }
  }
  if (sizes.empty()) sizes = {10000, 100000};
  {
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return 1;
    self[n] = '\0';
    programDir = std::string(self).substr(0, std::string(self).rfind('/'));
    buildDir = programDir.substr(0, programDir.rfind('/'));
  }
  bool madeDir = false;
  if (dataDir.empty()) {
    char dirTemplate[] = "/tmp/bench_scale_XXXXXX";
    if (!::mkdtemp(dirTemplate)) return 1;
    dataDir = dirTemplate;
    madeDir = true;
  }
  const std::string scratch = dataDir + "/scratch";
  std::system(("mkdir -p '" + scratch + "'").c_str());
  frameImage = scratch + "/frame.mif";
  writeFrameImage(frameImage);
  const bool haveMrview = !noMrview && std::system("command -v mrview >/dev/null 2>&1") == 0;

  std::printf("Whole tractograms: synthetic whole-brain .tck files (0.5 mm steps, 50-186 points per streamline),\n"
              "each program a fresh process, one at a time, on %ld cores (%s)\n\n",
              sysconf(_SC_NPROCESSORS_ONLN), dataDir.c_str());
  std::fflush(stdout);

  // The fixed bases: each program with (next to) nothing loaded.
  const std::string basePath = dataDir + "/tractogram-base.tck";
  bench::writeTractogramTck(basePath, kBaseStreamlines);
  // The base holds what a large set's viewer holds whatever the set (the rasteriser's buffers).
  const Report baseWindow = runWindow(basePath, false, 0, scratch, nullptr, "store");
  const double ourBase = reportNumber(baseWindow, "hwm");
  windowChrome = static_cast<long>(reportNumber(baseWindow, "screen_peak"));
  snapshotBase = runSnapshot(basePath, scratch).peak;
  nibabelBase = runNibabel(basePath, 0).peak;
  if (haveMrview) {
    const Mrview base = runMrview("", 0, scratch);
    mrviewBase = base.peak;
    mrviewChrome = base.screenPeak;
  }
  std::printf("Bases (peak resident with %zu streamlines, or nothing, loaded): window %.0f MiB, wire-snapshot %.0f MiB, "
              "nibabel %.0f MiB, mrview %.0f MiB\n\n",
              kBaseStreamlines, ourBase / kMiB, snapshotBase / kMiB, nibabelBase / kMiB, mrviewBase / kMiB);
  if (noMrview) {
    std::printf("mrview left out (--no-mrview): its columns stay empty\n\n");
  } else if (!haveMrview) {
    std::printf("mrview is not installed (bash scripts/setup.sh --bench): its columns stay empty\n\n");
  }
  std::fflush(stdout);

  std::vector<SizeRow> rows;
  for (const std::size_t n : sizes) {
    SizeRow row;
    row.streamlines = n;
    const std::string path = dataDir + "/tractogram-" + std::to_string(n) + ".tck";
    // The file itself: about 12 bytes per point on disk (and in the page cache while read).
    const double expectBytes = static_cast<double>(n) * 118 * 12;
    if (!fits("the file", n, expectBytes * 0.5 + 2 * kGiB)) continue;
    const bench::TractogramFile made = bench::writeTractogramTck(path + ".part", n);
    if (!made.error.empty() || std::rename((path + ".part").c_str(), path.c_str()) != 0) {
      std::printf("- %zu streamlines: cannot write the file (%s)\n", n, made.error.c_str());
      continue;
    }
    row.points = made.points;
    row.bytes = made.bytes;
    const double points = static_cast<double>(row.points);
    std::printf("== %zu streamlines, %llu points, %.0f MB\n", n, static_cast<unsigned long long>(row.points),
                static_cast<double>(row.bytes) / 1e6);
    std::fflush(stdout);

    if (fits("nibabel", n, 26 * points + 0.5 * kGiB)) {
      warmMemory(26 * points);
      row.nib = runNibabel(path, n >= 1000000 ? 2 : 3);
    }
    // mrview's time grows with the points: where the last size's whole run, scaled up, would
    // pass the limit of its process, it is not started.
    bool mrviewInTime = true;
    if (!rows.empty() && rows.back().mrview.first > 0) {
      const double expected = rows.back().mrview.wall * points / static_cast<double>(rows.back().points);
      if (expected > kMrviewLimit) {
        std::printf("- %zu streamlines, mrview: skipped, its run would take about %.0f s (%.0f s at %zu streamlines) "
                    "and it is stopped at %.0f s\n", n, expected, rows.back().mrview.wall, rows.back().streamlines,
                    kMrviewLimit);
        mrviewInTime = false;
      }
    }
    if (haveMrview && mrviewInTime && fits("mrview", n, 12 * points + 0.5 * kGiB)) {
      warmMemory(12 * points);
      row.mrview = runMrview(path, n >= 1000000 ? 2 : 3, scratch);
    }
    // Ours: the file's pages (a large .tck is mapped, its pages the store's points) and the
    // curves' index (12 bytes a curve, about 0.1 a point) and the drawing's buffers beside them.
    const double ours = static_cast<double>(row.bytes) + 1 * points + 0.5 * kGiB;
    if (fits("wire-snapshot", n, ours)) {
      warmMemory(16 * points);
      row.snapshot = runSnapshot(path, scratch);
    }
    const bool ranWindow = fits("window", n, ours);
    if (ranWindow) {
      warmMemory(16 * points);
      row.window = runWindow(path, false, 0, scratch, &row.said);
    }
    // The other runs need what this one took: the grid, four times its growth above the base.
    // Where one viewer's picture took many seconds, they would take many minutes and tell
    // nothing new.
    const double took = reportNumber(row.window, "hwm") > 0 ? reportNumber(row.window, "hwm") - ourBase : 16 * points;
    const bool failed = reportNumber(row.window, "failed") == 1 || reportNumber(row.window, "hwm") <= 0;
    // Refinement on 2 cores or for four viewers takes several times one viewer's, three times
    // over (the load, the framing, the drag): past this, those runs would take most of an hour.
    constexpr double kLongRefinement = 60;
    const bool longRefinement = reportNumber(row.window, "stop_to_detail") > kLongRefinement;
    bool slow = failed || reportNumber(row.window, "slow") == 1 || longRefinement;
    if (!ranWindow) {
      // Skipped above, and said so.
    } else if (failed) {
      std::printf("- %zu streamlines, window on 2 cores and 2 x 2 grid: not run, the window did not finish (killed for want "
                  "of memory?)\n", n);
    } else if (longRefinement) {
      std::printf("- %zu streamlines, window on 2 cores and 2 x 2 grid: not run, one viewer's full detail on every core "
                  "takes %.0f s after the camera stops\n", n, reportNumber(row.window, "stop_to_detail"));
    } else if (slow) {
      std::printf("- %zu streamlines, window on 2 cores and 2 x 2 grid: not run, one viewer's picture takes %.0f s\n", n,
                  reportNumber(row.window, "framed_picture"));
    }
    if (!slow && fits("window on 2 cores", n, took + 0.5 * kGiB)) {
      warmMemory(took);
      row.pinned = runWindow(path, false, kPinnedCores, scratch);
    }
    // The grid maps one file four times: its pages once, the rest four times.
    const double gridTakes = static_cast<double>(row.bytes) + 4 * std::max(0.0, took - static_cast<double>(row.bytes));
    if (!slow && fits("2 x 2 grid", n, gridTakes + 0.5 * kGiB)) {
      warmMemory(gridTakes);
      row.grid = runWindow(path, true, 0, scratch);
    }
    if (!slow && fits("window with figure effects", n, took + 0.5 * kGiB)) {
      warmMemory(took);
      row.effects = runWindow(path, false, 0, scratch, nullptr, nullptr, true);
    }
    std::printf("  nibabel %s s; mrview first %s s (first capture written at %s s), redraw %s s; wire-snapshot %s s (exit %d); window first %s s "
                "on screen (first paint with curves %s s), detail %s s, moving %s ms, grid moving %s ms\n",
                fmt(row.nib.seconds, "%.2f").c_str(), fmt(row.mrview.first, "%.2f").c_str(),
                fmt(row.mrview.firstCapture, "%.2f").c_str(), fmt(row.mrview.redraw, "%.2f").c_str(), fmt(row.snapshot.seconds, "%.2f").c_str(), row.snapshot.exitCode,
                fmt(reportNumber(row.window, "on_screen"), "%.2f").c_str(), fmt(reportNumber(row.window, "first_picture"), "%.2f").c_str(),
                fmt(reportNumber(row.window, "settled"), "%.2f").c_str(),
                fmt(reportNumber(row.window, "move_median") * 1e3, "%.0f").c_str(),
                fmt(reportNumber(row.grid, "move_median") * 1e3, "%.0f").c_str());
    std::printf("  window frames: first picture %s of the curves, %s vertices; moving %s ms own time, %s of the curves, %s "
                "vertices; full picture %s vertices (%s curves) in %s slices, settled %s ms after the camera stopped (its own "
                "count); 2 cores: moving %s ms, full detail %s s after the stop; grid: moving frame %s ms own time, full detail "
                "%s s after the stop\n",
                fmt(reportNumber(row.window, "first_share"), "%.3f").c_str(), fmt(reportNumber(row.window, "first_vertices"), "%.0f").c_str(),
                fmt(reportNumber(row.window, "moving_frame_median") * 1e3, "%.0f").c_str(),
                fmt(reportNumber(row.window, "moving_share"), "%.3f").c_str(), fmt(reportNumber(row.window, "moving_vertices"), "%.0f").c_str(),
                fmt(reportNumber(row.window, "full_vertices"), "%.0f").c_str(), fmt(reportNumber(row.window, "full_curves"), "%.0f").c_str(),
                fmt(reportNumber(row.window, "slices"), "%.0f").c_str(), fmt(reportNumber(row.window, "settled_log_ms"), "%.0f").c_str(),
                fmt(reportNumber(row.pinned, "move_median") * 1e3, "%.0f").c_str(), fmt(reportNumber(row.pinned, "stop_to_detail"), "%.2f").c_str(),
                fmt(reportNumber(row.grid, "moving_frame_median") * 1e3, "%.0f").c_str(),
                fmt(reportNumber(row.grid, "stop_to_detail"), "%.2f").c_str());
    // The file as nibabel writes it, in its stead: its pages mapped in place of the first's.
    if (!keep) std::remove(path.c_str());
    const std::string nibabelPath = dataDir + "/tractogram-" + std::to_string(n) + "-nibabel.tck";
    if (ranWindow && !failed &&
        bench::writeTractogramTck(nibabelPath, n, bench::kTractogramSeed, 0, bench::TckDataOffset::nibabel).error.empty()) {
      warmMemory(16 * points);
      row.nibabelSnapshot = runSnapshot(nibabelPath, scratch);
      warmMemory(16 * points);
      row.nibabelWindow = runWindow(nibabelPath, false, 0, scratch);
      std::printf("  as nibabel writes it (data at an odd offset): wire-snapshot %s s (exit %d); window first %s s, %s of 1 "
                  "viewer holds it in a compact store\n",
                  fmt(row.nibabelSnapshot.seconds, "%.2f").c_str(), row.nibabelSnapshot.exitCode,
                  fmt(firstPicture(row.nibabelWindow), "%.2f").c_str(),
                  fmt(reportNumber(row.nibabelWindow, "compact_stores"), "%.0f").c_str());
    }
    std::remove(nibabelPath.c_str());
    if (!row.said.empty()) std::printf("  the window printed: %s\n", row.said.c_str());
    std::printf("  path: %s of 1 viewer, %s of 4 in the grid hold the set in a compact store\n",
                fmt(reportNumber(row.window, "compact_stores"), "%.0f").c_str(), fmt(reportNumber(row.grid, "compact_stores"), "%.0f").c_str());
    if (!row.snapshot.lines.empty()) std::printf("  wire-snapshot printed: %s\n", row.snapshot.lines.c_str());
    std::fflush(stdout);
    rows.push_back(row);
  }
  if (!keep) std::remove(basePath.c_str());
  std::system(("rm -rf '" + scratch + "'").c_str());
  if (madeDir && !keep) ::rmdir(dataDir.c_str());

  // The tables.
  std::printf("\nLoading (seconds from the program's start; nibabel's load without Python's start)\n\n");
  std::printf("| streamlines | points | nibabel load | mrview first frame | wire-snapshot, image written | window, first picture | "
              "window, full detail | first picture / nibabel | full detail / nibabel | first picture / mrview |\n");
  std::printf("|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
  for (const SizeRow& r : rows) {
    const double first = firstPicture(r.window), detail = reportNumber(r.window, "settled");
    std::printf("| %zu | %llu | %s | %s | %s | %s%s | %s | %s | %s | %s |\n", r.streamlines,
                static_cast<unsigned long long>(r.points), fmt(r.nib.seconds, "%.2f").c_str(),
                fmt(r.mrview.first, "%.2f").c_str(),
                r.snapshot.exitCode == 0 ? fmt(r.snapshot.seconds, "%.2f").c_str()
                                         : ("failed, exit " + std::to_string(r.snapshot.exitCode)).c_str(),
                fmt(first, "%.2f").c_str(), reportNumber(r.window, "on_its_own") == 0 ? " (after a click)" : "",
                fmt(detail, "%.2f").c_str(),
                fmt(r.nib.seconds > 0 && first > 0 ? first / r.nib.seconds : -1, "%.3f").c_str(),
                fmt(r.nib.seconds > 0 && detail > 0 ? detail / r.nib.seconds : -1, "%.3f").c_str(),
                fmt(r.mrview.first > 0 && first > 0 ? first / r.mrview.first : -1, "%.3f").c_str());
  }
  std::printf("\nDrawing (ms; a move: one mouse move with the left button held in viewer 0 until every viewer drew\n"
              "after it, median and longest of the drag; redraw: from the camera stopping until full detail)\n\n");
  std::printf("| streamlines | mrview redraw (capture tool) | moving, 1 viewer | moving, 2 x 2 grid | redraw, 1 viewer | redraw, 2 cores | "
              "redraw, 2 x 2 grid | moving, 2 cores | redraw / mrview | moving frame's vertices (share of curves) |\n");
  std::printf("|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
  auto moving = [](const Report& w) {
    if (reportNumber(w, "slow") == 1) return "pictures of " + fmt(reportNumber(w, "framed_picture"), "%.0f s") + ", not driven";
    return fmt(reportNumber(w, "move_median") * 1e3, "%.0f") + " (" + fmt(reportNumber(w, "move_max") * 1e3, "%.0f") + ")";
  };
  auto ms = [](double s) { return fmt(s > 0 ? s * 1e3 : -1, "%.0f"); };
  for (const SizeRow& r : rows) {
    const double redraw = reportNumber(r.window, "stop_to_detail");
    std::printf("| %zu | %s | %s | %s | %s | %s | %s | %s | %s | %s (%s) |\n", r.streamlines, ms(r.mrview.redraw).c_str(),
                moving(r.window).c_str(), moving(r.grid).c_str(), ms(redraw).c_str(),
                ms(reportNumber(r.pinned, "stop_to_detail")).c_str(), ms(reportNumber(r.grid, "stop_to_detail")).c_str(),
                moving(r.pinned).c_str(),
                fmt(r.mrview.redraw > 0 && redraw > 0 ? redraw / r.mrview.redraw : -1, "%.3f").c_str(),
                fmt(reportNumber(r.window, "moving_vertices"), "%.0f").c_str(), fmt(reportNumber(r.window, "moving_share"), "%.3f").c_str());
  }
  std::printf("\nMemory (peak resident, mapped file pages included; per point: above the program's base)\n\n");
  std::printf("| streamlines | nibabel | mrview | wire-snapshot | window | 2 x 2 grid | nibabel B/point | mrview B/point | "
              "window B/point | curves kept (window) | vertices per full frame | window / mrview |\n");
  std::printf("|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
  auto mib = [](double b) { return fmt(b > 0 ? b / kMiB : -1, "%.0f MiB"); };
  auto perPoint = [](double peak, double base, std::uint64_t points) {
    return fmt(peak > 0 ? (peak - base) / static_cast<double>(points) : -1, "%.1f");
  };
  for (const SizeRow& r : rows) {
    const double hwm = reportNumber(r.window, "hwm");
    // A wire model draws all its samples every frame; the rasteriser's full picture, its refinement's.
    const double vertices = reportNumber(r.window, "model_samples") > 0 ? reportNumber(r.window, "model_samples") : reportNumber(r.window, "full_vertices");
    std::printf("| %zu | %s | %s | %s | %s | %s | %s | %s | %s | %s of %zu | %s | %s |\n", r.streamlines, mib(r.nib.peak).c_str(),
                mib(r.mrview.peak).c_str(), mib(r.snapshot.peak).c_str(), mib(hwm).c_str(),
                mib(reportNumber(r.grid, "hwm")).c_str(), perPoint(r.nib.peak, nibabelBase, r.points).c_str(),
                perPoint(r.mrview.peak, mrviewBase, r.points).c_str(), perPoint(hwm, ourBase, r.points).c_str(),
                fmt(reportNumber(r.window, "curves"), "%.0f").c_str(), r.streamlines, fmt(vertices, "%.0f").c_str(),
                fmt(r.mrview.peak > 0 && hwm > 0 ? hwm / r.mrview.peak : -1, "%.3f").c_str());
  }

  std::printf("\nThe same streamlines as MRtrix3 writes a .tck (data aligned) and as nibabel and DIPY do (data at an odd\n"
              "offset): seconds from the program's start, peak resident (mapped pages included)\n\n");
  std::printf("| streamlines | wire-snapshot, MRtrix3 | wire-snapshot, nibabel | window first picture, MRtrix3 | "
              "window first picture, nibabel | window, MRtrix3 | window, nibabel | B/point, MRtrix3 | B/point, nibabel |\n");
  std::printf("|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
  for (const SizeRow& r : rows) {
    std::printf("| %zu | %s | %s | %s | %s | %s | %s | %s | %s |\n", r.streamlines, fmt(r.snapshot.seconds, "%.2f").c_str(),
                fmt(r.nibabelSnapshot.seconds, "%.2f").c_str(), fmt(firstPicture(r.window), "%.2f").c_str(),
                fmt(firstPicture(r.nibabelWindow), "%.2f").c_str(), mib(reportNumber(r.window, "hwm")).c_str(),
                mib(reportNumber(r.nibabelWindow, "hwm")).c_str(), perPoint(reportNumber(r.window, "hwm"), ourBase, r.points).c_str(),
                perPoint(reportNumber(r.nibabelWindow, "hwm"), ourBase, r.points).c_str());
  }

  bench::Summary summary("streamlines");
  for (const SizeRow& r : rows) {
    const std::size_t n = r.streamlines;
    const bool large = n >= 1000000;
    const double first = firstPicture(r.window), detail = reportNumber(r.window, "settled");
    // A window that kept part of the curves is compared all the same, and says so.
    const double kept = reportNumber(r.window, "curves") / static_cast<double>(n);
    char part[64] = "";
    if (kept >= 0 && kept < 1) std::snprintf(part, sizeof part, " (%.0f %% of the curves kept)", kept * 100);
    const std::string window = std::string("window") + part;
    if (reportNumber(r.window, "curves") >= 0) {
      summary.add("curves kept in the window", n, reportNumber(r.window, "curves") / static_cast<double>(n), "the file's curves",
                  bench::atLeast(1));
    }
    if (reportNumber(r.window, "full_curves") >= 0) {
      summary.add("curves drawn in the window's full picture", n, reportNumber(r.window, "full_curves") / static_cast<double>(n),
                  "the file's curves", bench::atLeast(1));
    }
    if (reportNumber(r.grid, "curves") >= 0) {
      summary.add("curves kept in the 2 x 2 grid", n, reportNumber(r.grid, "curves") / (4.0 * static_cast<double>(n)),
                  "the file's curves, four times", bench::atLeast(1));
    }
    const double hwm = reportNumber(r.window, "hwm");
    if (hwm > 0) {
      summary.add(window + " peak resident above its base, per input point", n,
                  (hwm - ourBase) / static_cast<double>(r.points) / 16, "16 bytes", bench::atMost(1));
    }
    if (r.nib.seconds > 0 && first > 0) {
      summary.add(window + " first picture", n, first / r.nib.seconds, "nibabel's load",
                  large ? bench::atMost(0.1) : bench::Target{});
    }
    if (r.nib.seconds > 0 && detail > 0) {
      summary.add(window + " full detail after the load", n, detail / r.nib.seconds, "nibabel's load",
                  large ? bench::atMost(1) : bench::Target{});
    }
    const double nibabelFirst = firstPicture(r.nibabelWindow), nibabelHwm = reportNumber(r.nibabelWindow, "hwm");
    if (nibabelFirst > 0 && first > 0) {
      summary.add("window first picture of the file as nibabel writes it", n, nibabelFirst / first,
                  "the MRtrix3-written file's", large ? bench::atMost(1.2) : bench::Target{});
    }
    if (nibabelHwm > 0) {
      summary.add("window peak resident above its base per input point, the file as nibabel writes it", n,
                  (nibabelHwm - ourBase) / static_cast<double>(r.points) / 13, "13 bytes",
                  large ? bench::atMost(1) : bench::Target{});
    }
    if (r.nib.seconds > 0 && r.snapshot.seconds > 0) {
      summary.add("wire-snapshot image written", n, r.snapshot.seconds / r.nib.seconds, "nibabel's load");
    }
    for (const auto& [what, report] : {std::pair<const char*, const Report*>{"2 x 2 grid", &r.grid},
                                       std::pair<const char*, const Report*>{"1 viewer", &r.window},
                                       std::pair<const char*, const Report*>{"1 viewer, 2 cores", &r.pinned}}) {
      const double move = reportNumber(*report, "move_median");
      const bool slow = reportNumber(*report, "slow") == 1;
      if (move > 0 || slow) {
        summary.add(std::string("moving frame, ") + what, n, (slow ? reportNumber(*report, "framed_picture") : move) / 0.1, "100 ms",
                    bench::atMost(1));
      }
    }
    const double redraw = reportNumber(r.window, "stop_to_detail"), pinned = reportNumber(r.pinned, "stop_to_detail");
    if (redraw > 0) {
      summary.add("full detail after the camera stops", n, redraw / 5, "5 s", large ? bench::atMost(1) : bench::Target{});
    }
    if (pinned > 0) summary.add("full detail after the camera stops, 2 cores", n, pinned / 5, "5 s");
    // The figure of all four effects at rest against the plain picture, in the same process.
    const double plainStop = reportNumber(r.effects, "stop_to_detail");
    const double figureStop = reportNumber(r.effects, "effects_stop_to_detail");
    if (plainStop > 0 && figureStop > 0) {
      summary.add("window figure (antialias, halos, opacity, occlusion) after the camera stops", n, figureStop / plainStop,
                  "the plain picture after the camera stops", large ? bench::atMost(3) : bench::Target{});
    }
    const double effectsMove = reportNumber(r.effects, "effects_move_median");
    if (effectsMove > 0) {
      summary.add("moving frame, 1 viewer, figure effects on", n, effectsMove / 0.1, "100 ms", bench::atMost(1));
    }
    if (r.mrview.first > 0 && first > 0) {
      summary.add(window + " first picture", n, first / r.mrview.first, "mrview's first frame on screen", bench::atMost(1));
    }
    if (r.mrview.redraw > 0 && redraw > 0) {
      summary.add(window + " full detail after the camera stops", n, redraw / r.mrview.redraw,
                  "mrview's redraw through its capture tool (bench_peers: on screen)");
    }
    if (r.mrview.peak > 0 && hwm > 0) {
      summary.add(window + " peak resident", n, hwm / r.mrview.peak, "mrview's peak resident", bench::atMost(1));
    }
  }
  summary.print();
  return 0;
}

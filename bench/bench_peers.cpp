// This viewer beside MRtrix3's mrview as their user sees them: each program started fresh on the
// same .tck and the same X display, its pictures read from the screen the same way for both
// (screen_run.h): the time from the start to the first picture, until the picture stops
// changing, and the redraw after a mouse drag in the picture (the first changed look, and the
// picture complete again). Needs an X server (xvfb-run -a -s "-screen 0 1600x1200x24") and
// xdotool.
//
//   bench_peers [--data DIR] [--keep] [--runs N] [--no-mrview] [--file TCK]... [streamlines ...]
//
// Sizes are synthetic whole-brain tractograms (bench/tractogram.h, as bench_scale writes them),
// 10k and 100k by default; --file adds a .tck of one's own. --runs N runs each program N times,
// taking turns (default 1).
//
// - wire-viewer FILE: the program's default drawing, black lines on white; its pictures are
//   its dark pixels (screen_watch.h).
// - mrview FRAME -imagevisible 0 -mode 3 -size 800,600 -noannotations -tractography.load FILE
//   -tractography.geometry lines: FRAME is a hidden 2 x 2 x 2 image of the brain's box (mrview
//   draws tracks only over an image); its pictures are coloured pixels (direction colours on
//   black).
// Each program's threshold is the most such pixels it shows with a file of one streamline
// across the set's bounding box (framed as the set, drawing next to nothing), plus 2,000.
// Three drags of 40 x 12 pixels in the windows' middle follow each completed picture (two at
// 1M and more), each turning the view as its user turns it: the left button in wire-viewer,
// Ctrl and the left button in mrview (its left button alone moves nothing in this view). Memory is each process's peak resident set, mapped file pages included.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench_summary.h"
#include "screen_run.h"
#include "tractogram.h"

namespace {

constexpr double kMiB = 1024.0 * 1024.0;
constexpr long kPictureMargin = 2000;

// The hidden image mrview needs to draw tracks: 2 x 2 x 2 voxels of 70 mm over the brain.
bool writeFrameImage(const std::string& path) {
  std::string header =
      "mrtrix image\ndim: 2,2,2\nvox: 70,86,60\nlayout: +0,+1,+2\ndatatype: UInt8\n"
      "transform: 1,0,0,-35\ntransform: 0,1,0,-43\ntransform: 0,0,1,-30\nfile: . 256\nEND\n";
  header.resize(256, '\n');
  std::ofstream out(path, std::ios::binary);
  out << header << std::string(8, '\0');
  return static_cast<bool>(out);
}

std::string fmt(double v, const char* format) {
  if (v < 0) return "–";
  char b[64];
  std::snprintf(b, sizeof b, format, v);
  return b;
}

struct Program {
  std::string name;
  bench::PictureKind kind;
  std::vector<std::string> (*argv)(const std::string& tracks);
  std::string dragModifier;  // the key its user holds to turn the view with the left button
};

std::string viewerPath;
std::string frameImage;

std::vector<std::string> viewerArgv(const std::string& tracks) { return {viewerPath, tracks}; }
std::vector<std::string> mrviewArgv(const std::string& tracks) {
  return {"mrview", frameImage, "-imagevisible", "0", "-mode", "3", "-size", "800,600", "-noannotations",
          "-tractography.load", tracks, "-tractography.geometry", "lines"};
}

struct Row {
  std::string label;
  std::size_t streamlines = 0;
  std::uint64_t points = 0;
  std::vector<bench::ScreenRun> runs[2];  // per program
  long threshold[2] = {0, 0};
};

double runsMedian(const std::vector<bench::ScreenRun>& runs, double (*figure)(const bench::ScreenRun&)) {
  std::vector<double> v;
  for (const bench::ScreenRun& r : runs) v.push_back(figure(r));
  return bench::medianOf(v);
}

double firstOf(const bench::ScreenRun& r) { return r.first; }
double completeOf(const bench::ScreenRun& r) { return r.complete; }
double responseOf(const bench::ScreenRun& r) { return bench::medianRedraw(r, &bench::ScreenRedraw::response); }
double redrawOf(const bench::ScreenRun& r) { return bench::medianRedraw(r, &bench::ScreenRedraw::complete); }
double peakOf(const bench::ScreenRun& r) { return r.peakBytes; }

}  // namespace

int main(int argc, char** argv) {
  std::string dataDir;
  bool keep = false, noMrview = false;
  int runs = 1;
  std::vector<std::size_t> sizes;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--data" && i + 1 < argc) {
      dataDir = argv[++i];
    } else if (a == "--keep") {
      keep = true;
    } else if (a == "--no-mrview") {
      noMrview = true;
    } else if (a == "--runs" && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--file" && i + 1 < argc) {
      files.push_back(argv[++i]);
    } else {
      sizes.push_back(std::strtoull(argv[i], nullptr, 10));
    }
  }
  if (sizes.empty() && files.empty()) sizes = {10000, 100000};
  viewerPath = bench::viewerProgram();
  bool madeDir = false;
  dataDir = bench::dataFolder(dataDir, "bench_peers", madeDir);
  if (viewerPath.empty() || dataDir.empty()) return 1;
  frameImage = dataDir + "/frame.mif";
  writeFrameImage(frameImage);
  const bool haveMrview = !noMrview && std::system("command -v mrview >/dev/null 2>&1") == 0;
  if (std::system("command -v xdotool >/dev/null 2>&1") != 0) {
    std::printf("xdotool is not installed (bash scripts/setup.sh): no redraws are measured\n");
  }
  std::vector<Program> programs = {{"wire-viewer", bench::PictureKind::dark, viewerArgv, ""}};
  if (haveMrview) programs.push_back({"mrview", bench::PictureKind::coloured, mrviewArgv, "ctrl"});
  std::printf("Peers on screen: each program a fresh process on the same file and X display, its pictures read from\n"
              "the screen (%ld cores, %s)\n\n",
              sysconf(_SC_NPROCESSORS_ONLN), dataDir.c_str());
  std::fflush(stdout);

  std::vector<std::pair<std::string, std::size_t>> inputs;
  for (const std::size_t n : sizes) inputs.push_back({dataDir + "/tractogram-" + std::to_string(n) + ".tck", n});
  for (const std::string& f : files) inputs.push_back({f, 0});

  std::vector<Row> rows;
  for (const auto& [path, n] : inputs) {
    Row row;
    row.streamlines = n;
    const bool made = n > 0;
    if (made) {
      const bench::TractogramFile file = bench::writeTractogramTck(path, n);
      if (!file.error.empty()) {
        std::printf("- %zu streamlines: cannot write the file (%s)\n", n, file.error.c_str());
        continue;
      }
      row.points = file.points;
    }
    float lo[3], hi[3];
    if (!bench::tckBounds(path, lo, hi)) {
      std::printf("- %s: cannot read it\n", path.c_str());
      continue;
    }
    if (!made) {
      // Streamlines and points from the file: its triplets less the separators.
      std::ifstream in(path, std::ios::binary);
      std::string line;
      while (std::getline(in, line) && line != "END") {
        if (line.rfind("count: ", 0) == 0) row.streamlines = std::strtoull(line.c_str() + 7, nullptr, 10);
        if (line.rfind("file: . ", 0) == 0) row.points = std::strtoull(line.c_str() + 8, nullptr, 10);
      }
      struct stat s {};
      ::stat(path.c_str(), &s);
      row.points = (static_cast<std::uint64_t>(s.st_size) - row.points) / 12 - row.streamlines - 1;
    }
    row.label = made ? std::to_string(n) : path;
    const std::string corner = dataDir + "/corner.tck";
    bench::writeCornerTck(corner, lo, hi);
    const bool large = row.streamlines >= 1000000;
    std::printf("== %s: %zu streamlines, %llu points\n", row.label.c_str(), row.streamlines,
                static_cast<unsigned long long>(row.points));
    for (std::size_t p = 0; p < programs.size(); ++p) {
      bench::ScreenRunOptions base;
      base.kind = programs[p].kind;
      base.quiet = 2;
      const bench::ScreenRun b = bench::runOnScreen(programs[p].argv(corner), base);
      row.threshold[p] = b.peakPixels + kPictureMargin;
      std::printf("  %s with one streamline across the box: %ld pixels of its kind at most, picture complete at %s s\n",
                  programs[p].name.c_str(), b.peakPixels, fmt(b.complete, "%.2f").c_str());
    }
    for (int r = 0; r < runs; ++r) {
      for (std::size_t p = 0; p < programs.size(); ++p) {
        bench::ScreenRunOptions options;
        options.kind = programs[p].kind;
        options.threshold = row.threshold[p];
        options.quiet = large ? 4 : 3;
        options.timeLimit = 1800;
        bench::ScreenInput drag;
        drag.modifier = programs[p].dragModifier;
        for (int d = 0; d < (large ? 2 : 3); ++d) options.inputs.push_back(drag);
        const bench::ScreenRun s = bench::runOnScreen(programs[p].argv(path), options);
        std::printf("  %s run %d: first picture %s s, complete %s s, redraws (response / complete):", programs[p].name.c_str(),
                    r + 1, fmt(s.first, "%.2f").c_str(), fmt(s.complete, "%.2f").c_str());
        for (const bench::ScreenRedraw& d : s.redraws) {
          std::printf(" %s / %s s", fmt(d.response, "%.3f").c_str(), fmt(d.complete, "%.3f").c_str());
        }
        std::printf("; peak %s MiB; %d looks%s\n", fmt(s.peakBytes / kMiB, "%.0f").c_str(), s.looks,
                    s.timedOut ? ", timed out" : "");
        std::fflush(stdout);
        row.runs[p].push_back(s);
      }
    }
    if (made && !keep) std::remove(path.c_str());
    std::remove(corner.c_str());
    rows.push_back(row);
  }
  std::remove(frameImage.c_str());
  if (madeDir && !keep) ::rmdir(dataDir.c_str());

  std::printf("\nOn screen (seconds; medians of the runs; a redraw: after a drag, the first changed look / the picture "
              "complete again)\n\n");
  std::printf("| streamlines (points) | program | first picture | picture complete | redraw: response | redraw: complete | "
              "peak resident | bytes per input point |\n");
  std::printf("|---|---|---:|---:|---:|---:|---:|---:|\n");
  for (const Row& r : rows) {
    for (std::size_t p = 0; p < programs.size(); ++p) {
      const double peak = runsMedian(r.runs[p], peakOf);
      std::printf("| %s (%llu) | %s | %s | %s | %s | %s | %s MiB | %s |\n", r.label.c_str(),
                  static_cast<unsigned long long>(r.points), programs[p].name.c_str(),
                  fmt(runsMedian(r.runs[p], firstOf), "%.2f").c_str(), fmt(runsMedian(r.runs[p], completeOf), "%.2f").c_str(),
                  fmt(runsMedian(r.runs[p], responseOf), "%.3f").c_str(), fmt(runsMedian(r.runs[p], redrawOf), "%.3f").c_str(),
                  fmt(peak / kMiB, "%.0f").c_str(), fmt(peak > 0 ? peak / static_cast<double>(r.points) : -1, "%.1f").c_str());
    }
  }

  bench::Summary summary("streamlines");
  if (programs.size() == 2) {
    for (const Row& r : rows) {
      auto ratio = [&](double (*figure)(const bench::ScreenRun&), double (*theirs)(const bench::ScreenRun&)) {
        const double a = runsMedian(r.runs[0], figure), b = runsMedian(r.runs[1], theirs);
        return a > 0 && b > 0 ? a / b : -1;
      };
      // A file of one's own is named in its lines.
      const std::string file = r.label == std::to_string(r.streamlines) ? "" : " (" + r.label + ")";
      const auto add = [&](const char* what, double value, const char* baseline, bench::Target target) {
        if (value > 0) summary.add(what + file, r.streamlines, value, baseline, target);
      };
      add("wire-viewer first picture on screen", ratio(firstOf, firstOf), "mrview's first picture on screen",
          bench::atMost(1));
      add("wire-viewer picture complete on screen", ratio(completeOf, completeOf), "mrview's picture complete on screen",
          bench::atMost(1));
      add("wire-viewer redraw on screen, first changed look", ratio(responseOf, responseOf),
          "mrview's redraw on screen, first changed look", bench::atMost(1));
      add("wire-viewer redraw on screen, complete", ratio(redrawOf, redrawOf), "mrview's redraw on screen, complete",
          bench::atMost(1));
      add("wire-viewer peak resident", ratio(peakOf, peakOf), "mrview's peak resident", bench::atMost(1));
    }
  }
  summary.print();
  return 0;
}

// Volumes under the curves: a 256^3 float32 NIfTI volume (64 MB) written by nibabel, uncompressed
// and gzipped, opened beside nibabel's load of the same files; the memory it holds; moving a
// slice at 1M streamlines in a 2 x 2 grid against the 100 ms frame budget; and the first picture
// of the volume under 1M streamlines beside mrview's, both read from the X screen
// (screen_run.h). Needs an X server (xvfb-run -a -s "-screen 0 1600x1200x24") and xdotool.
//
//   bench_volume [--data DIR] [--keep] [--no-mrview] [--side N] [streamlines]
//
// (default 256 voxels a side and 100000 streamlines; 1000000 is the target's size).
//
// - The volume: bench/nibabel_volume.py make, 0.75 mm voxels centred on the origin, a head the
//   synthetic tractograms' size (bench/tractogram.h) inside.
// - Open: in a fresh process each time (median of 5), NiftiVolume::open and what a viewer does
//   before the slices' first picture: the default window (defaultWindow) and the three planes
//   through the centre resampled (trilinear) and coloured. nibabel: nib.load(f).get_fdata()
//   and the voxels read as float32 (bench/nibabel_volume.py load), each the first load of a
//   fresh process (a later one in the same process reuses the memory the first freed), the
//   median of 5 processes, without Python's start.
// - Memory: that process's resident set after the open and its peak (VmRSS, VmHWM, mapped file
//   pages included), each above the same readings before the open; beside the file's size for
//   .nii and the decompressed voxels' for .nii.gz.
// - Slice moved: wire-viewer --volume V.nii.gz FILE FILE FILE FILE (four coupled viewers, their
//   slices linked), then a click in viewer 0 (the keys go to it) and the key ] (the plane last
//   chosen, one step on), four times; the response is the first changed look, complete the picture unchanged
//   again.
// - First picture with a volume: wire-viewer --volume V.nii.gz FILE against mrview -load
//   V.nii.gz -tractography.load FILE (its default view), each counted as bench_peers does
//   (black lines: pixels below 48 in every channel, grey slices are not; mrview's coloured
//   tracks), against its own picture of the volume with one streamline across the set's box.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench_process.h"
#include "bench_summary.h"
#include "nifti_volume.h"
#include "screen_run.h"
#include "tractogram.h"
#include "volume_slice.h"

namespace {

constexpr double kMiB = 1024.0 * 1024.0;
constexpr long kPictureMargin = 2000;
constexpr int kOpenRuns = 5;

std::string viewerPath;

double statusBytes(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string k = key;
  while (std::getline(status, line)) {
    if (line.rfind(k, 0) == 0) return std::atof(line.c_str() + k.size()) * 1024.0;
  }
  return 0;
}

std::string fmt(double v, const char* format) {
  if (v < 0) return "–";
  char b[64];
  std::snprintf(b, sizeof b, format, v);
  return b;
}

struct Opened {
  double open = -1;       // NiftiVolume::open, seconds
  double ready = -1;      // and the window and three slices
  double resident = -1;   // VmRSS above the reading before, after all that
  double peak = -1;       // VmHWM above the reading before
  bool mapped = false;
};

Opened openInChild(const std::string& path) {
  struct Sent {
    double open, ready, resident, peak;
    int mapped;
  };
  const bench::ChildRun run = bench::runChild([&path](int fd) {
    const double rss0 = statusBytes("VmRSS:"), hwm0 = statusBytes("VmHWM:");
    const auto t0 = std::chrono::steady_clock::now();
    std::string error;
    const std::shared_ptr<NiftiVolume> volume = NiftiVolume::open(path, error);
    if (!volume) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    const auto t1 = std::chrono::steady_clock::now();
    double low = 0, high = 0;
    defaultWindow(*volume, low, high);
    const VolumeBox box = worldBox(*volume);
    std::size_t samples = 0;
    for (const SlicePlane plane : {SlicePlane::axial, SlicePlane::coronal, SlicePlane::sagittal}) {
      const int axis = static_cast<int>(plane);
      const double centre = 0.5 * ((axis == 0 ? box.min.x : axis == 1 ? box.min.y : box.min.z) +
                                   (axis == 0 ? box.max.x : axis == 1 ? box.max.y : box.max.z));
      const VolumeSlice slice = resampleSlice(*volume, plane, centre, SliceInterpolation::trilinear);
      samples += sliceColours(slice, low, high, Colormap::grey, 1.0).size();
    }
    const auto t2 = std::chrono::steady_clock::now();
    Sent s{std::chrono::duration<double>(t1 - t0).count(), std::chrono::duration<double>(t2 - t0).count(),
           statusBytes("VmRSS:") - rss0, statusBytes("VmHWM:") - hwm0, volume->mapped() ? 1 : 0};
    if (samples == 0) return 1;
    return write(fd, &s, sizeof s) == static_cast<ssize_t>(sizeof s) ? 0 : 1;
  });
  Opened o;
  if (!run.succeeded || run.output.size() != sizeof(Sent)) return o;
  Sent s{};
  std::memcpy(&s, run.output.data(), sizeof s);
  o.open = s.open;
  o.ready = s.ready;
  o.resident = s.resident;
  o.peak = s.peak;
  o.mapped = s.mapped != 0;
  return o;
}

// nibabel's first load in a fresh process, as `kind` (float64: get_fdata(); float32); the median
// of `runs` processes, each timed without Python's start.
double nibabelLoad(const std::string& path, const char* kind, int runs) {
  std::vector<double> times;
  for (int r = 0; r < runs; ++r) {
    const bench::ProgramRun run = bench::runProgram({"/usr/bin/python3", std::string(WIREVIEWER_SOURCE_DIR) +
                                                     "/bench/nibabel_volume.py", "load", path, "1", kind});
    double seconds = -1;
    if (run.exitCode == 0 && std::sscanf(run.output.c_str(), "%lf", &seconds) == 1) times.push_back(seconds);
  }
  return bench::medianOf(times);
}

std::uint64_t fileBytes(const std::string& path) {
  struct stat s {};
  return ::stat(path.c_str(), &s) == 0 ? static_cast<std::uint64_t>(s.st_size) : 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string dataDir;
  bool keep = false, noMrview = false;
  int side = 256;
  std::size_t streamlines = 100000;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--data" && i + 1 < argc) {
      dataDir = argv[++i];
    } else if (a == "--keep") {
      keep = true;
    } else if (a == "--no-mrview") {
      noMrview = true;
    } else if (a == "--side" && i + 1 < argc) {
      side = std::max(8, std::atoi(argv[++i]));
    } else {
      streamlines = std::strtoull(argv[i], nullptr, 10);
    }
  }
  viewerPath = bench::viewerProgram();
  bool madeDir = false;
  dataDir = bench::dataFolder(dataDir, "bench_volume", madeDir);
  if (viewerPath.empty() || dataDir.empty()) return 1;
  const std::string nii = dataDir + "/volume.nii", gz = dataDir + "/volume.nii.gz";
  const bench::ProgramRun made = bench::runProgram(
      {"/usr/bin/python3", std::string(WIREVIEWER_SOURCE_DIR) + "/bench/nibabel_volume.py", "make", nii, gz,
       std::to_string(side)});
  if (made.exitCode != 0) {
    std::printf("nibabel could not write the volume (python3-nibabel: bash scripts/setup.sh)\n");
    return 1;
  }
  const double voxelBytes = 4.0 * side * side * side;
  std::printf("Volumes: %d^3 float32 (%.0f MB of voxels), written by nibabel: .nii %llu bytes, .nii.gz %llu bytes; %ld "
              "cores (%s)\n\n",
              side, voxelBytes / 1e6, static_cast<unsigned long long>(fileBytes(nii)),
              static_cast<unsigned long long>(fileBytes(gz)), sysconf(_SC_NPROCESSORS_ONLN), dataDir.c_str());
  std::fflush(stdout);

  bench::Summary summary("voxels");
  bench::Summary onScreen("streamlines");
  const std::size_t voxels = static_cast<std::size_t>(side) * side * side;
  std::printf("| file | open | open, window and three slices | nibabel get_fdata() | nibabel as float32 | resident above "
              "the base after | peak above the base | its bytes (file or voxels) | resident / those |\n");
  std::printf("|---|---:|---:|---:|---:|---:|---:|---:|---:|\n");
  for (const std::string& path : {nii, gz}) {
    const bool compressed = path == gz;
    std::vector<Opened> runs;
    for (int r = 0; r < kOpenRuns; ++r) runs.push_back(openInChild(path));
    auto pick = [&runs](double Opened::*field) {
      std::vector<double> v;
      for (const Opened& o : runs) v.push_back(o.*field);
      return bench::medianOf(v);
    };
    const double open = pick(&Opened::open), ready = pick(&Opened::ready), resident = pick(&Opened::resident),
                 peak = pick(&Opened::peak);
    const double nib64 = nibabelLoad(path, "float64", kOpenRuns), nib32 = nibabelLoad(path, "float32", kOpenRuns);
    const double against = compressed ? voxelBytes : static_cast<double>(fileBytes(path));
    std::printf("| %s%s | %s s | %s s | %s s | %s s | %s MiB | %s MiB | %s MiB | %s |\n", compressed ? ".nii.gz" : ".nii",
                runs.front().mapped ? " (mapped)" : "", fmt(open, "%.3f").c_str(), fmt(ready, "%.3f").c_str(),
                fmt(nib64, "%.3f").c_str(), fmt(nib32, "%.3f").c_str(), fmt(resident / kMiB, "%.1f").c_str(),
                fmt(peak / kMiB, "%.1f").c_str(), fmt(against / kMiB, "%.1f").c_str(),
                fmt(resident > 0 ? resident / against : -1, "%.3f").c_str());
    std::fflush(stdout);
    const std::string kind = compressed ? ".nii.gz" : ".nii";
    if (open >= 0 && nib64 > 0) {
      summary.add(kind + " opened", voxels, open / nib64, "nibabel's load (get_fdata)", bench::atMost(1.5));
    }
    if (ready > 0 && nib64 > 0) {
      summary.add(kind + " opened, window and slices made", voxels, ready / nib64, "nibabel's load (get_fdata)",
                  bench::atMost(1.5));
    }
    if (ready > 0 && nib32 > 0) {
      summary.add(kind + " opened, window and slices made", voxels, ready / nib32, "nibabel's load as float32");
    }
    if (resident > 0) {
      summary.add(kind + " resident above the base", voxels, resident / against,
                  compressed ? "the decompressed voxels" : "the file's size", bench::atMost(compressed ? 1.1 : 1.05));
    }
  }
  std::printf("\n");

  // The streamlines, and one across their box for the thresholds.
  const std::string tracks = dataDir + "/tractogram-" + std::to_string(streamlines) + ".tck";
  const std::string corner = dataDir + "/corner.tck";
  const bench::TractogramFile file = bench::writeTractogramTck(tracks, streamlines);
  float lo[3], hi[3];
  if (!file.error.empty() || !bench::tckBounds(tracks, lo, hi) || !bench::writeCornerTck(corner, lo, hi)) {
    std::printf("cannot write the tractogram (%s)\n", file.error.c_str());
    return 1;
  }
  std::printf("Streamlines: %zu, %llu points; on screen, seconds\n\n", streamlines,
              static_cast<unsigned long long>(file.points));
  std::fflush(stdout);

  // Moving a slice in a 2 x 2 grid.
  {
    const std::vector<std::string> grid = {viewerPath, "--volume", gz, tracks, tracks, tracks, tracks};
    const std::vector<std::string> gridBase = {viewerPath, "--volume", gz, corner, corner, corner, corner};
    bench::ScreenRunOptions base;
    base.kind = bench::PictureKind::black;
    base.quiet = 2;
    const bench::ScreenRun b = bench::runOnScreen(gridBase, base);
    bench::ScreenRunOptions options;
    options.kind = bench::PictureKind::black;
    options.threshold = b.peakPixels + kPictureMargin;
    options.quiet = 4;
    options.timeLimit = 1800;
    options.clickFirst = true;
    for (int k = 0; k < 4; ++k) {
      bench::ScreenInput key;
      key.kind = bench::ScreenInput::key;
      key.fx = 0.25;
      key.fy = 0.3;
      key.keyName = "bracketright";
      options.inputs.push_back(key);
    }
    const bench::ScreenRun s = bench::runOnScreen(grid, options);
    std::printf("2 x 2 grid, the volume under every viewer: first picture %s s, complete %s s; slice moved (response / "
                "complete):", fmt(s.first, "%.2f").c_str(), fmt(s.complete, "%.2f").c_str());
    for (const bench::ScreenRedraw& d : s.redraws) {
      std::printf(" %s / %s s", fmt(d.response, "%.3f").c_str(), fmt(d.complete, "%.3f").c_str());
    }
    std::printf("; peak %s MiB\n", fmt(s.peakBytes / kMiB, "%.0f").c_str());
    const double response = bench::medianRedraw(s, &bench::ScreenRedraw::response);
    const double complete = bench::medianRedraw(s, &bench::ScreenRedraw::complete);
    if (response > 0) {
      onScreen.add("slice moved in a 2 x 2 grid, first changed look on screen", streamlines, response / 0.1, "100 ms",
                  bench::atMost(1));
    }
    if (complete > 0) onScreen.add("slice moved in a 2 x 2 grid, picture complete on screen", streamlines, complete / 0.1, "100 ms");
    std::fflush(stdout);
  }

  // The first picture with the volume, beside mrview.
  {
    struct Peer {
      const char* name;
      bench::PictureKind kind;
      std::vector<std::string> argv, base;
    };
    std::vector<Peer> peers = {{"wire-viewer", bench::PictureKind::black, {viewerPath, "--volume", gz, tracks},
                                {viewerPath, "--volume", gz, corner}}};
    if (!noMrview && std::system("command -v mrview >/dev/null 2>&1") == 0) {
      peers.push_back({"mrview", bench::PictureKind::coloured, {"mrview", "-load", gz, "-tractography.load", tracks},
                       {"mrview", "-load", gz, "-tractography.load", corner}});
    }
    std::vector<double> first, complete;
    for (const Peer& p : peers) {
      bench::ScreenRunOptions base;
      base.kind = p.kind;
      base.quiet = 2;
      const bench::ScreenRun b = bench::runOnScreen(p.base, base);
      bench::ScreenRunOptions options;
      options.kind = p.kind;
      options.threshold = b.peakPixels + kPictureMargin;
      options.quiet = 4;
      options.timeLimit = 1800;
      const bench::ScreenRun s = bench::runOnScreen(p.argv, options);
      std::printf("%s, the volume and the streamlines: first picture %s s, complete %s s, peak %s MiB (its base picture: "
                  "%ld pixels)\n",
                  p.name, fmt(s.first, "%.2f").c_str(), fmt(s.complete, "%.2f").c_str(),
                  fmt(s.peakBytes / kMiB, "%.0f").c_str(), b.peakPixels);
      std::fflush(stdout);
      first.push_back(s.first);
      complete.push_back(s.complete);
    }
    if (peers.size() == 2 && first[0] > 0 && first[1] > 0) {
      onScreen.add("first picture on screen of a volume and streamlines", streamlines, first[0] / first[1],
                  "mrview's", bench::atMost(1));
    }
    if (peers.size() == 2 && complete[0] > 0 && complete[1] > 0) {
      onScreen.add("picture complete on screen of a volume and streamlines", streamlines, complete[0] / complete[1],
                  "mrview's", bench::atMost(1));
    }
  }

  if (!keep) {
    for (const std::string& f : {nii, gz, tracks, corner}) std::remove(f.c_str());
    if (madeDir) ::rmdir(dataDir.c_str());
  }
  summary.print();
  onScreen.print();
  return 0;
}

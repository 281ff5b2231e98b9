// Reading speed of the .tck and .trk readers: one read of the whole file (in the page cache)
// and the parse into polylines, in MB/s of file, beside nibabel's load of the same file
// (the field's reference reader, Debian's python3-nibabel; its best time of 3, without
// starting Python). The files hold the streamlines of a benchmark wire (bench_wires.h:
// curves of 20-200 points), 100,000 streamlines by default, written as float32.
//
//   bench_formats [streamlines, default 100000]
// Targets: reading at 1 GB/s or more, and at least 20x faster than nibabel.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "bench_summary.h"
#include "bench_wires.h"
#include "curve_formats.h"
#include "whole_file.h"

namespace {

void appendFloat(std::string& out, float v) {
  char b[4];
  std::memcpy(b, &v, 4);
  out.append(b, 4);
}

std::string tckFile(const std::vector<Polyline>& wire) {
  std::string data;
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  for (const Polyline& p : wire) {
    for (const Vec3d& v : p) {
      appendFloat(data, static_cast<float>(v.x));
      appendFloat(data, static_cast<float>(v.y));
      appendFloat(data, static_cast<float>(v.z));
    }
    for (int i = 0; i < 3; ++i) appendFloat(data, nan);
  }
  for (int i = 0; i < 3; ++i) appendFloat(data, inf);
  const std::string header = "mrtrix tracks\ncount: " + std::to_string(wire.size()) +
                             "\ndatatype: Float32LE\nfile: . 128\nEND\n";
  return header + std::string(128 - header.size(), '\n') + data;
}

// A TrackVis file in RAS+ with 1 mm voxels and the identity vox_to_ras: nibabel then shifts
// every point by half a voxel, a real transform on every coordinate.
std::string trkFile(const std::vector<Polyline>& wire) {
  std::string out(1000, '\0');
  std::memcpy(&out[0], "TRACK", 5);
  const std::int16_t dim[3] = {100, 100, 100};
  std::memcpy(&out[6], dim, sizeof dim);
  for (int i = 0; i < 3; ++i) {
    const float one = 1.0f;
    std::memcpy(&out[12 + 4 * i], &one, 4);
  }
  for (int i = 0; i < 4; ++i) {
    const float one = 1.0f;
    std::memcpy(&out[440 + 4 * (5 * i)], &one, 4);
  }
  std::memcpy(&out[948], "RAS", 3);
  const std::int32_t count = static_cast<std::int32_t>(wire.size()), version = 2, size = 1000;
  std::memcpy(&out[988], &count, 4);
  std::memcpy(&out[992], &version, 4);
  std::memcpy(&out[996], &size, 4);
  for (const Polyline& p : wire) {
    const auto n = static_cast<std::int32_t>(p.size());
    char b[4];
    std::memcpy(b, &n, 4);
    out.append(b, 4);
    for (const Vec3d& v : p) {
      appendFloat(out, static_cast<float>(v.x * 10 + 50));
      appendFloat(out, static_cast<float>(v.y * 10 + 50));
      appendFloat(out, static_cast<float>(v.z * 10 + 50));
    }
  }
  return out;
}

volatile std::size_t sink;

// Best wall time of reading and parsing `path` over `runs` runs.
double ourSeconds(const std::string& path, int runs, std::size_t& streamlines, double& parseSeconds) {
  using clock = std::chrono::steady_clock;
  double best = 1e300;
  parseSeconds = 1e300;
  for (int run = 0; run < runs; ++run) {
    const auto start = clock::now();
    std::string bytes, error;
    if (!readWholeFile(path, bytes, error)) {
      std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
      std::exit(1);
    }
    const auto read = clock::now();
    const CurveFileContent content = parseCurveBytes(detectCurveFormat(path, bytes), bytes);
    const auto end = clock::now();
    if (!content.error.empty()) {
      std::fprintf(stderr, "%s: %s\n", path.c_str(), content.error.c_str());
      std::exit(1);
    }
    streamlines = content.polylines.size();
    sink = content.counts.size();
    best = std::min(best, std::chrono::duration<double>(end - start).count());
    parseSeconds = std::min(parseSeconds, std::chrono::duration<double>(end - read).count());
  }
  return best;
}

// nibabel's best time, or a negative value without it.
double nibabelSeconds(const std::string& path, std::size_t& streamlines) {
  const std::string command = std::string("/usr/bin/python3 '") + WIREVIEWER_SOURCE_DIR +
                              "/bench/nibabel_load_seconds.py' '" + path + "' 3 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return -1;
  double seconds = -1;
  unsigned long long count = 0;
  if (std::fscanf(pipe, "%lf %llu", &seconds, &count) != 2) seconds = -1;
  if (::pclose(pipe) != 0) seconds = -1;
  streamlines = static_cast<std::size_t>(count);
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t wanted = argc > 1 ? static_cast<std::size_t>(std::atol(argv[1])) : 100000;
  // Curves average 110 points; make a wire of about `wanted` curves and keep exactly that many.
  std::vector<Polyline> wire = bench::makeWire(wanted * 110 + 200, 7);
  if (wire.size() > wanted) wire.resize(wanted);
  std::size_t points = 0;
  for (const Polyline& p : wire) points += p.size();

  char dirTemplate[] = "/tmp/bench_formats_XXXXXX";
  if (!::mkdtemp(dirTemplate)) return 1;
  const std::string dir = dirTemplate;
  const struct {
    const char* name;
    std::string path;
    std::string bytes;
  } files[] = {
      {"tck", dir + "/wire.tck", tckFile(wire)},
      {"trk", dir + "/wire.trk", trkFile(wire)},
  };
  std::vector<Polyline>().swap(wire);

  std::printf("Reading streamline files: %zu streamlines, %zu points; one read of the file (page cache) and\n"
              "the parse, best of 5; nibabel's nib.streamlines.load, best of 3\n\n",
              wanted, points);
  std::printf("| format | MB | read + parse | parse | read + parse MB/s | nibabel | nibabel / ours |\n");
  std::printf("|---|---:|---:|---:|---:|---:|---:|\n");
  bench::Summary summary;
  for (const auto& f : files) {
    std::ofstream(f.path, std::ios::binary) << f.bytes;
    const double megabytes = static_cast<double>(f.bytes.size()) / 1e6;
    std::size_t ours = 0, theirs = 0;
    double parse = 0;
    const double seconds = ourSeconds(f.path, 5, ours, parse);
    const double nibabel = nibabelSeconds(f.path, theirs);
    const double rate = megabytes / seconds;
    if (nibabel > 0) {
      if (theirs != ours) std::fprintf(stderr, "%s: nibabel read %zu streamlines, we %zu\n", f.name, theirs, ours);
      std::printf("| %s | %.0f | %.3f s | %.3f s | %.0f | %.3f s | %.1fx |\n", f.name, megabytes, seconds, parse,
                  rate, nibabel, nibabel / seconds);
      summary.add(std::string(f.name) + " reading, speed", points, nibabel / seconds, "nibabel", bench::atLeast(20));
    } else {
      std::printf("| %s | %.0f | %.3f s | %.3f s | %.0f | no nibabel | |\n", f.name, megabytes, seconds, parse, rate);
    }
    summary.add(std::string(f.name) + " reading, MB/s", points, rate / 1000, "1 GB/s", bench::atLeast(1));
    std::remove(f.path.c_str());
  }
  ::rmdir(dir.c_str());
  summary.print();
  return 0;
}

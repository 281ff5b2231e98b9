// Reading speed of the .tck, .trk and TRX readers beside nibabel's load of the same files (the
// field's reference reader, Debian's python3-nibabel; its best time, without starting Python),
// the two ways the load path reads them:
//   store      what a large set's load does: the file mapped and scanned on every core, its
//              compact store made (a .tck's own pages borrowed, a .trk decoded into floats),
//              chunk bounds included; in a fresh process each run. Its memory is the peak
//              resident set (mapped pages count) as a fixed base, what the load of a small
//              file of the same format (1,000 streamlines) takes above an idle process, and
//              bytes per input point above that base.
//   polylines  what a model's load reads first: the file's points into polylines of doubles
//              (skipped above 30 million points, whose polylines alone take 720 MB and more)
// The files are the scaling benchmark's synthetic whole-brain tractograms (bench/tractogram.h:
// 50-186 points each, float32), written once per size and read from the page cache; the .tck
// both as MRtrix3 writes it (data aligned) and as nibabel and DIPY do (data at an odd offset).
//
//   bench_formats [streamlines ...]      (default 100000)
// Targets: reading at 1 GB/s or more, at least 20x faster than nibabel, and at most 16 resident
// bytes per input point above the base.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_process.h"
#include "bench_summary.h"
#include "curve_source.h"
#include "tractogram.h"
#include "wire_loading.h"

namespace {

constexpr std::uint64_t kMostPolylinePoints = 30000000;

// The same streamlines as writeTractogramTck as a TrackVis file: 1 mm voxels in RAS order and
// a vox_to_ras that moves by the half voxel the reader takes off, so every point is moved (a
// real transform) and comes out as written.
bench::TractogramFile writeTractogramTrk(const std::string& path, std::size_t streamlines) {
  bench::TractogramFile result;
  result.streamlines = streamlines;
  std::vector<std::uint64_t> at(streamlines + 1, 1000);
  for (std::size_t i = 0; i < streamlines; ++i) {
    bench::SplitMix64 random = bench::streamlineRandom(i, bench::kTractogramSeed);
    at[i + 1] = at[i] + 4 + 12 * bench::streamlinePointCount(random);
  }
  result.bytes = at[streamlines];
  std::string header(1000, '\0');
  std::memcpy(&header[0], "TRACK", 5);
  const std::int16_t dim[3] = {200, 200, 200};
  std::memcpy(&header[6], dim, sizeof dim);
  const float one = 1.0f, half = 0.5f;
  for (int i = 0; i < 3; ++i) std::memcpy(&header[12 + 4 * i], &one, 4);
  const float affine[16] = {1, 0, 0, half, 0, 1, 0, half, 0, 0, 1, half, 0, 0, 0, 1};
  std::memcpy(&header[440], affine, sizeof affine);
  std::memcpy(&header[948], "RAS", 3);
  const std::int32_t count = static_cast<std::int32_t>(streamlines), version = 2, size = 1000;
  std::memcpy(&header[988], &count, 4);
  std::memcpy(&header[992], &version, 4);
  std::memcpy(&header[996], &size, 4);

  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) {
    result.error = path + ": " + std::strerror(errno);
    return result;
  }
  std::atomic<bool> failed{!bench::writeAll(fd, header.data(), header.size(), 0)};
  constexpr std::size_t kBlock = 4096;
  std::atomic<std::uint64_t> points{0};
  runParts((streamlines + kBlock - 1) / kBlock, [&](std::size_t part) {
    const std::size_t begin = part * kBlock, end = std::min(streamlines, begin + kBlock);
    std::vector<char> block;
    block.reserve(at[end] - at[begin]);
    std::vector<float> xyz;
    for (std::size_t i = begin; i < end; ++i) {
      xyz.clear();
      const auto n = static_cast<std::int32_t>(bench::appendStreamline(i, bench::kTractogramSeed, xyz));
      points += static_cast<std::uint64_t>(n);
      const char* pointCount = reinterpret_cast<const char*>(&n);
      block.insert(block.end(), pointCount, pointCount + 4);
      const char* data = reinterpret_cast<const char*>(xyz.data());
      block.insert(block.end(), data, data + xyz.size() * sizeof(float));
    }
    if (!bench::writeAll(fd, block.data(), block.size(), at[begin])) failed = true;
  });
  if (::close(fd) != 0) failed = true;
  result.points = points;
  if (failed) result.error = path + ": cannot write the whole file";
  return result;
}

// The store's load of the `streamlines` of `path` in a fresh process; a failed Measured when
// it kept fewer, or did not borrow a .tck's pages (`mapped`) as it should.
bench::Measured storeLoad(const std::string& path, std::size_t streamlines, bool mapped) {
  return bench::fromChild([&](int fd) {
    bool complete = false;
    const bench::Measured m = bench::timed([&] {
      CurveSource source = CurveSource::open(path);
      const ReadStore read = source.store(source.curveCount());
      complete = read.store != nullptr && read.store->curveCount() == streamlines && read.mapped == mapped;
      // The store is measured as it stands; it goes with the process.
      new ReadStore(read);
      return static_cast<std::size_t>(read.store != nullptr ? read.store->pointCount() : 0);
    });
    return complete ? bench::sendMeasured(fd, &m, 1) : 3;
  });
}

constexpr std::size_t kBaseStreamlines = 1000;

// What a process forked now holds before it loads anything.
double idlePeakBytes() {
  const bench::Measured m = bench::inChild([] { return bench::timed([] { return std::size_t{0}; }); });
  return m.peakBytes;
}

// The files read: a .tck as MRtrix3 writes it (data at an offset aligned for its floats), the
// same as nibabel and DIPY write it (data at an odd offset), and a .trk.
struct FileKind {
  const char* format;  // the file name's extension
  const char* name;    // in the table
  bench::TckDataOffset layout;
};
constexpr FileKind kKinds[] = {{"tck", "tck (MRtrix3)", bench::TckDataOffset::mrtrix},
                               {"tck", "tck (nibabel)", bench::TckDataOffset::nibabel},
                               {"trk", "trk", bench::TckDataOffset::mrtrix}};

bench::TractogramFile writeTractogram(const FileKind& kind, const std::string& path, std::size_t streamlines) {
  return std::strcmp(kind.format, "tck") == 0
             ? bench::writeTractogramTck(path, streamlines, bench::kTractogramSeed, 0, kind.layout)
             : writeTractogramTrk(path, streamlines);
}

// The fixed part of a store load's memory: the least peak of three loads of a small file of
// `format` (code, threads' stacks and arenas, pages in flight) above an idle process forked at
// the same point, and its points.
struct StoreBase {
  double bytes = 0;
  std::uint64_t points = 0;
  std::string error;
};

StoreBase storeBase(const FileKind& kind, const std::string& dir) {
  StoreBase base;
  const std::string path = dir + "/base." + kind.format;
  const bench::TractogramFile file = writeTractogram(kind, path, kBaseStreamlines);
  if (!file.error.empty()) {
    base.error = file.error;
    return base;
  }
  base.points = file.points;
  const double idle = idlePeakBytes();
  double peak = 1e300;
  for (int r = 0; r < 3; ++r) {
    const bench::Measured run = storeLoad(path, kBaseStreamlines, std::strcmp(kind.format, "tck") == 0);
    if (!run.ok) base.error = path + ": the store was not made whole";
    peak = std::min(peak, run.peakBytes);
  }
  base.bytes = peak - idle;
  std::remove(path.c_str());
  return base;
}

// The best time of `runs` reads into polylines, in this process; their count in `curves`.
double polylineSeconds(const std::string& path, int runs, std::size_t& curves) {
  double best = 1e300;
  for (int r = 0; r < runs; ++r) {
    const bench::Measured m = bench::timed([&] {
      CurveSource source = CurveSource::open(path);
      curves = source.polylines(source.curveCount()).size();
      return curves;
    });
    best = std::min(best, m.wall);
  }
  return best;
}

// nibabel's best time, or a negative value without it.
double nibabelSeconds(const std::string& path, int runs, std::size_t& streamlines) {
  const std::string command = std::string("/usr/bin/python3 '") + WIREVIEWER_SOURCE_DIR +
                              "/bench/nibabel_load_seconds.py' '" + path + "' " + std::to_string(runs) +
                              " 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return -1;
  double seconds = -1;
  unsigned long long count = 0;
  if (std::fscanf(pipe, "%lf %llu", &seconds, &count) != 2) seconds = -1;
  if (::pclose(pipe) != 0) seconds = -1;
  streamlines = static_cast<std::size_t>(count);
  return seconds;
}

// The same streamlines as TRX archives, written from the .tck by bench/trx_from_tck.py (zipfile
// and numpy): stored float32 (mapped where its entry lies), deflated float32 (inflated once)
// and stored float16 (converted to floats), each read into the compact store beside the .tck
// (`tckSeconds`) and nibabel's load of the .tck. Memory per point above the .tck's base.
bool trxRows(const std::string& dir, const std::string& tck, std::size_t n, std::uint64_t points, double tckSeconds,
             const StoreBase& base, double nibabel, bench::Summary& summary) {
  const struct {
    const char* container;
    const char* dtype;
    bool mapped;
  } variants[] = {{"stored", "float32", true}, {"deflated", "float32", false}, {"stored", "float16", false}};
  const std::string path = dir + "/tracts.trx";
  for (const auto& v : variants) {
    const std::string command = std::string("/usr/bin/python3 '") + WIREVIEWER_SOURCE_DIR + "/bench/trx_from_tck.py' '" +
                                tck + "' '" + path + "' " + v.container + " " + v.dtype + " >/dev/null";
    if (std::system(command.c_str()) != 0) {
      std::fprintf(stderr, "%s: trx_from_tck.py failed\n", path.c_str());
      return false;
    }
    struct stat info {};
    ::stat(path.c_str(), &info);
    const double megabytes = static_cast<double>(info.st_size) / 1e6;
    const double idle = idlePeakBytes();
    bench::Measured best;
    best.wall = 1e300;
    for (int r = 0; r < 3; ++r) {
      const bench::Measured run = storeLoad(path, n, v.mapped);
      if (!run.ok) {
        std::fprintf(stderr, "%s (%s %s): the store was not made whole%s\n", path.c_str(), v.container, v.dtype,
                     v.mapped ? " from the mapping" : "");
        return false;
      }
      if (run.wall < best.wall) best = run;
    }
    const double perPoint = (best.peakBytes - idle - base.bytes) / static_cast<double>(points - base.points);
    char nibabelText[32] = "no nibabel", ratio[32] = "";
    if (nibabel > 0) {
      std::snprintf(nibabelText, sizeof nibabelText, "%.3f s (.tck)", nibabel);
      std::snprintf(ratio, sizeof ratio, "%.1fx", nibabel / best.wall);
    }
    std::printf("| %zu | trx %s %s%s | %.0f | %.3f s | %.0f | %.1f | — | %s | %s | %.2fx the .tck's store |\n", n,
                v.container, v.dtype, v.mapped ? " (mapped)" : "", megabytes, best.wall, megabytes / best.wall, perPoint,
                nibabelText, ratio, best.wall / tckSeconds);
    std::fflush(stdout);
    const std::string name = std::string("trx ") + v.container + " " + v.dtype;
    if (v.mapped) {
      summary.add(name + " store, time / tck's", n, best.wall / tckSeconds, "1.1", bench::atMost(1.1));
      summary.add(name + " store, resident bytes per point", n, perPoint / 13, "13 B", bench::atMost(1));
    } else if (nibabel > 0) {
      summary.add(name + " store, time / nibabel's tck", n, best.wall / nibabel, "2", bench::atMost(2));
    }
  }
  std::remove(path.c_str());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::size_t> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(static_cast<std::size_t>(std::atol(argv[i])));
  if (sizes.empty()) sizes.push_back(100000);
  // The files go under $TMPDIR (default /tmp): about 1.4 GB each at a million streamlines.
  const char* tmp = std::getenv("TMPDIR");
  std::string dirTemplate = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/bench_formats_XXXXXX";
  if (!::mkdtemp(&dirTemplate[0])) return 1;
  const std::string dir = dirTemplate;

  constexpr int kinds = static_cast<int>(sizeof kKinds / sizeof kKinds[0]);
  StoreBase bases[kinds];
  for (int f = 0; f < kinds; ++f) {
    bases[f] = storeBase(kKinds[f], dir);
    if (!bases[f].error.empty()) {
      std::fprintf(stderr, "%s\n", bases[f].error.c_str());
      return 1;
    }
    std::printf("%s store base: %.1f MiB above an idle process (a load of %zu streamlines)\n", kKinds[f].name,
                bases[f].bytes / (1 << 20), kBaseStreamlines);
  }
  std::printf("\nReading streamline files beside nibabel's nib.streamlines.load (its best of 3, 2 from 1M on):\n"
              "the compact store (best of 3 fresh processes; memory: peak resident set above the base, per\n"
              "input point, mapped pages included) and polylines of doubles (best of 3)\n\n");
  std::printf("| streamlines | format | MB | store | store MB/s | store B/point | polylines | nibabel | "
              "nibabel / store | nibabel / polylines |\n");
  std::printf("|---:|---|---:|---:|---:|---:|---:|---:|---:|---:|\n");
  bench::Summary summary("streamlines");
  for (const std::size_t n : sizes) {
    for (int f = 0; f < kinds; ++f) {
      const char* format = kKinds[f].format;
      const std::string path = dir + "/tracts." + format;
      const bench::TractogramFile file = writeTractogram(kKinds[f], path, n);
      if (!file.error.empty()) {
        std::fprintf(stderr, "%s\n", file.error.c_str());
        return 1;
      }
      const double megabytes = static_cast<double>(file.bytes) / 1e6;
      // A child starts with this process's own pages (the writers' buffers among them).
      const double idle = idlePeakBytes();
      const bool mapped = std::strcmp(format, "tck") == 0;
      bench::Measured best;
      best.wall = 1e300;
      for (int r = 0; r < 3; ++r) {
        const bench::Measured run = storeLoad(path, n, mapped);
        if (!run.ok) {
          std::fprintf(stderr, "%s: the store was not made whole%s\n", path.c_str(), mapped ? " from the mapping" : "");
          return 1;
        }
        if (run.wall < best.wall) best = run;
      }
      const double perPoint =
          (best.peakBytes - idle - bases[f].bytes) / static_cast<double>(file.points - bases[f].points);
      std::size_t polylines = 0;
      const bool withPolylines = file.points <= kMostPolylinePoints;
      const double polylineTime = withPolylines ? polylineSeconds(path, 3, polylines) : -1;
      std::size_t theirs = 0;
      const double nibabel = nibabelSeconds(path, n >= 1000000 ? 2 : 3, theirs);
      if (nibabel > 0 && theirs != n) std::fprintf(stderr, "%s: nibabel read %zu streamlines\n", format, theirs);
      const double storeRate = megabytes / best.wall;
      char polylineText[32] = "—", nibabelText[32] = "no nibabel", ratioStore[32] = "", ratioPolylines[32] = "";
      if (withPolylines) std::snprintf(polylineText, sizeof polylineText, "%.3f s", polylineTime);
      if (nibabel > 0) {
        std::snprintf(nibabelText, sizeof nibabelText, "%.3f s", nibabel);
        std::snprintf(ratioStore, sizeof ratioStore, "%.1fx", nibabel / best.wall);
        if (withPolylines) std::snprintf(ratioPolylines, sizeof ratioPolylines, "%.1fx", nibabel / polylineTime);
      }
      std::printf("| %zu | %s%s | %.0f | %.3f s | %.0f | %.1f | %s | %s | %s | %s |\n", n, kKinds[f].name,
                  mapped ? ", mapped" : "", megabytes, best.wall, storeRate, perPoint, polylineText,
                  nibabelText, ratioStore, ratioPolylines);
      std::fflush(stdout);
      const std::string name(kKinds[f].name);
      if (nibabel > 0) {
        summary.add(name + " store, speed", n, nibabel / best.wall, "nibabel", bench::atLeast(20));
        if (withPolylines) summary.add(name + " polylines, speed", n, nibabel / polylineTime, "nibabel");
      }
      summary.add(name + " store, MB/s", n, storeRate / 1000, "1 GB/s", bench::atLeast(1));
      summary.add(name + " store, resident bytes per point", n, perPoint / 16, "16 B", bench::atMost(1));
      if (f == 0 && !trxRows(dir, path, n, file.points, best.wall, bases[0], nibabel, summary)) return 1;
      std::remove(path.c_str());
    }
  }
  ::rmdir(dir.c_str());
  summary.print();
  return 0;
}

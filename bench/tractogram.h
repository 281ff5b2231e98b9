#pragma once
// Synthetic whole-brain tractograms for the scaling benchmark: the same bytes on every machine
// and for every thread count, written fast enough for 10 million streamlines.
//
// Streamline i has 50-186 points (118 on average), 0.5 mm apart, inside an ellipsoid of
// 136 x 168 x 116 mm around the origin (RAS millimetres, a brain's size). Each follows one of
// three families of smooth paths, as whole-brain tracking gives them: left-right arcs that
// bend upwards (commissural), front-back arcs (association) and up-down fans (projection),
// with a little noise in every step, turned back inwards near the ellipsoid's surface.
//
// Everything about streamline i comes from its own splitmix64 stream (its index and the
// seed), with +, -, *, / and sqrt only (no <random> distributions, no libm functions whose
// last bit differs between libraries), so neither the machine nor the number of threads
// that write the file changes a byte.
//
// The .tck file: the text header (`mrtrix tracks`, `datatype: Float32LE`, `count`,
// `file: . 256`, `END`) padded with newlines to 256 bytes, then per streamline its points as
// float32 triplets and a NaN triplet, and one Inf triplet at the end.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "bench_wires.h"
#include "thread_runner.h"

namespace bench {

// Where the benchmarks keep the synthetic tractograms they write once, for the next run:
// $WIREVIEWER_BENCH_DATA, else wireviewer-bench-data under $TMPDIR (default /tmp).
inline std::string benchDataDirectory() {
  const char* dir = std::getenv("WIREVIEWER_BENCH_DATA");
  if (dir != nullptr && *dir != '\0') return dir;
  const char* tmp = std::getenv("TMPDIR");
  return std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/wireviewer-bench-data";
}

constexpr std::size_t kTractMinPoints = 50;
constexpr std::size_t kTractMaxPoints = 186;
constexpr double kTractStepMm = 0.5;
// The ellipsoid's half axes in millimetres (x: left-right, y: back-front, z: down-up).
constexpr double kBrainHalfAxes[3] = {68.0, 84.0, 58.0};
constexpr std::uint64_t kTractogramSeed = 17;
constexpr std::size_t kTckHeaderBytes = 256;

// The random stream of streamline `index`: its first draw is the point count.
inline SplitMix64 streamlineRandom(std::size_t index, std::uint64_t seed) {
  return SplitMix64((static_cast<std::uint64_t>(index) + 1) * 0xd1b54a32d192ed03ull ^ seed * 0x9e3779b97f4a7c15ull);
}

inline std::size_t streamlinePointCount(SplitMix64& random) {
  return kTractMinPoints + static_cast<std::size_t>(random.next() % (kTractMaxPoints - kTractMinPoints + 1));
}

// Appends the float32 triplets of streamline `index` to `out`; returns its point count.
inline std::size_t appendStreamline(std::size_t index, std::uint64_t seed, std::vector<float>& out) {
  SplitMix64 random = streamlineRandom(index, seed);
  const std::size_t n = streamlinePointCount(random);
  const double* a = kBrainHalfAxes;
  // A start well inside: uniform in the ellipsoid shrunk to 80 %.
  double u[3];
  do {
    for (double& c : u) c = random.between(-1.0, 1.0);
  } while (u[0] * u[0] + u[1] * u[1] + u[2] * u[2] > 0.64);
  double p[3] = {u[0] * a[0], u[1] * a[1], u[2] * a[2]};
  const std::uint64_t family = random.next() % 3;
  const double bend = random.between(0.004, 0.012);  // 1/mm: how fast the path turns
  auto field = [&](double f[3]) {
    if (family == 0) {  // left-right, bending up towards the midline's top
      f[0] = 1.0, f[1] = 0.1 * p[1] / a[1], f[2] = -bend * p[0] * 4.0;
    } else if (family == 1) {  // back-front
      f[0] = 0.1 * p[0] / a[0], f[1] = 1.0, f[2] = -bend * p[1] * 4.0;
    } else {  // down-up, fanning out
      f[0] = bend * p[0] * 4.0, f[1] = bend * p[1] * 2.0, f[2] = 1.0;
    }
  };
  auto normalise = [](double v[3]) {
    const double len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (len < 1e-12) {
      v[0] = 1.0, v[1] = 0.0, v[2] = 0.0;
      return;
    }
    for (int k = 0; k < 3; ++k) v[k] /= len;
  };
  double d[3];
  field(d);
  if (random.next() & 1) d[0] = -d[0], d[1] = -d[1], d[2] = -d[2];
  normalise(d);
  const std::size_t at = out.size();
  out.resize(at + 3 * n);
  float* w = out.data() + at;
  for (std::size_t i = 0; i < n; ++i) {
    for (int k = 0; k < 3; ++k) w[3 * i + static_cast<std::size_t>(k)] = static_cast<float>(p[k]);
    double f[3];
    field(f);
    normalise(f);
    const double along = f[0] * d[0] + f[1] * d[1] + f[2] * d[2];
    const double s = along < 0 ? -0.08 : 0.08;
    for (int k = 0; k < 3; ++k) d[k] += s * f[k] + random.between(-0.06, 0.06);
    // Near the surface, turn inwards (along the ellipsoid's inward normal).
    const double q = p[0] * p[0] / (a[0] * a[0]) + p[1] * p[1] / (a[1] * a[1]) + p[2] * p[2] / (a[2] * a[2]);
    if (q > 0.81) {
      double g[3] = {-p[0] / (a[0] * a[0]), -p[1] / (a[1] * a[1]), -p[2] / (a[2] * a[2])};
      normalise(g);
      const double push = (q - 0.81) * 4.0;
      for (int k = 0; k < 3; ++k) d[k] += push * g[k];
    }
    normalise(d);
    for (int k = 0; k < 3; ++k) p[k] += kTractStepMm * d[k];
  }
  return n;
}

struct TractogramFile {
  std::size_t streamlines = 0;
  std::uint64_t points = 0;
  std::uint64_t bytes = 0;
  std::string error;  // empty when written whole
};

// Where a .tck's data starts: at kTckHeaderBytes, a multiple of 4 as MRtrix3's tckedit writes
// it, or right after the header's text, as nibabel writes it (here at an offset one past a
// multiple of 4, so never aligned for its floats).
enum class TckDataOffset { mrtrix, nibabel };

inline std::string tckHeader(std::size_t streamlines, TckDataOffset layout = TckDataOffset::mrtrix) {
  const std::string fields = "mrtrix tracks\ndatatype: Float32LE\ncount: " + std::to_string(streamlines) +
                             "\ntotal_count: " + std::to_string(streamlines) + "\nfile: . ";
  if (layout == TckDataOffset::mrtrix) {
    std::string header = fields + std::to_string(kTckHeaderBytes) + "\nEND\n";
    header.resize(kTckHeaderBytes, '\n');
    return header;
  }
  // The offset is written into the header it ends: grow it until it holds itself.
  std::size_t offset = 1;
  for (;;) {
    const std::size_t size = fields.size() + std::to_string(offset).size() + 5;
    if (size <= offset) break;
    offset = size + (4 + 1 - size % 4) % 4;
  }
  std::string header = fields + std::to_string(offset) + "\nEND\n";
  header.resize(offset, '\n');
  return header;
}

inline bool writeAll(int fd, const void* data, std::size_t size, std::uint64_t offset) {
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::pwrite(fd, bytes, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<std::size_t>(n);
    offset += static_cast<std::uint64_t>(n);
  }
  return true;
}

// Writes the .tck file of `streamlines` streamlines to `path` on up to `threads` threads
// (0: every usable core). The bytes depend on `streamlines` and `seed` alone.
inline TractogramFile writeTractogramTck(const std::string& path, std::size_t streamlines,
                                         std::uint64_t seed = kTractogramSeed, unsigned threads = 0,
                                         TckDataOffset layout = TckDataOffset::mrtrix) {
  const std::string header = tckHeader(streamlines, layout);
  const std::uint64_t dataOffset = header.size();
  TractogramFile result;
  result.streamlines = streamlines;
  // Pass 1: every streamline's place in the file (its points and its NaN triplet).
  std::vector<std::uint64_t> firstTriplet(streamlines + 1, 0);
  for (std::size_t i = 0; i < streamlines; ++i) {
    SplitMix64 random = streamlineRandom(i, seed);
    firstTriplet[i + 1] = firstTriplet[i] + streamlinePointCount(random) + 1;
  }
  result.points = firstTriplet[streamlines] - streamlines;
  result.bytes = dataOffset + (firstTriplet[streamlines] + 1) * 12;

  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) {
    result.error = path + ": " + std::strerror(errno);
    return result;
  }
  std::atomic<bool> failed{!writeAll(fd, header.data(), header.size(), 0)};
  // Pass 2: blocks of streamlines, each generated and written at its place.
  constexpr std::size_t kBlock = 4096;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  RunOptions options;
  options.threads = threads;
  runParts((streamlines + kBlock - 1) / kBlock, [&](std::size_t part) {
    if (failed.load()) return;
    const std::size_t begin = part * kBlock, end = std::min(streamlines, begin + kBlock);
    std::vector<float> block;
    block.reserve((firstTriplet[end] - firstTriplet[begin]) * 3);
    for (std::size_t i = begin; i < end; ++i) {
      appendStreamline(i, seed, block);
      block.insert(block.end(), {nan, nan, nan});
    }
    if (!writeAll(fd, block.data(), block.size() * sizeof(float), dataOffset + firstTriplet[begin] * 12)) {
      failed = true;
    }
  }, options);
  const float inf = std::numeric_limits<float>::infinity();
  const float end[3] = {inf, inf, inf};
  if (!writeAll(fd, end, sizeof end, dataOffset + firstTriplet[streamlines] * 12)) failed = true;
  if (::close(fd) != 0) failed = true;
  if (failed) result.error = path + ": cannot write the whole file (" + std::strerror(errno) + ")";
  return result;
}

// The box the points of a .tck written as above lie in: its data mapped and scanned (NaN and Inf
// triplets left out). False when the file cannot be read.
inline bool tckBounds(const std::string& path, float lo[3], float hi[3]) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  struct stat s {};
  std::vector<char> head(4096);
  const ssize_t got = ::fstat(fd, &s) == 0 ? ::pread(fd, head.data(), head.size(), 0) : -1;
  const std::string text(head.data(), got > 0 ? static_cast<std::size_t>(got) : 0);
  const std::size_t at = text.find("\nfile: . ");
  if (at == std::string::npos) {
    ::close(fd);
    return false;
  }
  const std::uint64_t offset = std::strtoull(text.c_str() + at + 9, nullptr, 10);
  for (int a = 0; a < 3; ++a) {
    lo[a] = std::numeric_limits<float>::infinity();
    hi[a] = -std::numeric_limits<float>::infinity();
  }
  std::vector<float> chunk(3 << 20);
  for (std::uint64_t pos = offset; pos + 12 <= static_cast<std::uint64_t>(s.st_size);) {
    const ssize_t n = ::pread(fd, chunk.data(), chunk.size() * sizeof(float), static_cast<off_t>(pos));
    if (n < 12) break;
    const std::size_t triplets = static_cast<std::size_t>(n) / 12;
    for (std::size_t t = 0; t < triplets; ++t) {
      const float* p = &chunk[t * 3];
      if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) continue;
      for (int a = 0; a < 3; ++a) {
        lo[a] = std::min(lo[a], p[a]);
        hi[a] = std::max(hi[a], p[a]);
      }
    }
    pos += triplets * 12;
  }
  ::close(fd);
  return lo[0] <= hi[0];
}

// A .tck of one straight streamline from corner `lo` to corner `hi`: a picture framed as a set
// in that box is, with next to nothing drawn.
inline bool writeCornerTck(const std::string& path, const float lo[3], const float hi[3]) {
  const std::string header = tckHeader(1);
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  const float data[12] = {lo[0], lo[1], lo[2], hi[0], hi[1], hi[2], nan, nan, nan, inf, inf, inf};
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  const bool ok = writeAll(fd, header.data(), header.size(), 0) && writeAll(fd, data, sizeof data, header.size());
  return ::close(fd) == 0 && ok;
}

}  // namespace bench

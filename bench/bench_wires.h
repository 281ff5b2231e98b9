#pragma once
// Deterministic benchmark wires, shared by the benchmarks in this directory, and what else
// they share: the input sizes they run, the bytes a model holds, and the row of a size that
// was skipped for want of memory.
//
// A wire of N input points is a set of curves of 20-200 points each (as real curve sets
// have), summing to exactly N. Each curve is a smooth random walk: steps of 0.02-0.05 whose
// direction turns a little at every point, starting anywhere in [-1, 1]^3. The generator is
// self-contained (splitmix64, no <random> distributions, whose output differs between
// standard libraries), so every platform builds the same wires, and the text form prints
// every coordinate with %.17g, so reading the text back gives the polylines bit for bit.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "vec3.h"
#include "wire_model.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace bench {

// splitmix64: tiny, fast and the same everywhere.
class SplitMix64 {
 public:
  explicit SplitMix64(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
  }
  // Uniform in [0, 1) with 53 random bits.
  double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
  double between(double lo, double hi) { return lo + (hi - lo) * unit(); }
  // Uniform in [lo, hi].
  std::size_t between(std::size_t lo, std::size_t hi) {
    return lo + static_cast<std::size_t>(next() % (hi - lo + 1));
  }

 private:
  std::uint64_t state_;
};

constexpr std::size_t kMinCurvePoints = 20;
constexpr std::size_t kMaxCurvePoints = 200;

// Point counts of the curves of an N-point wire: each in [20, 200], summing to N (N >= 20).
inline std::vector<std::size_t> curveLengths(std::size_t inputPoints, SplitMix64& random) {
  std::vector<std::size_t> lengths;
  std::size_t left = inputPoints;
  while (left > 0) {
    std::size_t n = random.between(kMinCurvePoints, kMaxCurvePoints);
    if (n >= left) {
      n = left;
    } else if (left - n < kMinCurvePoints) {
      // Never leave a remainder too short for a curve of its own.
      n = left <= kMaxCurvePoints ? left : left - kMinCurvePoints;
    }
    lengths.push_back(n);
    left -= n;
  }
  return lengths;
}

// The polylines of wire number `seed` with `inputPoints` points in all.
inline std::vector<Polyline> makeWire(std::size_t inputPoints, std::uint64_t seed) {
  SplitMix64 random(seed * 0x2545f4914f6cdd1dull + inputPoints);
  std::vector<Polyline> wire;
  for (const std::size_t n : curveLengths(inputPoints, random)) {
    Polyline& line = wire.emplace_back();
    line.reserve(n);
    Vec3d p{random.between(-1.0, 1.0), random.between(-1.0, 1.0), random.between(-1.0, 1.0)};
    Vec3d d{random.between(-1.0, 1.0), random.between(-1.0, 1.0), random.between(-1.0, 1.0)};
    for (std::size_t i = 0; i < n; ++i) {
      line.push_back(p);
      // Turn the direction a little, keep it a unit vector, step on.
      d = {d.x + random.between(-0.3, 0.3), d.y + random.between(-0.3, 0.3), d.z + random.between(-0.3, 0.3)};
      double len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
      if (len < 1e-9) {
        d = {1.0, 0.0, 0.0};
        len = 1.0;
      }
      d = {d.x / len, d.y / len, d.z / len};
      const double step = random.between(0.02, 0.05);
      p = {p.x + d.x * step, p.y + d.y * step, p.z + d.z * step};
    }
  }
  return wire;
}

// The curve file text of a wire: the curve count, then per curve its point count and one
// "x y z" line per point, every coordinate printed with %.17g.
inline std::string curveText(const std::vector<Polyline>& wire) {
  std::string text = std::to_string(wire.size()) + "\n";
  char buffer[96];
  for (const Polyline& line : wire) {
    text += std::to_string(line.size()) + "\n";
    for (const Vec3d& p : line) {
      const int written = std::snprintf(buffer, sizeof buffer, "%.17g %.17g %.17g\n", p.x, p.y, p.z);
      text.append(buffer, static_cast<std::size_t>(written));
    }
  }
  return text;
}

// Writes the curve file of a wire; false if the file could not be written whole.
inline bool writeCurveFile(const std::string& path, const std::vector<Polyline>& wire) {
  const std::string text = curveText(wire);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  return std::fclose(f) == 0 && written;
}

inline std::size_t sampleCount(const WireModel& model) {
  std::size_t n = 0;
  for (const std::vector<Vec3d>& s : model.samples) n += s.size();
  return n;
}

// The bytes a model holds in its lists.
//   payload: capacity() * sizeof(element) of every list (the outer lists included);
//   blocks:  what the allocator hands out for them: with glibc, every non-empty list's block
//            is malloc_usable_size() plus the 8-byte chunk header in front of it (16-byte
//            steps, 32 bytes at least); elsewhere the payload.
struct ModelBytes {
  std::size_t payload = 0;
  std::size_t blocks = 0;
  std::size_t allocations = 0;
};

template <class T>
void addList(ModelBytes& bytes, const std::vector<T>& list) {
  if (list.capacity() == 0) return;
  const std::size_t payload = list.capacity() * sizeof(T);
  bytes.payload += payload;
  ++bytes.allocations;
#if defined(__GLIBC__)
  bytes.blocks += malloc_usable_size(const_cast<T*>(list.data())) + sizeof(std::size_t);
#else
  bytes.blocks += payload;
#endif
}

inline ModelBytes modelBytes(const WireModel& model) {
  ModelBytes bytes;
  addList(bytes, model.polylines);
  for (const Polyline& p : model.polylines) addList(bytes, p);
  addList(bytes, model.samples);
  for (const std::vector<Vec3d>& s : model.samples) addList(bytes, s);
  addList(bytes, model.tubes);
  for (const TubeMesh& t : model.tubes) {
    addList(bytes, t.path);
    addList(bytes, t.contour);
    addList(bytes, t.contours);
    for (const std::vector<Vec3f>& ring : t.contours) addList(bytes, ring);
    addList(bytes, t.normals);
    for (const std::vector<Vec3f>& n : t.normals) addList(bytes, n);
  }
  addList(bytes, model.constraints);
  for (const PointConstraint& c : model.constraints) addList(bytes, c);
  return bytes;
}

// The input point counts of a run: the arguments from argv[first] on, 1k, 10k and 100k if none.
inline std::vector<std::size_t> inputSizes(int argc, char** argv, int first = 1) {
  std::vector<std::size_t> sizes;
  for (int i = first; i < argc; ++i) sizes.push_back(std::strtoull(argv[i], nullptr, 10));
  if (sizes.empty()) sizes = {1000, 10000, 100000};
  return sizes;
}

// About what a model takes per input point, built with the wire settings.
constexpr double kModelBytesPerPoint = 26000;

// Whether a size whose run needs about `needBytes` fits into `availableBytes` (0: unknown,
// taken as fitting). If not, prints the row of a table of `columns` columns that says the size
// was skipped: the input points, "skipped: <what> about X GiB, Y GiB available", empty cells.
inline bool fitsOrSkip(std::size_t points, const char* what, double needBytes, double availableBytes,
                       int columns) {
  if (availableBytes <= 0 || needBytes <= availableBytes) return true;
  std::printf("| %zu | skipped: %s about %.1f GiB, %.1f GiB available |", points, what, needBytes / (1 << 30),
              availableBytes / (1 << 30));
  for (int i = 2; i < columns; ++i) std::printf(" |");
  std::printf("\n");
  return false;
}

}  // namespace bench

// Writes a synthetic whole-brain tractogram (bench/tractogram.h) as a .tck file: the file the
// scaling benchmark reads, for trying a size by hand in the viewer, nibabel or mrview.
//
//   make_tractogram STREAMLINES FILE.tck [THREADS]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tractogram.h"

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: make_tractogram STREAMLINES FILE.tck [THREADS]\n");
    return 2;
  }
  char* end = nullptr;
  const unsigned long long streamlines = std::strtoull(argv[1], &end, 10);
  if (*end != '\0' || streamlines == 0) {
    std::fprintf(stderr, "make_tractogram: the streamline count must be a positive whole number, not '%s'\n", argv[1]);
    return 2;
  }
  const unsigned threads = argc > 3 ? static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10)) : 0;
  const auto start = std::chrono::steady_clock::now();
  const bench::TractogramFile file =
      bench::writeTractogramTck(argv[2], static_cast<std::size_t>(streamlines), bench::kTractogramSeed, threads);
  if (!file.error.empty()) {
    std::fprintf(stderr, "make_tractogram: %s\n", file.error.c_str());
    return 1;
  }
  std::printf("wrote %s: %zu streamlines, %llu points, %llu bytes, %.2f s\n", argv[2], file.streamlines,
              static_cast<unsigned long long>(file.points), static_cast<unsigned long long>(file.bytes),
              std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  return 0;
}

#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "curve_store.h"
#include "sample_values.h"
#include "uniform_grid.h"
#include "vec3.h"

// The samples of a wire sorted into a uniform grid, to find the distance from any point to
// the nearest of them. Each sample is kept as a float triplet (12 bytes) in the order of its
// cell, and each cell as the index of its first sample (8 bytes; about one cell per 16
// samples, more for a flat box): about 12.5 bytes per sample, some 240 bytes per input point
// at 20 samples per segment, and 8 bytes per cell more while it is built. Building evaluates the smooth curves twice (to count, then to place) on every
// core instead of holding them in between.
//
// The answer is exact: the distance to the nearest sample, as the samples are held (each
// coordinate the float nearest the sampler's double), computed in double as
// sqrt(dx*dx + dy*dy + dz*dz) with d = query - sample; the same number a brute-force loop
// over all samples gives, bit for bit. Cells are visited from the query's own outwards and
// a cell only while its box could hold a sample nearer than the best so far.
class SampleGrid {
 public:
  SampleGrid() = default;

  // The samples of every curve of `curves` at n per segment, on up to `threads` threads
  // (0: every usable core). Points that are not finite are left out.
  static SampleGrid build(const CurveStore& curves, int samplesPerSegment, unsigned threads = 0);

  std::uint64_t sampleCount() const { return xyz_.size() / 3; }
  bool empty() const { return xyz_.empty(); }

  // The squared distance from q to the nearest sample, when it is at most `boundSquared`;
  // otherwise (and for an empty grid or a q that is not finite) +infinity. A bound known to
  // be at least the answer (the distance of any one sample) makes the search short.
  double nearestSquared(const Vec3d& q, double boundSquared) const;
  // The distance from q to the nearest sample: +infinity for an empty grid, NaN for a q that
  // is not finite.
  double nearest(const Vec3d& q) const;

  // Heap bytes held: samples and cell starts.
  std::uint64_t heapBytes() const { return xyz_.capacity() * sizeof(float) + start_.capacity() * sizeof(std::uint64_t); }

 private:
  UniformGrid grid_;
  std::vector<std::uint64_t> start_;  // one per cell and one more: the cell's first sample
  std::vector<float> xyz_;            // the samples, cell by cell
};

// For every sample of every curve of `from` (n per segment), rounded to float as `to` holds
// its samples, the distance to the nearest sample of `to`, in the sampler's order: exactly 0
// where the two wires share a sample. Consecutive samples are close, so each search is
// bounded by the last answer plus the step between the two samples (the triangle
// inequality), which keeps every search to a few cells. On up to `threads` threads.
SampleValues distancesToSamples(const CurveStore& from, const SampleGrid& to, int samplesPerSegment,
                                unsigned threads = 0);

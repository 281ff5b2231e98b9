#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "curve_store.h"
#include "sample_values.h"
#include "uniform_grid.h"
#include "value_run.h"
#include "vec3.h"

// The segments of a wire, each as a sphere that holds its samples, sorted into a uniform grid
// to find the distance from a point to the nearest sample of the wire. The samples themselves
// are not held: a segment that could hold a nearer sample is evaluated from the store's points
// when a search needs it. Each segment takes 24 bytes (its sphere as four floats, its curve
// and its index in the curve), each cell 4 bytes (its first segment; about a cell for eight
// segments over the box, at most one for four): under 25 bytes a segment, against 12.5 bytes
// a sample (240 a segment) for holding the samples. The store is shared, not copied. A segment whose sphere
// is wider than a cell is kept in a list of its own, searched whole.
//
// The answer is exact and the same as holding every sample: the distance to the nearest
// sample, each sample as it would be held (each coordinate the float nearest the sampler's
// double), computed in double as sqrt(dx*dx + dy*dy + dz*dz) with d = query - sample; the
// number a brute-force loop over all samples gives, bit for bit. A segment is ruled out only
// when its sphere, widened against rounding, lies farther than the best sample so far.
class SegmentIndex {
 public:
  SegmentIndex() = default;

  // The segments of every curve of `curves` at n samples per segment, on up to `threads`
  // threads (0: every usable core). Samples that are not finite are left out, and curves the
  // store no longer holds.
  // An index of 2^32 or more segments (some 100 GB) is not made: it is left empty.
  static SegmentIndex build(const CurveStore& curves, int samplesPerSegment, unsigned threads = 0);

  std::uint64_t segmentCount() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  int samplesPerSegment() const { return n_; }

  // Heap bytes held: segments and cells (the store's points apart).
  std::uint64_t heapBytes() const;

  // One entry: the sphere around a segment's samples, and which segment it is.
  struct Entry {
    float centre[3];
    float radius;
    std::uint32_t curve;
    std::uint32_t segment;
  };

  // For each of `count` queries q[i] (finite), the squared distance to the nearest sample,
  // given an upper bound bound[i] of that distance (not squared): best[i] is set to it.
  // Queries near each other (a run of samples) share one walk of the grid. `cache` keeps
  // the segments' samples between calls on one thread.
  class SampleCache;
  void nearestOfRun(const Vec3d* q, const double* bound, std::size_t count, double* best, SampleCache& cache) const;
  // An upper bound of the distance from finite q to the nearest sample (+infinity for an
  // empty index): the far side of a sphere near it.
  double boundNear(const Vec3d& q) const;

 private:
  // Calls consider(entry) for every entry that may lie within `around` of `centre`.
  template <class Consider>
  void forEntriesNear(const Vec3d& centre, double around, const Consider& consider) const;

  CurveStore curves_;
  int n_ = 20;
  UniformGrid grid_;
  std::vector<Entry> entries_;         // cell by cell, then the long segments
  std::vector<std::uint32_t> start_;   // one per cell and one more: the cell's first entry
  float reachMost_ = 0.0f;             // the largest radius of an entry in a cell
  std::uint64_t longFirst_ = 0;        // entries from here on have a radius above a cell's edge
};

// Evaluated segments, kept while a thread searches (about 160 KB).
class SegmentIndex::SampleCache {
 public:
  SampleCache();
  ~SampleCache();
  SampleCache(const SampleCache&) = delete;
  SampleCache& operator=(const SampleCache&) = delete;

  // One segment's samples as a search holds them (segment_index.cpp).
  struct Slot;

 private:
  friend class SegmentIndex;
  std::vector<Slot> slots_;
};

// For every sample of every curve of `from` (n per segment, rounded to float as the index's
// samples are), the distance to the nearest sample of `to`, in the sampler's order: exactly 0
// where the two wires share a sample, +infinity against an empty index, NaN for a sample
// that is not finite or a curve the store no longer holds. Each segment's samples are looked
// up together, bounded by the last answer before them plus their step from it (the triangle
// inequality). False, with `values` left as it was, when the watcher cancelled. With a
// watcher, curves are handed out in parts small enough that every thread has some, so the
// calling thread only watches.
// `atPoints` keeps only the samples at the curves' points (a segment's last sample, and the
// curve's first), one value a point laid out as samples at 2 per segment: the same values
// there, for a twentieth of the memory and of the work.
bool distancesToSegments(const CurveStore& from, const SegmentIndex& to, int samplesPerSegment, SampleValues& values,
                         const ValueRun& run = {}, bool atPoints = false);

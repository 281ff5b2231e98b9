#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "curve_store.h"
#include "sample_values.h"
#include "uniform_grid.h"
#include "value_run.h"
#include "vec3.h"

// The segments of a wire sorted into a uniform grid, to find the distance from a point to the
// nearest sample of the wire. The samples themselves are not held: a segment that could hold
// a nearer sample is evaluated from the store's points when a search needs it. Each segment
// is held as a sphere that holds its samples and, tighter, a tube round its chord that holds
// them too (the chord in steps of a power of two, so that it is exact in double): 28 bytes
// with its number over every curve. Each cell takes 6 bytes (its first segment and how far
// its segments reach out of it; about a cell for three segments over the box, at most two),
// each curve 4 (its first segment): under 32 bytes a segment, against 12.5 bytes a sample
// (240 a segment) for holding the samples. The store is shared, not copied. A segment whose
// sphere is wider than a cell is kept in a list of its own as a sphere (24 bytes), searched
// whole.
//
// The answer is exact and the same as holding every sample: the distance to the nearest
// sample, each sample as it would be held (each coordinate the float nearest the sampler's
// double), computed in double as sqrt(dx*dx + dy*dy + dz*dz) with d = query - sample; the
// number a brute-force loop over all samples gives, bit for bit. A segment is ruled out only
// when its sphere or its tube, widened against rounding, lies farther than the best sample
// so far. The cells are searched nearest first, so that the samples found first narrow the
// search of the rest.
// One segment's samples as a search holds them (segment_index.cpp).
struct SegmentSamples;

class SegmentIndex {
 public:
  SegmentIndex() = default;

  // The segments of every curve of `curves` at n samples per segment, on up to `threads`
  // threads (0: every usable core). Samples that are not finite are left out, and curves the
  // store no longer holds.
  // An index of 2^32 or more segments (some 100 GB) is not made: it is left empty.
  static SegmentIndex build(const CurveStore& curves, int samplesPerSegment, unsigned threads = 0);

  std::uint64_t segmentCount() const { return entries_.size() + long_.size(); }
  bool empty() const { return segmentCount() == 0; }
  int samplesPerSegment() const { return n_; }

  // Heap bytes held: segments, cells and curves (the store's points apart).
  std::uint64_t heapBytes() const;

  // A segment in a cell: the sphere around its samples, the chord through the sphere's centre
  // from centre - halfChord to centre + halfChord (in chord steps) and the tube round the chord
  // (in tube steps) that holds them too, and which segment it is, counted over every curve.
  struct Entry {
    float centre[3];
    float radius;
    std::int16_t halfChord[3];
    std::uint16_t tube;
    std::uint32_t segment;
  };
  // A segment that reaches out of any cell: the sphere around its samples.
  struct LongEntry {
    float centre[3];
    float radius;
    std::uint32_t curve;
    std::uint32_t segment;
  };

  // For each of `count` queries q[i] (finite), the squared distance to the nearest sample,
  // given an upper bound bound[i] of that distance (not squared): best[i] is set to it.
  // Queries near each other (a run of samples) share one walk of the grid. `cache` keeps
  // the segments' samples between calls on one thread.
  // Where `nearest` is given, nearest[i] is set to the segment (counted over every curve) that
  // holds that sample, or to kNoSegment.
  class SampleCache;
  static constexpr std::uint32_t kNoSegment = UINT32_MAX;
  void nearestOfRun(const Vec3d* q, const double* bound, std::size_t count, double* best, SampleCache& cache,
                    std::uint32_t* nearest = nullptr) const;
  // The squared distance from q to the nearest sample of `segment` and of the two beside it in
  // the count over every curve (+infinity where they hold none): a bound of a search near
  // where that segment held the nearest sample, as the one before on a curve often is.
  double nearSegment(const Vec3d& q, std::uint32_t segment, SampleCache& cache) const;
  // An upper bound of the distance from finite q to the nearest sample (+infinity for an
  // empty index): the far side of a sphere near it.
  double boundNear(const Vec3d& q) const;

 private:
  // The samples of `segment`, from the cache or evaluated into it.
  const SegmentSamples& samplesOf(std::uint32_t segment, SampleCache& cache) const;
  // Sets each cell's reach from its entries, and the largest, on up to `threads` threads.
  void findReach(unsigned threads);
  // Calls capsule(entry) for every entry in a cell, and sphere(entry) for every long one, that
  // may lie within around() of `centre`, the cells nearest first; around() may narrow meanwhile.
  template <class Around, class Capsule, class Sphere>
  void forEntriesNear(const Vec3d& centre, const Around& around, const Capsule& capsule, const Sphere& sphere) const;

  CurveStore curves_;
  int n_ = 20;
  UniformGrid grid_;
  double chordStep_ = 1.0;              // a half chord's unit: a power of two, 32767 of them at least a cell's edge
  double tubeStep_ = 1.0;               // a tube's and a cell's reach's: 65535 of them at least a cell's edge
  std::vector<std::uint32_t> firstSegment_;  // one per curve and one more: its first segment
  std::vector<Entry> entries_;          // cell by cell
  std::vector<LongEntry> long_;         // the segments that reach farther than a cell's edge
  std::vector<std::uint32_t> start_;    // one per cell and one more: the cell's first entry
  std::vector<std::uint16_t> reach_;    // one per cell: how far its entries' samples lie out of it, in tube steps
  double reachMost_ = 0.0;              // the largest reach of a cell
};

// Evaluated segments, kept while a thread searches (512 of them, about 320 KB).
class SegmentIndex::SampleCache {
 public:
  SampleCache();
  ~SampleCache();
  SampleCache(const SampleCache&) = delete;
  SampleCache& operator=(const SampleCache&) = delete;

  using Slot = SegmentSamples;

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

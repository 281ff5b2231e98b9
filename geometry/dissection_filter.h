#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "curve_groups.h"
#include "curve_index.h"
#include "curve_store.h"
#include "dissection.h"
#include "wire_settings.h"

// Which curves of one wire a dissection shows, kept up to date as the dissection changes.
//
// apply() computes again only what changed since the last call: a region that did not move
// keeps the curves found to touch it, so moving one region re-tests the curves near that
// region alone (found through the curve index), and a new length window compares lengths
// already measured. Many new regions at once (a loaded dissection) are looked up together in
// one read of the index, and the regions are combined curve by curve from their hits, so ten
// thousand small regions cost about what the curves near them cost, not ten thousand passes.
// Only a curve that touches every include region can be shown, so while there is one, exclude
// regions are tested against those curves alone (and against the ones earlier includes let
// through, which they keep): the answer is the same as testing every curve against every
// region, at the cost of the include's curves. What it needs is built once, on first use: the curve index when the
// first region is applied, each kind of length when the first window of that kind is. A
// wire that is never dissected pays nothing.
//
// Membership is exact on the drawn curve (region_membership.h); a curve of a mapped store
// whose file has shrunk is not shown. The work runs on up to `threads` threads (0: every
// usable core); apply() itself is called from one thread at a time.
class DissectionFilter {
 public:
  explicit DissectionFilter(std::shared_ptr<const CurveStore> store, unsigned threads = 0,
                            std::int32_t samplesPerSegment = kSamplesPerSegment);

  // Brings shown() up to date with the dissection's regions and length window (the slab
  // selects nothing).
  void apply(const Dissection& dissection) { apply(dissection, {}); }
  // The same, asking keepGoing(regions done, regions to look up) before each step of up to
  // kRegionsPerStep regions to look up (new ones, and exclude regions kept whose curves to test
  // grew), on the calling thread. When it says false, apply() stops and returns false with
  // everything as before the call: shown(), the hits kept, the lengths.
  using KeepGoing = std::function<bool(std::size_t done, std::size_t total)>;
  static constexpr std::size_t kRegionsPerStep = 1024;
  bool apply(const Dissection& dissection, const KeepGoing& keepGoing);
  // The costly part of apply() alone (the index, the hits of new regions, the lengths), for a
  // worker thread: shown() and shownCount() stay as they are, and may be read meanwhile by
  // another thread (nothing else may be called). An apply() of the same dissection afterwards
  // only combines what was found. False, with everything as before, when keepGoing stopped it.
  bool prepare(const Dissection& dissection, const KeepGoing& keepGoing);
  // What an apply() of the dissection would do beyond combining what is known: how many regions
  // it would look up (new ones, and kept excludes to test on more curves), and whether it would
  // build the index or measure every curve's length first. Reads what is kept; changes nothing.
  struct Work {
    std::size_t regions = 0;
    bool index = false;
    bool lengths = false;
  };
  Work pendingWork(const Dissection& dissection) const;
  // The wire's named groups, which the dissection's choice of groups picks from (null: none;
  // every curve is then ungrouped). Taken at the next apply().
  void setGroups(std::shared_ptr<const CurveGroups> groups) { groups_ = std::move(groups); }

  // One entry per curve, 1 where the curve is shown; every curve before the first apply().
  const std::vector<std::uint8_t>& shown() const { return shown_; }
  std::size_t shownCount() const { return shownCount_; }
  std::size_t curveCount() const { return store_->curveCount(); }
  const CurveStore& store() const { return *store_; }
  const std::shared_ptr<const CurveStore>& sharedStore() const { return store_; }

  // The index, once a region has asked for it; null before.
  const CurveIndex* index() const { return index_.get(); }
  // The lengths of every curve, once a window of that kind has asked for them; empty before.
  const std::vector<double>& lengths(LengthMeasure measure) const;
  // The lengths of every curve, measured now if no window asked for them yet (and kept).
  const std::vector<double>& measuredLengths(LengthMeasure measure) { return ensureLengths(measure); }
  // Bytes held beyond the store: the index, the lengths and the curves each region touches.
  std::uint64_t heapBytes() const;

  // Which curves touch the region: bit c % 64 of word c / 64, computed now, without the cache.
  std::vector<std::uint64_t> touching(const Region& region);

 private:
  // The curves that touch one region, ascending: as many entries as curves touch it, so
  // thousands of small regions take little more than the curves they hold.
  struct RegionHits {
    Region region;  // its kind does not matter to the hits
    std::vector<std::uint32_t> curves;
    // Only the curves of domain_ were tested (an exclude region's, while includes decide).
    bool partial = false;
    bool include = false;  // taken by an include region (while there are excludes to narrow)
    // Exclude regions found together without an include, each curve tested until the first of
    // them it touches and listed there alone: a curve that touches the region is in this list
    // or in another assigned one's. Their union is exactly the curves some of them touch; when
    // one goes, its curves are tested again on the assigned regions that stay.
    bool assigned = false;
  };
  // How apply() takes the dissection's regions: one entry per place (regions of the same shape
  // and place share one), each kept from cache_ or found anew, on every curve or on the curves
  // the includes let through.
  struct Plan {
    bool narrowed = false;                 // there is an include region
    std::vector<Region> places;            // per entry
    std::vector<std::ptrdiff_t> keptFrom;  // per entry: its index in cache_, or -1
    std::vector<std::uint8_t> whole;       // per entry: needs the hits of every curve
    std::vector<std::size_t> hitsOf;       // per region of the dissection: its entry
  };
  Plan plan(const Dissection& dissection) const;
  // The plan's entries as prepare() takes them: the kept ones moved out of cache_ (and where
  // from), the fresh ones made, each listed by how its hits are to be found.
  struct Entries {
    std::vector<RegionHits> cache;
    std::vector<std::size_t> freshWhole;     // every curve tested
    std::vector<std::size_t> freshNarrowed;  // the curves the includes let through
    std::vector<std::size_t> freshAssigned;  // excludes without an include: each curve assigned to one
    std::vector<std::size_t> keptNarrowed;   // kept, tested on domain_ before
    std::vector<std::size_t> keptAssigned;   // kept, assigned before
    std::vector<std::pair<std::size_t, std::size_t>> moved;  // (in cache, in cache_)
    std::vector<std::uint8_t> keptInCache;   // per entry of cache_: moved into cache
  };
  Entries takeEntries(const Plan& plan);
  // The kept assigned regions' share of the curves of `open` that the dropped assigned regions
  // of cache_ held: one new RegionHits per entry of keptAssigned, to merge into it.
  std::vector<RegionHits> reassignOrphans(const std::vector<RegionHits>& cache, const std::vector<std::size_t>& keptAssigned,
                                          const std::vector<std::uint8_t>& keptInCache,
                                          const std::vector<std::uint64_t>& open);
  bool prepare(const Dissection& dissection, const KeepGoing& keepGoing, std::vector<std::size_t>& hitsOf);
  const CurveIndex& ensureIndex();
  const std::vector<double>& ensureLengths(LengthMeasure measure);
  // Fills the hits of the regions cache[i] for each i of `fresh`, all in one read of the index;
  // with `only`, among the curves whose bit is set alone.
  void findHits(std::vector<RegionHits>& cache, const std::vector<std::size_t>& fresh,
                const std::vector<std::uint64_t>* only = nullptr);
  // Fills the hits of the regions cache[i] for each i of `fresh` by assignment: each curve of
  // `open` that touches some of them is tested along its length against the regions near each
  // of its segments (a grid of the regions) until the first touch, and listed in that one alone.
  // The curves are tested in `steps` runs, beforeStep(step) asked before each; false when it
  // said no (the hits then incomplete).
  bool assignHits(std::vector<RegionHits>& cache, const std::vector<std::size_t>& fresh,
                  const std::vector<std::uint64_t>& open, std::size_t steps,
                  const std::function<bool(std::size_t step)>& beforeStep);
  // Assigns the curves of `open` to the regions cache[i] for each i of `regions` (assignHits),
  // asking keepGoing before each of as many steps as there are kRegionsPerStep regions; each
  // curve listed is taken out of `open`. False when stopped.
  bool assignInSteps(std::vector<RegionHits>& cache, const std::vector<std::size_t>& regions,
                     std::vector<std::uint64_t>& open, std::size_t& done, std::size_t total, const KeepGoing& keepGoing);
  // How many assigned regions of the cache the plan drops whose curves are to be assigned again
  // to the assigned regions it keeps (none when it keeps none).
  std::size_t reassignedRegions(const Plan& plan) const;
  // The same in steps of kRegionsPerStep, asking keepGoing before each; false when stopped.
  bool findHitsInSteps(std::vector<RegionHits>& cache, const std::vector<std::size_t>& fresh,
                       const std::vector<std::uint64_t>* only, std::size_t& done, std::size_t total,
                       const KeepGoing& keepGoing);
  std::vector<std::uint64_t> touching(const Region& region, const std::vector<std::uint64_t>* only);
  void combine(const Dissection& dissection, const std::vector<const RegionHits*>& hits);

  std::shared_ptr<const CurveStore> store_;
  std::shared_ptr<const CurveGroups> groups_;
  unsigned threads_;
  std::int32_t samplesPerSegment_;
  std::unique_ptr<CurveIndex> index_;
  std::vector<double> smoothLengths_;
  std::vector<double> polylineLengths_;
  std::vector<RegionHits> cache_;
  // The curves the partial hits of cache_ were tested on (one bit per curve); empty while no
  // hits are partial.
  std::vector<std::uint64_t> domain_;
  std::vector<std::uint64_t> marks_;
  std::vector<std::uint8_t> shown_;
  std::size_t shownCount_ = 0;
};

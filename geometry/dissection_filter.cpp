/*
 * Decides which curves of a store a dissection shows, redoing as little work as it can when
 * regions change. plan() compares the wanted regions with the cached hits, prepare() looks up what
 * is lacking and replaces the cache, and combine() turns hits, groups and lengths into one shown
 * flag per curve. Hits come in three sorts: whole (tested on every curve), partial (an exclude
 * tested only on the curves in domain_) and assigned (with no include, each curve is recorded for
 * just one exclude it touches). Hit lists stay ascending throughout, which the merges,
 * intersections and range searches depend on.
 */
#include "dissection_filter.h"

#include <algorithm>
#include <functional>
#include <unordered_map>
#include <utility>

#include "curve_length.h"
#include "region_membership.h"
#include "thread_runner.h"

namespace {

// Regions with the same shape and place touch the same curves, whatever their kind.
bool samePlace(const Region& a, const Region& b) {
  // The kind is made equal on a copy, so the exact comparison of Region decides the rest and stays
  // the one definition of equality.
  Region k = b;
  k.kind = a.kind;
  return a == k;
}

struct SamePlace {
  bool operator()(const Region& a, const Region& b) const { return samePlace(a, b); }
};

// Agrees with samePlace: equal regions hash alike (0.0 and -0.0 alike too).
struct PlaceHash {
  // Only the fields that operator== reads for the shape go in. Hashing the unused ones could give
  // equal regions different hashes, and the maps in plan() would then miss a cached entry.
  std::size_t operator()(const Region& r) const {
    const std::hash<double> h;
    std::size_t seed = static_cast<std::size_t>(r.shape);
    const auto mix = [&](double v) { seed ^= h(v) + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2); };
    if (r.shape == Region::Shape::sphere) {
      for (const double v : {r.centre.x, r.centre.y, r.centre.z, r.radius}) mix(v);
    } else {
      for (const double v : {r.low.x, r.low.y, r.low.z, r.high.x, r.high.y, r.high.z}) mix(v);
    }
    return seed;
  }
};

// Rounds up to whole 64-bit words: 0 curves need 0 words, 64 need 1 and 65 need 2.
std::size_t words(std::size_t curves) { return (curves + 63) / 64; }

// Merges the ascending `more` into the ascending `into`. Into a vector of its own: libstdc++'s
// inplace_merge frees its buffer with a call the address checker takes for a mismatch.
void mergeAscending(std::vector<std::uint32_t>& into, const std::vector<std::uint32_t>& more) {
  // std::merge keeps duplicates, so the two lists must have no curve in common. prepare() sees to
  // that by testing kept regions again only on curves they cannot hold yet.
  std::vector<std::uint32_t> merged(into.size() + more.size());
  std::merge(into.begin(), into.end(), more.begin(), more.end(), merged.begin());
  into = std::move(merged);
}

}  // namespace

DissectionFilter::DissectionFilter(std::shared_ptr<const CurveStore> store, unsigned threads,
                                   std::int32_t samplesPerSegment)
    : store_(std::move(store)), threads_(threads), samplesPerSegment_(samplesPerSegment) {
  // A null store becomes an empty one, so no other method has to check the pointer.
  if (!store_) store_ = std::make_shared<CurveStore>();
  // Until the first apply() every curve counts as shown.
  shown_.assign(store_->curveCount(), 1);
  shownCount_ = store_->curveCount();
}

const CurveIndex& DissectionFilter::ensureIndex() {
  // Built at the first look-up that needs it and then reused. The look-ups call this before they
  // start their parallel parts, so the parts only read it.
  if (!index_) index_ = std::make_unique<CurveIndex>(CurveIndex::build(*store_, threads_));
  return *index_;
}

const std::vector<double>& DissectionFilter::lengths(LengthMeasure measure) const {
  return measure == LengthMeasure::smoothCurve ? smoothLengths_ : polylineLengths_;
}

const std::vector<double>& DissectionFilter::ensureLengths(LengthMeasure measure) {
  std::vector<double>& out = measure == LengthMeasure::smoothCurve ? smoothLengths_ : polylineLengths_;
  const std::size_t curves = store_->curveCount();
  // The size is the mark that this measure is done, which is why the lengths are gathered in a
  // separate vector and moved into `out` only when all are there.
  if (out.size() == curves) return out;
  std::vector<double> measured(curves, 0.0);
  constexpr std::size_t kCurvesPerPart = 1024;
  RunOptions options;
  options.threads = threads_;
  runParts(
      (curves + kCurvesPerPart - 1) / kCurvesPerPart,
      [&](std::size_t part) {
        const std::size_t end = std::min(curves, (part + 1) * kCurvesPerPart);
        for (std::size_t c = part * kCurvesPerPart; c < end; ++c) {
          // An unavailable curve keeps length 0. That cannot show it, since combine() tests
          // availability as well.
          if (!store_->curveAvailable(c)) continue;
          measured[c] = measure == LengthMeasure::smoothCurve ? smoothCurveLength(*store_, c, samplesPerSegment_)
                                                              : polylineLength(*store_, c);
        }
      },
      options);
  out = std::move(measured);
  return out;
}

std::vector<std::uint64_t> DissectionFilter::touching(const Region& region) { return touching(region, nullptr); }

// Finds the curves that touch one region, as one bit per curve: the index gives candidates near
// its bounds, then an exact test runs on each. `only`, when given, limits the candidates and must
// have one word for each 64 curves, as marks_ has. An invalid region touches nothing.
std::vector<std::uint64_t> DissectionFilter::touching(const Region& region, const std::vector<std::uint64_t>* only) {
  const std::size_t curves = store_->curveCount();
  std::vector<std::uint64_t> bits(words(curves), 0);
  if (curves == 0 || !region.valid()) return bits;
  const CurveIndex& index = ensureIndex();

  // The curves listed near the region, ascending.
  marks_.assign(words(curves), 0);
  Vec3d low;
  Vec3d high;
  region.bounds(low, high);
  index.markNear(low, high, marks_);
  if (only != nullptr) {
    for (std::size_t w = 0; w < marks_.size(); ++w) marks_[w] &= (*only)[w];
  }
  std::vector<std::uint32_t> candidates;
  for (std::size_t w = 0; w < marks_.size(); ++w) {
    // word & (word - 1) clears the lowest set bit, so the loop runs once for each curve and in
    // ascending order. In word 2, the value 10 (bits 1 and 3) gives curves 129 and 131.
    for (std::uint64_t word = marks_[w]; word != 0; word &= word - 1) {
      candidates.push_back(static_cast<std::uint32_t>(w * 64 + static_cast<std::size_t>(__builtin_ctzll(word))));
    }
  }

  // Exact tests, each candidate's answer in its own byte: no two threads write one word.
  std::vector<std::uint8_t> hit(candidates.size(), 0);
  constexpr std::size_t kCandidatesPerPart = 512;
  RunOptions options;
  options.threads = threads_;
  runParts(
      (candidates.size() + kCandidatesPerPart - 1) / kCandidatesPerPart,
      [&](std::size_t part) {
        const std::size_t end = std::min(candidates.size(), (part + 1) * kCandidatesPerPart);
        for (std::size_t i = part * kCandidatesPerPart; i < end; ++i) {
          const std::size_t c = candidates[i];
          hit[i] = store_->curveAvailable(c) && curveTouches(region, *store_, c, samplesPerSegment_) ? 1 : 0;
        }
      },
      options);
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    // Curve 130 is bit 2 (130 & 63) of word 2 (130 >> 6). This runs after the parallel part, on
    // one thread, because neighbouring curves share a word.
    if (hit[i] != 0) bits[candidates[i] >> 6] |= std::uint64_t{1} << (candidates[i] & 63);
  }
  return bits;
}

// Fills the hit lists of the entries `fresh` names, which must be empty, since hits are appended.
// Regions that reach most of the grid go through touching() one at a time; the others share one
// pass over the index, in which each curve is tested against all the regions near it. An invalid
// region keeps an empty list.
void DissectionFilter::findHits(std::vector<RegionHits>& cache, const std::vector<std::size_t>& fresh,
                                const std::vector<std::uint64_t>* only) {
  const std::size_t curves = store_->curveCount();
  if (curves == 0 || fresh.empty()) return;
  const CurveIndex& index = ensureIndex();
  // Regions that reach most of the grid test every curve anyway: one by one.
  std::vector<std::size_t> together;
  std::vector<Vec3d> lows;
  std::vector<Vec3d> highs;
  for (const std::size_t i : fresh) {
    const Region& region = cache[i].region;
    if (!region.valid()) continue;
    Vec3d low;
    Vec3d high;
    region.bounds(low, high);
    if (index.reachesMostOfGrid(low, high)) {
      const std::vector<std::uint64_t> bits = touching(region, only);
      for (std::size_t w = 0; w < bits.size(); ++w) {
        for (std::uint64_t word = bits[w]; word != 0; word &= word - 1)
          cache[i].curves.push_back(static_cast<std::uint32_t>(w * 64 + static_cast<std::size_t>(__builtin_ctzll(word))));
      }
      continue;
    }
    // together, lows and highs grow in step, so a box number reported by the index is a position
    // in `together`, and together[box] is the cache entry.
    together.push_back(i);
    lows.push_back(low);
    highs.push_back(high);
  }
  if (together.empty()) return;

  // Each part's hits as (region, curve), its curves ascending; then each region's hits gathered
  // part after part, which keeps them ascending.
  struct Hit {
    std::uint32_t region;
    std::uint32_t curve;
  };
  std::vector<std::vector<Hit>> hitsOfPart(index.partCount());
  index.forEachNear(lows, highs, [&](std::size_t part, std::size_t c, const std::vector<std::uint32_t>& boxes) {
    if (!store_->curveAvailable(c)) return;
    // Kept per thread so that the vectors are not allocated anew for each curve; both are reset
    // before use.
    thread_local std::vector<const Region*> regions;
    thread_local std::vector<std::uint8_t> touched;
    regions.clear();
    for (const std::uint32_t box : boxes) regions.push_back(&cache[together[box]].region);
    touched.assign(boxes.size(), 0);
    curveTouchesEach(regions.data(), regions.size(), *store_, c, touched.data(), samplesPerSegment_);
    for (std::size_t i = 0; i < boxes.size(); ++i)
      if (touched[i] != 0) hitsOfPart[part].push_back(Hit{boxes[i], static_cast<std::uint32_t>(c)});
  }, only);
  std::vector<std::size_t> total(together.size(), 0);
  for (const std::vector<Hit>& part : hitsOfPart)
    for (const Hit& h : part) ++total[h.region];
  // Counting first lets each list be allocated once at its final size.
  for (std::size_t b = 0; b < together.size(); ++b) cache[together[b]].curves.reserve(total[b]);
  for (std::vector<Hit>& part : hitsOfPart) {
    for (const Hit& h : part) cache[together[h.region]].curves.push_back(h.curve);
    // Swapping with an empty vector frees the part's memory at once, where clear() would keep it
    // until the end.
    std::vector<Hit>().swap(part);
  }
}

// Runs findHits in batches of kRegionsPerStep and asks keepGoing before each one, so a stop takes
// effect between batches. `done` carries on from one call to the next, which lets prepare() report
// a single progress over several kinds of work. An empty keepGoing never stops it.
bool DissectionFilter::findHitsInSteps(std::vector<RegionHits>& cache, const std::vector<std::size_t>& regions,
                                       const std::vector<std::uint64_t>* only, std::size_t& done, std::size_t total,
                                       const KeepGoing& keepGoing) {
  for (std::size_t from = 0; from < regions.size(); from += kRegionsPerStep) {
    if (keepGoing && !keepGoing(done, total)) return false;
    const std::size_t end = std::min(regions.size(), from + kRegionsPerStep);
    findHits(cache, std::vector<std::size_t>(regions.begin() + static_cast<std::ptrdiff_t>(from),
                                             regions.begin() + static_cast<std::ptrdiff_t>(end)),
             only);
    done += end - from;
  }
  return true;
}

// Records each curve of `open` for at most one of the fresh regions it touches. That is enough for
// exclude regions, since one hit already hides a curve, but it makes a single region's list
// incomplete, so these hits must not serve an include. Returns false when beforeStep stops it; the
// cache is then untouched, because hits are copied into it only after the last step.
bool DissectionFilter::assignHits(std::vector<RegionHits>& cache, const std::vector<std::size_t>& fresh,
                                  const std::vector<std::uint64_t>& open, std::size_t steps,
                                  const std::function<bool(std::size_t step)>& beforeStep) {
  const std::size_t curves = store_->curveCount();
  if (curves == 0 || fresh.empty()) return true;
  const CurveIndex& index = ensureIndex();
  std::vector<const Region*> regions;
  std::vector<Vec3d> lows;
  std::vector<Vec3d> highs;
  for (const std::size_t i : fresh) {
    regions.push_back(&cache[i].region);
    Vec3d low;
    Vec3d high;
    cache[i].region.bounds(low, high);
    lows.push_back(low);
    highs.push_back(high);
  }
  const RegionGrid grid(regions.data(), regions.size());
  if (grid.size() == 0) return true;
  // The curves to test: those of `open` listed near some region.
  std::vector<std::uint64_t> near(words(curves), 0);
  index.markNearAny(lows, highs, near);
  // `open` must have as many words as `near`. A curve already held by an assigned region is masked
  // out here and not tested again.
  for (std::size_t w = 0; w < near.size(); ++w) near[w] &= open[w];

  // Each part's hits as (region of the grid, curve), curves ascending; gathered per region part
  // after part, which keeps them ascending.
  struct Hit {
    std::uint32_t region;
    std::uint32_t curve;
  };
  // Parts of up to 256 words (16,384 curves), four for each thread in every step: a step
  // waits for its slowest part.
  const std::size_t threads = threads_ == 0 ? usableCores() : threads_;
  // For 1,000,000 curves, near has 15,625 words; with 8 threads and 2 steps that is 15,625 / 64 =
  // 244 words a part, hence 65 parts. The clamp keeps a small store from getting parts of 0 words.
  const std::size_t wordsPerPart =
      std::clamp<std::size_t>(near.size() / (4 * threads * std::max<std::size_t>(1, steps)), 1, 256);
  const std::size_t parts = (near.size() + wordsPerPart - 1) / wordsPerPart;
  std::vector<std::vector<Hit>> hitsOfPart(parts);
  RunOptions options;
  options.threads = threads_;
  // In `steps` runs of consecutive parts, asking beforeStep before each.
  steps = std::max<std::size_t>(1, std::min(steps, parts));
  for (std::size_t step = 0; step < steps; ++step) {
    if (beforeStep && !beforeStep(step)) return false;
    // Multiplying before dividing spreads the remainder and leaves no gap: 65 parts in 2 steps run
    // as 0 to 31, then 32 to 64.
    const std::size_t first = parts * step / steps;
    runParts(
        parts * (step + 1) / steps - first,
        [&](std::size_t k) {
          const std::size_t part = first + k;
          const std::size_t end = std::min(near.size(), (part + 1) * wordsPerPart);
          for (std::size_t w = part * wordsPerPart; w < end; ++w) {
            for (std::uint64_t word = near[w]; word != 0; word &= word - 1) {
              const std::size_t c = w * 64 + static_cast<std::size_t>(__builtin_ctzll(word));
              if (!store_->curveAvailable(c)) continue;
              // A result below grid.size() is the number of a touched region; any other means that
              // the curve touches none.
              const std::size_t touched = curveTouchesAny(grid, *store_, c, samplesPerSegment_);
              if (touched < grid.size())
                hitsOfPart[part].push_back(Hit{static_cast<std::uint32_t>(touched), static_cast<std::uint32_t>(c)});
            }
          }
        },
        options);
  }
  std::vector<std::size_t> total(grid.size(), 0);
  for (const std::vector<Hit>& part : hitsOfPart)
    for (const Hit& h : part) ++total[h.region];
  // The grid numbers regions its own way: given() leads back to the position in `fresh`, and
  // `fresh` to the cache entry.
  for (std::size_t g = 0; g < grid.size(); ++g) cache[fresh[grid.given(g)]].curves.reserve(total[g]);
  for (std::vector<Hit>& part : hitsOfPart) {
    for (const Hit& h : part) cache[fresh[grid.given(h.region)]].curves.push_back(h.curve);
    std::vector<Hit>().swap(part);
  }
  return true;
}

// Assigns the open curves to the given regions, then takes the assigned ones out of `open`, so
// that afterwards it holds just the curves no assigned region has. reassignOrphans() relies on
// this.
bool DissectionFilter::assignInSteps(std::vector<RegionHits>& cache, const std::vector<std::size_t>& regions,
                                     std::vector<std::uint64_t>& open, std::size_t& done, std::size_t total,
                                     const KeepGoing& keepGoing) {
  if (regions.empty()) return true;
  // One look-up of all the regions, in as many steps over the curves as there would be steps
  // of regions, each counted as its share of them.
  const std::size_t steps = (regions.size() + kRegionsPerStep - 1) / kRegionsPerStep;
  const bool finished = assignHits(cache, regions, open, steps, [&](std::size_t step) {
    // With 10 regions in 2 steps, keepGoing sees done + 0 and then done + 5.
    return !keepGoing || keepGoing(done + regions.size() * step / steps, total);
  });
  if (!finished) return false;
  for (const std::size_t i : regions)
    for (const std::uint32_t c : cache[i].curves) open[c >> 6] &= ~(std::uint64_t{1} << (c & 63));
  done += regions.size();
  return true;
}

namespace {

// The curves of every list (each ascending), ascending, as one bit per curve.
std::vector<std::uint64_t> curvesInAll(const std::vector<const std::vector<std::uint32_t>*>& lists, std::size_t curves) {
  std::vector<std::uint64_t> bits(words(curves), 0);
  if (lists.empty()) return bits;
  // Starting from the shortest list keeps every intersection at most that long.
  const auto shortest = std::min_element(lists.begin(), lists.end(), [](const auto* a, const auto* b) { return a->size() < b->size(); });
  std::vector<std::uint32_t> common = **shortest;
  std::vector<std::uint32_t> both;
  for (const std::vector<std::uint32_t>* list : lists) {
    // Compares pointers: an include region given twice shares one cache entry, so its list turns
    // up twice and needs no second intersection.
    if (list == *shortest) continue;
    both.clear();
    std::set_intersection(common.begin(), common.end(), list->begin(), list->end(), std::back_inserter(both));
    common.swap(both);
  }
  for (const std::uint32_t c : common) bits[c >> 6] |= std::uint64_t{1} << (c & 63);
  return bits;
}

bool anyBit(const std::vector<std::uint64_t>& bits) {
  return std::any_of(bits.begin(), bits.end(), [](std::uint64_t w) { return w != 0; });
}

}  // namespace

// Works out, without changing anything, which distinct places the dissection needs and which
// cached hits can serve them. For include A, exclude B and exclude A, places is {A, B}, hitsOf is
// {0, 1, 0} and whole is {1, 0}: A needs every curve because one of its uses is an include. A
// keptFrom of -1 marks a place that must be looked up.
DissectionFilter::Plan DissectionFilter::plan(const Dissection& dissection) const {
  Plan plan;
  // A place any include region takes needs the hits of every curve; the others, exclude
  // regions alone, only those of the curves every include lets through.
  std::unordered_map<Region, bool, PlaceHash, SamePlace> asInclude;
  for (const Region& region : dissection.regions) {
    const bool include = region.kind == Region::Kind::include;
    plan.narrowed = plan.narrowed || include;
    const auto placed = asInclude.emplace(region, include);
    // Set even when the place was first met as an exclude, so the order of the regions does not
    // matter.
    if (include) placed.first->second = true;
  }
  // Each region's hits: kept from the last call where it did not move (and what was tested is
  // enough), else found now.
  std::unordered_map<Region, std::size_t, PlaceHash, SamePlace> known;
  for (std::size_t i = 0; i < cache_.size(); ++i) known.emplace(cache_[i].region, i);
  std::unordered_map<Region, std::size_t, PlaceHash, SamePlace> now;
  for (const Region& region : dissection.regions) {
    const auto same = now.find(region);
    if (same != now.end()) {
      plan.hitsOf.push_back(same->second);
      continue;
    }
    // Settled only after the first loop has seen all the regions, since one include anywhere
    // changes what the excludes need.
    const bool whole = !plan.narrowed || asInclude.at(region);
    const auto kept = known.find(region);
    // Assigned hits are not all of a region's: they serve an exclude region only.
    const bool keep = kept != known.end() && !(whole && cache_[kept->second].partial) &&
                      !(asInclude.at(region) && cache_[kept->second].assigned);
    plan.places.push_back(region);
    plan.whole.push_back(whole ? 1 : 0);
    plan.keptFrom.push_back(keep ? static_cast<std::ptrdiff_t>(kept->second) : -1);
    if (keep) known.erase(kept);
    now.emplace(region, plan.places.size() - 1);
    plan.hitsOf.push_back(plan.places.size() - 1);
  }
  return plan;
}

// Counts the cached assigned regions that are dropped while another assigned one is kept. A curve
// recorded for a dropped region may touch a kept one too, and only the dropped list would know of
// it, so such curves have to be tested again. With no assigned region kept, or no curves in the
// dropped list, there is nothing to hand over.
std::size_t DissectionFilter::reassignedRegions(const Plan& plan) const {
  std::vector<std::uint8_t> kept(cache_.size(), 0);
  bool keepsAssigned = false;
  for (const std::ptrdiff_t from : plan.keptFrom) {
    if (from < 0) continue;
    kept[static_cast<std::size_t>(from)] = 1;
    keepsAssigned = keepsAssigned || cache_[static_cast<std::size_t>(from)].assigned;
  }
  if (!keepsAssigned) return 0;
  std::size_t dropped = 0;
  for (std::size_t i = 0; i < cache_.size(); ++i)
    dropped += kept[i] == 0 && cache_[i].assigned && !cache_[i].curves.empty() ? 1 : 0;
  return dropped;
}

// Foretells the work of prepare() from the same plan, leaving the cache as it is. The count can be
// too high: prepare() skips the kept partial regions when the new includes let no further curve
// through.
DissectionFilter::Work DissectionFilter::pendingWork(const Dissection& dissection) const {
  const Plan p = plan(dissection);
  Work work;
  std::size_t keptNarrowed = 0;
  // Whether the includes are other places than last time: then they may let curves through
  // that the kept excludes were never tested on.
  bool includesMoved = false;
  std::size_t includesKept = 0;
  for (std::size_t e = 0; e < p.places.size(); ++e) {
    // Without includes, whole is 1 for every place, so it marks an include only together with
    // narrowed.
    const bool include = p.narrowed && p.whole[e] != 0;
    if (p.keptFrom[e] < 0) {
      ++work.regions;
      includesMoved = includesMoved || include;
      continue;
    }
    const RegionHits& kept = cache_[static_cast<std::size_t>(p.keptFrom[e])];
    if (kept.partial) ++keptNarrowed;
    if (include && kept.include) ++includesKept;
    if (include != kept.include) includesMoved = true;
  }
  const auto wasInclude = [](const RegionHits& h) { return h.include; };
  // The loop sees only places still wanted, so an include that was removed shows up here: with A
  // and B cached as includes and only A left, 1 differs from 2. Removing an include can let more
  // curves through.
  if (includesKept != static_cast<std::size_t>(std::count_if(cache_.begin(), cache_.end(), wasInclude)))
    includesMoved = true;
  if (includesMoved && p.narrowed) work.regions += keptNarrowed;
  work.regions += reassignedRegions(p);
  work.index = index_ == nullptr && !p.places.empty() && store_->curveCount() > 0;
  work.lengths = dissection.length.active() && lengths(dissection.length.measure).size() != store_->curveCount();
  return work;
}

bool DissectionFilter::apply(const Dissection& dissection, const KeepGoing& keepGoing) {
  std::vector<std::size_t> hitsOf;
  if (!prepare(dissection, keepGoing, hitsOf)) return false;
  std::vector<const RegionHits*> hits;
  // The pointers are taken after prepare(), which replaces cache_. When prepare() stops early,
  // shown_ keeps the previous answer.
  for (const std::size_t i : hitsOf) hits.push_back(&cache_[i]);
  combine(dissection, hits);
  return true;
}

// Does the look-ups without changing what is shown; a later apply() of the same dissection finds
// them in the cache.
bool DissectionFilter::prepare(const Dissection& dissection, const KeepGoing& keepGoing) {
  std::vector<std::size_t> hitsOf;
  return prepare(dissection, keepGoing, hitsOf);
}

// Lays out the new cache in the order of plan.places and sorts its entries by the work they need.
// Kept entries are moved out of cache_, leaving holes there, so prepare() must afterwards either
// put them back or replace cache_ altogether.
DissectionFilter::Entries DissectionFilter::takeEntries(const Plan& p) {
  Entries sorted;
  sorted.keptInCache.assign(cache_.size(), 0);
  sorted.cache.reserve(p.places.size());
  for (std::size_t e = 0; e < p.places.size(); ++e) {
    if (p.keptFrom[e] >= 0) {
      const auto from = static_cast<std::size_t>(p.keptFrom[e]);
      if (cache_[from].partial) sorted.keptNarrowed.push_back(e);
      if (cache_[from].assigned) sorted.keptAssigned.push_back(e);
      sorted.moved.emplace_back(e, from);
      sorted.keptInCache[from] = 1;
      sorted.cache.push_back(std::move(cache_[from]));
    } else if (!p.narrowed) {
      // With no include region, a new exclude gets assigned hits and not a full list of its own.
      sorted.freshAssigned.push_back(e);
      sorted.cache.push_back(RegionHits{p.places[e], {}, false, false, true});
    } else {
      (p.whole[e] != 0 ? sorted.freshWhole : sorted.freshNarrowed).push_back(e);
      sorted.cache.push_back(RegionHits{p.places[e], {}, p.whole[e] == 0});
    }
  }
  return sorted;
}

// Finds which kept assigned regions should take over curves whose assigned region is dropped.
// Curves that a new region has just taken are no longer in `open` and are left out. Entry j of the
// result belongs to keptAssigned[j]; its hits are returned apart, so that a stop in prepare()
// leaves the kept lists unchanged.
std::vector<DissectionFilter::RegionHits> DissectionFilter::reassignOrphans(const std::vector<RegionHits>& cache,
                                                                           const std::vector<std::size_t>& keptAssigned,
                                                                           const std::vector<std::uint8_t>& keptInCache,
                                                                           const std::vector<std::uint64_t>& open) {
  std::vector<std::uint64_t> orphans(words(store_->curveCount()), 0);
  for (std::size_t i = 0; i < cache_.size(); ++i) {
    if (keptInCache[i] != 0 || !cache_[i].assigned) continue;
    for (const std::uint32_t c : cache_[i].curves) orphans[c >> 6] |= std::uint64_t{1} << (c & 63);
  }
  for (std::size_t w = 0; w < orphans.size(); ++w) orphans[w] &= open[w];
  std::vector<RegionHits> moreAssigned;
  std::vector<std::size_t> all;
  for (const std::size_t k : keptAssigned) {
    all.push_back(moreAssigned.size());
    moreAssigned.push_back(RegionHits{cache[k].region, {}, false, false, true});
  }
  if (anyBit(orphans)) assignHits(moreAssigned, all, orphans, 1, {});
  return moreAssigned;
}

// Brings the cache up to date in a fixed order: whole hits first, because the includes among them
// decide which curves the partial excludes are tested on; then assigned hits; then partial ones.
// Additions to kept lists wait until the last point where keepGoing can stop the work. On a stop
// it returns false with cache_ and domain_ as they were.
bool DissectionFilter::prepare(const Dissection& dissection, const KeepGoing& keepGoing, std::vector<std::size_t>& hitsOf) {
  const std::size_t curves = store_->curveCount();
  Plan p = plan(dissection);
  const bool narrowed = p.narrowed;
  const std::size_t reassigned = reassignedRegions(p);
  hitsOf = std::move(p.hitsOf);
  Entries sorted = takeEntries(p);
  std::vector<RegionHits>& cache = sorted.cache;
  const std::vector<std::size_t>& freshWhole = sorted.freshWhole;
  const std::vector<std::size_t>& freshNarrowed = sorted.freshNarrowed;
  const std::vector<std::size_t>& freshAssigned = sorted.freshAssigned;
  std::vector<std::size_t>& keptNarrowed = sorted.keptNarrowed;
  const std::vector<std::size_t>& keptAssigned = sorted.keptAssigned;
  const std::vector<std::pair<std::size_t, std::size_t>>& moved = sorted.moved;
  const std::vector<std::uint8_t>& keptInCache = sorted.keptInCache;
  // Moves the kept entries back to their old positions in cache_. Hits found for new regions are
  // lost, but no earlier result is.
  const auto stop = [&] {
    for (const auto& m : moved) cache_[m.second] = std::move(cache[m.first]);
    return false;
  };
  std::size_t done = 0;
  std::size_t total = freshWhole.size() + freshNarrowed.size() + keptNarrowed.size() + freshAssigned.size() + reassigned;
  if (!findHitsInSteps(cache, freshWhole, nullptr, done, total, keepGoing)) return stop();

  // The curves no assigned region holds: those the new excludes are tested on, and of the curves
  // of the assigned regions dropped, those to assign again to the ones kept.
  std::vector<std::uint64_t> open;
  if (!freshAssigned.empty() || reassigned > 0) {
    open.assign(words(curves), ~std::uint64_t{0});
    // Clears the bits beyond the last curve: 130 curves use 3 words, the last one holding 3 (bits
    // 0 and 1). For a multiple of 64 the last word must stay full, and the formula would give 0.
    if (curves % 64 != 0) open.back() = (std::uint64_t{1} << (curves % 64)) - 1;
    for (const std::size_t k : keptAssigned)
      for (const std::uint32_t c : cache[k].curves) open[c >> 6] &= ~(std::uint64_t{1} << (c & 63));
  }
  if (!assignInSteps(cache, freshAssigned, open, done, total, keepGoing)) return stop();
  std::vector<RegionHits> moreAssigned;
  if (reassigned > 0) {
    if (keepGoing && !keepGoing(done, total)) return stop();
    moreAssigned = reassignOrphans(cache, keptAssigned, keptInCache, open);
    done += reassigned;
  }

  std::vector<std::uint64_t> domain;
  if (narrowed && !(freshNarrowed.empty() && keptNarrowed.empty())) {
    std::vector<const std::vector<std::uint32_t>*> includeHits;
    for (std::size_t r = 0; r < dissection.regions.size(); ++r)
      if (dissection.regions[r].kind == Region::Kind::include) includeHits.push_back(&cache[hitsOf[r]].curves);
    const std::vector<std::uint64_t> through = curvesInAll(includeHits, curves);
    // The kept regions were tested on domain_: they are tested again on the curves let through
    // now that were not in it, and the new ones on both.
    std::vector<std::uint64_t> added;
    // All partial entries share one domain, so the new excludes are tested on the old one as well.
    // If domain_ is {1, 2, 3} and the includes now let {2, 3, 4} through, domain is {1, 2, 3, 4}
    // and added is {4}.
    domain = through;
    if (!keptNarrowed.empty()) {
      added = through;
      for (std::size_t w = 0; w < domain.size(); ++w) {
        domain[w] |= domain_[w];
        added[w] &= ~domain_[w];
      }
      // When every curve let through was in the old domain, the kept lists already cover it.
      if (!anyBit(added)) keptNarrowed.clear();
    }
    total = freshWhole.size() + freshNarrowed.size() + keptNarrowed.size() + freshAssigned.size() + reassigned;
    if (!findHitsInSteps(cache, freshNarrowed, &domain, done, total, keepGoing)) return stop();
    std::vector<RegionHits> more;
    std::vector<std::size_t> all;
    for (const std::size_t k : keptNarrowed) {
      all.push_back(more.size());
      more.push_back(RegionHits{cache[k].region, {}, true});
    }
    if (!findHitsInSteps(more, all, &added, done, total, keepGoing)) return stop();
    // Past the last stop, so the kept lists may change. `more` holds only curves outside the old
    // domain, so no curve is entered twice.
    for (std::size_t j = 0; j < keptNarrowed.size(); ++j) mergeAscending(cache[keptNarrowed[j]].curves, more[j].curves);
  }
  for (std::size_t j = 0; j < moreAssigned.size(); ++j) mergeAscending(cache[keptAssigned[j]].curves, moreAssigned[j].curves);
  // Remembered for pendingWork(), which compares it with the next plan to see whether the includes
  // changed.
  for (std::size_t e = 0; e < cache.size(); ++e) cache[e].include = narrowed && p.whole[e] != 0;
  cache_ = std::move(cache);
  // Must be replaced together with cache_: it says which curves the partial entries were tested
  // on, and the next prepare() subtracts it to find the ones still to test.
  domain_ = std::move(domain);
  if (dissection.length.active()) ensureLengths(dissection.length.measure);
  return true;
}

// Shows a curve when it is chosen by the groups, touches every include, touches no exclude, is
// available and has a length in the window. hits[r] must belong to dissection.regions[r].
// Incomplete exclude lists do no harm: a curve missing from a partial list fails an include, and
// one missing from an assigned list is held by another exclude if it touches any.
void DissectionFilter::combine(const Dissection& dissection, const std::vector<const RegionHits*>& hits) {
  const std::size_t curves = store_->curveCount();
  shown_.assign(curves, 0);
  const bool windowed = dissection.length.active();
  const std::vector<double>* lengths = windowed ? &this->lengths(dissection.length.measure) : nullptr;
  const std::vector<std::uint64_t> chosen = groupBits(groups_.get(), dissection.groups, curves);
  std::uint32_t includes = 0;
  for (const Region& region : dissection.regions) includes += region.kind == Region::Kind::include ? 1 : 0;
  constexpr std::size_t kCurvesPerPart = 65536;
  std::vector<std::size_t> shownPerPart((curves + kCurvesPerPart - 1) / kCurvesPerPart, 0);
  RunOptions options;
  options.threads = threads_;
  runParts(
      shownPerPart.size(),
      [&](std::size_t part) {
        const std::size_t from = part * kCurvesPerPart;
        const std::size_t to = std::min(curves, from + kCurvesPerPart);
        // Per curve of the part: how many include regions it touches, and whether it touches
        // an exclude region (a region given twice counts twice, as it is asked twice).
        std::vector<std::uint32_t> included(to - from, 0);
        std::vector<std::uint8_t> excluded(to - from, 0);
        for (std::size_t r = 0; r < hits.size(); ++r) {
          const std::vector<std::uint32_t>& touched = hits[r]->curves;
          const bool include = dissection.regions[r].kind == Region::Kind::include;
          // The list is ascending, so each part jumps to its first curve and stops at the end of
          // its range.
          auto it = std::lower_bound(touched.begin(), touched.end(), static_cast<std::uint32_t>(from));
          for (; it != touched.end() && *it < to; ++it) {
            if (include) ++included[*it - from];
            else excluded[*it - from] = 1;
          }
        }
        std::size_t count = 0;
        for (std::size_t c = from; c < to; ++c) {
          // Without include regions both counts are 0, so every curve passes that test. A region
          // included twice raises both sides by 2.
          bool show = ((chosen[c >> 6] >> (c & 63)) & 1) != 0 && included[c - from] == includes &&
                      excluded[c - from] == 0 && store_->curveAvailable(c);
          if (show && windowed) show = dissection.length.contains((*lengths)[c]);
          shown_[c] = show ? 1 : 0;
          count += show ? 1 : 0;
        }
        // Each part writes its own slot and its own range of shown_; the slots are added up after
        // all parts have ended.
        shownPerPart[part] = count;
      },
      options);
  shownCount_ = 0;
  for (const std::size_t n : shownPerPart) shownCount_ += n;
}

std::uint64_t DissectionFilter::heapBytes() const {
  // Uses capacity, not size, since that is what the vectors really hold. The curve store, which is
  // shared, is not counted.
  std::uint64_t bytes = (index_ ? index_->heapBytes() : 0) + smoothLengths_.capacity() * sizeof(double) +
                        polylineLengths_.capacity() * sizeof(double) + shown_.capacity() + marks_.capacity() * 8 +
                        domain_.capacity() * 8;
  for (const RegionHits& h : cache_) bytes += h.curves.capacity() * sizeof(std::uint32_t);
  return bytes;
}

#include "dissection_filter.h"

#include <algorithm>
#include <utility>

#include "curve_length.h"
#include "region_membership.h"
#include "thread_runner.h"

namespace {

// Regions with the same shape and place touch the same curves, whatever their kind.
bool samePlace(const Region& a, const Region& b) {
  Region k = b;
  k.kind = a.kind;
  return a == k;
}

std::size_t words(std::size_t curves) { return (curves + 63) / 64; }

}  // namespace

DissectionFilter::DissectionFilter(std::shared_ptr<const CurveStore> store, unsigned threads,
                                   std::int32_t samplesPerSegment)
    : store_(std::move(store)), threads_(threads), samplesPerSegment_(samplesPerSegment) {
  if (!store_) store_ = std::make_shared<CurveStore>();
  shown_.assign(store_->curveCount(), 1);
  shownCount_ = store_->curveCount();
}

const CurveIndex& DissectionFilter::ensureIndex() {
  if (!index_) index_ = std::make_unique<CurveIndex>(CurveIndex::build(*store_, threads_));
  return *index_;
}

const std::vector<double>& DissectionFilter::lengths(LengthMeasure measure) const {
  return measure == LengthMeasure::smoothCurve ? smoothLengths_ : polylineLengths_;
}

const std::vector<double>& DissectionFilter::ensureLengths(LengthMeasure measure) {
  std::vector<double>& out = measure == LengthMeasure::smoothCurve ? smoothLengths_ : polylineLengths_;
  const std::size_t curves = store_->curveCount();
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
          if (!store_->curveAvailable(c)) continue;
          measured[c] = measure == LengthMeasure::smoothCurve ? smoothCurveLength(*store_, c, samplesPerSegment_)
                                                              : polylineLength(*store_, c);
        }
      },
      options);
  out = std::move(measured);
  return out;
}

std::vector<std::uint64_t> DissectionFilter::touching(const Region& region) {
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
  std::vector<std::uint32_t> candidates;
  for (std::size_t w = 0; w < marks_.size(); ++w) {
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
    if (hit[i] != 0) bits[candidates[i] >> 6] |= std::uint64_t{1} << (candidates[i] & 63);
  }
  return bits;
}

void DissectionFilter::apply(const Dissection& dissection) {
  std::vector<RegionHits> cache;
  cache.reserve(dissection.regions.size());
  for (const Region& region : dissection.regions) {
    const auto same = [&region](const RegionHits& h) { return samePlace(region, h.region); };
    auto known = std::find_if(cache.begin(), cache.end(), same);
    if (known != cache.end()) continue;
    known = std::find_if(cache_.begin(), cache_.end(), same);
    if (known != cache_.end()) {
      cache.push_back(std::move(*known));
      cache_.erase(known);
      continue;
    }
    cache.push_back(RegionHits{region, touching(region)});
  }
  cache_ = std::move(cache);

  std::vector<const RegionHits*> hits;
  for (const Region& region : dissection.regions) {
    hits.push_back(&*std::find_if(cache_.begin(), cache_.end(),
                                  [&region](const RegionHits& h) { return samePlace(region, h.region); }));
  }
  if (dissection.length.active()) ensureLengths(dissection.length.measure);
  combine(dissection, hits);
}

void DissectionFilter::combine(const Dissection& dissection, const std::vector<const RegionHits*>& hits) {
  const std::size_t curves = store_->curveCount();
  shown_.assign(curves, 0);
  const bool windowed = dissection.length.active();
  const std::vector<double>* lengths = windowed ? &this->lengths(dissection.length.measure) : nullptr;
  const std::vector<std::uint64_t> chosen = groupBits(groups_.get(), dissection.groups, curves);
  constexpr std::size_t kWordsPerPart = 1024;
  const std::size_t wordCount = words(curves);
  std::vector<std::size_t> shownPerPart((wordCount + kWordsPerPart - 1) / kWordsPerPart, 0);
  RunOptions options;
  options.threads = threads_;
  runParts(
      shownPerPart.size(),
      [&](std::size_t part) {
        const std::size_t endWord = std::min(wordCount, (part + 1) * kWordsPerPart);
        std::size_t count = 0;
        for (std::size_t w = part * kWordsPerPart; w < endWord; ++w) {
          std::uint64_t word = chosen[w];
          for (std::size_t r = 0; r < hits.size(); ++r) {
            const std::uint64_t bits = hits[r]->bits[w];
            word &= dissection.regions[r].kind == Region::Kind::include ? bits : ~bits;
          }
          const std::size_t last = std::min(curves, (w + 1) * 64);
          for (std::size_t c = w * 64; c < last; ++c) {
            bool show = ((word >> (c & 63)) & 1) != 0 && store_->curveAvailable(c);
            if (show && windowed) show = dissection.length.contains((*lengths)[c]);
            shown_[c] = show ? 1 : 0;
            count += show ? 1 : 0;
          }
        }
        shownPerPart[part] = count;
      },
      options);
  shownCount_ = 0;
  for (const std::size_t n : shownPerPart) shownCount_ += n;
}

std::uint64_t DissectionFilter::heapBytes() const {
  std::uint64_t bytes = (index_ ? index_->heapBytes() : 0) + smoothLengths_.capacity() * sizeof(double) +
                        polylineLengths_.capacity() * sizeof(double) + shown_.capacity() + marks_.capacity() * 8;
  for (const RegionHits& h : cache_) bytes += h.bits.capacity() * sizeof(std::uint64_t);
  return bytes;
}

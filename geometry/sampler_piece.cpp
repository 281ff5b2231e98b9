/*
 * Works out a segment's blend weights, as a fresh vector for one n or from shared tables filled on
 * first use.
 */
#include "sampler_piece.h"

std::vector<BlendWeight> blendWeights(int n) {
  std::vector<BlendWeight> weights(static_cast<std::size_t>(n));
  for (int j = 0; j < n; ++j) weights[static_cast<std::size_t>(j)] = blendWeight(j, n);
  return weights;
}

namespace {

SegmentWeights tableOf(int n) {
  SegmentWeights table;
  table.n = n;
  for (int j = 0; j < n; ++j) {
    const BlendWeight w = blendWeight(j, n);
    const auto i = static_cast<std::size_t>(j);
    table.k[i] = w.k;
    table.w1[i] = w.w1;
    table.w2[i] = w.w2;
  }
  return table;
}

}  // namespace

const SegmentWeights& segmentWeights(int n) {
  static const auto tables = [] {
    // Indexed by n itself; entries 0 and 1 stay zero, as n = 1 would divide by zero.
    std::array<SegmentWeights, kMaxSamplesPerSegment + 1> all{};
    for (int i = 2; i <= kMaxSamplesPerSegment; ++i) all[static_cast<std::size_t>(i)] = tableOf(i);
    return all;
  }();
  if (n < 2) n = 2;
  // An n of 40 gets the table for 32, whose own n tells the samples it holds.
  if (n > kMaxSamplesPerSegment) n = kMaxSamplesPerSegment;
  return tables[static_cast<std::size_t>(n)];
}

#include "value_ranks.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "thread_runner.h"

namespace {

constexpr std::size_t kBins = 1u << 16;
// Sets smaller than this are counted on the calling thread alone.
constexpr std::size_t kValuesPerPart = std::size_t(1) << 20;

// A float's bits as an unsigned key that orders as the values do.
std::uint32_t orderedKey(float v) {
  std::uint32_t u = 0;
  std::memcpy(&u, &v, sizeof u);
  return (u & 0x80000000u) != 0 ? ~u : (u | 0x80000000u);
}

float fromKey(std::uint32_t key) {
  const std::uint32_t u = (key & 0x80000000u) != 0 ? (key & 0x7fffffffu) : ~key;
  float v = 0.0f;
  std::memcpy(&v, &u, sizeof v);
  return v;
}

bool finite(std::uint32_t key) {
  // Keys of +inf and above (+NaN), and of -inf and below (-NaN), are not finite.
  return key > orderedKey(-INFINITY) && key < orderedKey(INFINITY);
}

using Counts = std::vector<std::uint64_t>;

// count(key, counts) for every finite value's key, each part of the values into counts of its
// own; then the parts' counts added up.
template <typename Count>
Counts countKeys(const std::vector<float>& values, std::size_t size, Count&& count) {
  const std::size_t parts = std::max<std::size_t>(1, std::min<std::size_t>(usableCores(), values.size() / kValuesPerPart));
  std::vector<Counts> perPart(parts, Counts(size, 0));
  RunOptions options;
  options.threads = static_cast<unsigned>(parts);
  runParts(parts, [&](std::size_t part) {
    const std::size_t first = values.size() * part / parts;
    const std::size_t end = values.size() * (part + 1) / parts;
    Counts& counts = perPart[part];
    for (std::size_t i = first; i < end; ++i) {
      const std::uint32_t key = orderedKey(values[i]);
      if (finite(key)) count(key, counts);
    }
  }, options);
  Counts total(size, 0);
  for (const Counts& counts : perPart)
    for (std::size_t b = 0; b < size; ++b) total[b] += counts[b];
  return total;
}

// The bin that holds rank `rank` of these counts, and the rank within it.
std::size_t binOf(const Counts& counts, std::size_t first, std::size_t end, std::uint64_t& rank) {
  for (std::size_t b = first; b < end; ++b) {
    if (rank < counts[b]) return b;
    rank -= counts[b];
  }
  return end - 1;
}

}  // namespace

ValueRanks::ValueRanks(const std::vector<float>& values)
    : values_(values), high_(countKeys(values, kBins, [](std::uint32_t key, Counts& c) { ++c[key >> 16]; })) {
  for (const std::uint64_t n : high_) count_ += n;
}

std::vector<float> ValueRanks::at(const std::vector<std::uint64_t>& ranks) const {
  // Which bin of the high bits each rank falls in, and its rank there.
  std::vector<std::uint32_t> bins;
  std::vector<std::uint64_t> within(ranks.size());
  std::vector<std::size_t> slot(ranks.size());
  for (std::size_t r = 0; r < ranks.size(); ++r) {
    within[r] = ranks[r];
    const auto bin = static_cast<std::uint32_t>(binOf(high_, 0, kBins, within[r]));
    const auto at = std::find(bins.begin(), bins.end(), bin);
    slot[r] = static_cast<std::size_t>(at - bins.begin());
    if (at == bins.end()) bins.push_back(bin);
  }
  // The low 16 bits of the keys in those bins, a row of counts for each.
  const Counts low = countKeys(values_, kBins * bins.size(), [&](std::uint32_t key, Counts& c) {
    for (std::size_t i = 0; i < bins.size(); ++i)
      if (key >> 16 == bins[i]) ++c[i * kBins + (key & 0xffffu)];
  });
  std::vector<float> found(ranks.size());
  for (std::size_t r = 0; r < ranks.size(); ++r) {
    const std::size_t row = slot[r] * kBins;
    const std::size_t lowBits = binOf(low, row, row + kBins, within[r]) - row;
    found[r] = fromKey(bins[slot[r]] << 16 | static_cast<std::uint32_t>(lowBits));
  }
  return found;
}

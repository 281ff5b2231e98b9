#pragma once

#include <cstdint>
#include <vector>

// The order statistics of a set of float values, exactly, without sorting or moving them:
// the value at rank r (0-based) is the one a sort of the finite values puts at r; -0 ranks
// just below +0; NaN and the infinities are left out.
//
// The constructor counts the values' bits in 65,536 bins (one pass); at() counts, in a second
// pass, the values within the bins its ranks fall in. Both passes run on every usable core for
// large sets. The values must stay unchanged while the object is used.
class ValueRanks {
 public:
  explicit ValueRanks(const std::vector<float>& values);

  // How many of the values are finite.
  std::uint64_t count() const { return count_; }
  // The value at each rank (each below count()), in the order of `ranks`.
  std::vector<float> at(const std::vector<std::uint64_t>& ranks) const;

 private:
  const std::vector<float>& values_;
  std::vector<std::uint64_t> high_;  // values a bin of their keys' high 16 bits
  std::uint64_t count_ = 0;
};

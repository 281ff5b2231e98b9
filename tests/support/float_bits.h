#pragma once

#include <cstdint>
#include <cstring>

namespace testing_support {

// A value's bits, for comparisons that must hold bit for bit (and tell -0 from 0).
inline std::uint64_t bitsOf(double value) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

inline std::uint32_t bitsOf(float value) {
  std::uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

}  // namespace testing_support

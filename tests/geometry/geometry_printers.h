#pragma once

#include <ostream>

#include "vec3.h"

// Readable gtest messages for the vector types; 17 digits so exact comparisons show the bits.
inline void PrintTo(const Vec3d& v, std::ostream* os) {
  const auto old = os->precision(17);
  *os << "(" << v.x << ", " << v.y << ", " << v.z << ")";
  os->precision(old);
}

inline void PrintTo(const Vec3f& v, std::ostream* os) {
  const auto old = os->precision(9);
  *os << "(" << v.x << ", " << v.y << ", " << v.z << ")";
  os->precision(old);
}

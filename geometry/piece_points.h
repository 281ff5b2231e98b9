#pragma once

#include <cstddef>

#include "sampler_piece.h"
#include "unaligned_scalars.h"

// The sampler's piece j of a curve held as xyz triplets of float or double (from the curve's
// first triplet), per axis and widened exactly: its start, control point and end.
struct PiecePoints {
  double e0[3];
  double e1[3];
  double e2[3];
};

template <typename T>
PiecePoints piecePoints(UnalignedScalars<T> xyz, std::size_t j) {
  PiecePoints p;
  for (int c = 0; c < 3; ++c) {
    const double prev = static_cast<double>(xyz[3 * j + c]);
    const double mid = static_cast<double>(xyz[3 * (j + 1) + c]);
    const double next = static_cast<double>(xyz[3 * (j + 2) + c]);
    p.e0[c] = prev;
    p.e1[c] = controlCoordinate(prev, mid, next);
    p.e2[c] = next;
  }
  return p;
}

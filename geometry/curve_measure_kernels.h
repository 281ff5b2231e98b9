#pragma once

#include <cstddef>

#include "curve_measures.h"
#include "unaligned_scalars.h"

// The 5-point Gauss-Legendre rule on [-1, 1] the arc length integrates |C'| with between
// neighbouring samples: its nodes and weights, in the order the sum adds them.
constexpr std::size_t kQuadratureNodes = 5;
inline constexpr double kQuadratureNode[kQuadratureNodes] = {0.0, -0.5384693101056831, 0.5384693101056831,
                                                             -0.9061798459386640, 0.9061798459386640};
inline constexpr double kQuadratureWeight[kQuadratureNodes] = {0.5688888888888889, 0.4786286704993665,
                                                               0.4786286704993665, 0.2369268850561891,
                                                               0.2369268850561891};

// Arc length or curvature at every sample of one curve of m >= 3 points (xyz triplets from
// `xyz` on) at n per segment, 2 <= n <= kMaxSamplesPerSegment, into out[0 ..
// samplesOfCurve(m, n)): the values of curveDerivatives and the 5-point rule of
// curve_measures.cpp, bit for bit, worked out a segment at a time for all its samples and
// quadrature nodes at once. The nodes' parameters and blend weights are the same for every
// segment at a given n (every piece has its middle at kPieceMiddle), so they are tabled.
void measurePieces(UnalignedScalars<float> xyz, std::size_t m, int n, CurveMeasure measure, double* out);
void measurePieces(UnalignedScalars<double> xyz, std::size_t m, int n, CurveMeasure measure, double* out);

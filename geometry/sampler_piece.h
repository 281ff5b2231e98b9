#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <vector>

#include "vec3.h"

// The sampler's arithmetic, in the one place every user of the smooth curve takes it from:
// the control point of a piece, the piece's value at a parameter, the halves of a piece that
// make a segment, and the blend weights of a segment's samples. Every sum and product is
// written in the order the sampler fixes (no fused multiply-add), so whoever builds on these
// gets the sampler's samples bit for bit.

// Half of pi as the double the blend angle is built from.
constexpr double kHalfPi = 1.5707963267948966;

// The parameter at which every piece passes through its interior point.
constexpr double kPieceMiddle = 0.5;

// One quadratic interpolating piece around an interior point P[i]:
//   [0] P[i-1] (t = 0), [1] the control point M, [2] P[i+1] (t = 1),
//   [3] the parameter triple (0.5, 0.5, 0.5) at which the piece passes through P[i].
using QuadraticPiece = std::array<Vec3d, 4>;

// One coordinate of the control point M = (P[i] - (P[i+1] * 0.25 + P[i-1] * 0.25)) / 0.5 that
// makes the piece through prev and next pass through mid at t = 0.5.
inline double controlCoordinate(double prev, double mid, double next) { return (mid - (next * 0.25 + prev * 0.25)) / 0.5; }

inline Vec3d controlPoint(const Vec3d& prev, const Vec3d& mid, const Vec3d& next) {
  return {controlCoordinate(prev.x, mid.x, next.x), controlCoordinate(prev.y, mid.y, next.y),
          controlCoordinate(prev.z, mid.z, next.z)};
}

// The piece around `mid`.
inline QuadraticPiece quadraticPiece(const Vec3d& prev, const Vec3d& mid, const Vec3d& next) {
  return {prev, controlPoint(prev, mid, next), next, Vec3d{kPieceMiddle, kPieceMiddle, kPieceMiddle}};
}

// One coordinate of a piece (start e0, control e1 doubled, end e2) at parameter t, u = 1 - t:
// ((e0 * u) * u + ((e1 * 2) * t) * u) + (e2 * t) * t.
inline double pieceCoordinate(double e0, double e1Twice, double e2, double t, double u) {
  return ((e0 * u) * u + (e1Twice * t) * u) + (e2 * t) * t;
}

// Value of a piece at parameter t: the quadratic Bezier point of entries 0..2.
inline Vec3d evaluatePiece(const QuadraticPiece& piece, double t) {
  const double u = 1.0 - t;
  const Vec3d& e0 = piece[0];
  const Vec3d& e1 = piece[1];
  const Vec3d& e2 = piece[2];
  return {pieceCoordinate(e0.x, e1.x * 2.0, e2.x, t, u), pieceCoordinate(e0.y, e1.y * 2.0, e2.y, t, u),
          pieceCoordinate(e0.z, e1.z * 2.0, e2.z, t, u)};
}

// Where sample K (in [0, 1]) of a segment sits on a piece whose middle is `middle`: the
// segment before the middle is the piece's first half, the one after it the second half.
inline double firstHalfParameter(double K, double middle) { return K * middle; }
inline double secondHalfParameter(double K, double middle) { return (1.0 - middle) * K + middle; }

inline Vec3d firstHalf(const QuadraticPiece& piece, double K) {
  return evaluatePiece(piece, firstHalfParameter(K, piece[3].x));
}
inline Vec3d secondHalf(const QuadraticPiece& piece, double K) {
  return evaluatePiece(piece, secondHalfParameter(K, piece[3].x));
}

// Sample K of an inner segment: the second half of the piece before it blended into the first
// half of the piece after it, with the weights w1 = cos^2 and w2 = sin^2 of K * pi / 2.
inline Vec3d blendedHalves(const QuadraticPiece& before, const QuadraticPiece& after, double K, double w1,
                           double w2) {
  const Vec3d b = firstHalf(after, K);
  const Vec3d a = secondHalf(before, K);
  return {a.x * w1 + b.x * w2, a.y * w1 + b.y * w2, a.z * w1 + b.z * w2};
}

// Sample K of the straight segment of a two-point curve.
inline Vec3d straightSample(const Vec3d& a, const Vec3d& b, double K) {
  const double r = 1.0 - K;
  return {a.x * r + b.x * K, a.y * r + b.y * K, a.z * r + b.z * K};
}

// Sample j of n of a segment: K = j / (n - 1) and the blend weights cos^2, sin^2 of K * pi/2.
struct BlendWeight {
  double k = 0.0;
  double w1 = 0.0;
  double w2 = 0.0;
};
inline BlendWeight blendWeight(int j, int n) {
  const double kk = static_cast<double>(j) / static_cast<double>(n - 1);
  const double theta = kk * kHalfPi;
  const double c = std::cos(theta);
  const double s = std::sin(theta);
  return {kk, c * c, s * s};
}
// The weights of samples 0 .. n-1 for any n >= 2.
std::vector<BlendWeight> blendWeights(int n);

constexpr int kMaxSamplesPerSegment = 32;

// The same weights as tables, for n up to kMaxSamplesPerSegment.
struct SegmentWeights {
  int n = 0;
  std::array<double, kMaxSamplesPerSegment> k{};
  std::array<double, kMaxSamplesPerSegment> w1{};
  std::array<double, kMaxSamplesPerSegment> w2{};
};
// The table for n samples per segment (2 <= n <= kMaxSamplesPerSegment), computed once.
const SegmentWeights& segmentWeights(int n);

#pragma once

#include <cmath>
#include <cstddef>

#include "sampler_piece.h"
#include "smooth_curve.h"
#include "vec3.h"

// First and second derivatives of the smooth curve with respect to the segment parameter
// K in [0, 1] (sample k of a segment sits at K = k / (n - 1)), taken analytically from the
// sampler's pieces. With a piece q(t) = E0 (1-t)^2 + 2 E1 t (1-t) + E2 t^2:
//   q'(t) = 2 ((E1 - E0)(1 - t) + (E2 - E1) t),  q'' = 2 (E2 - 2 E1 + E0).
// The first segment is q0(K/2), the last q(1/2 + K/2), so each derivative carries a factor
// 1/2 per order. A blended segment is C = w1 Prev + w2 Next with w1 = cos^2(theta),
// w2 = sin^2(theta), theta = K pi/2:
//   w1' = -(pi/2) sin(2 theta),   w1'' = -(pi^2/2) cos(2 theta),  w2' = -w1', w2'' = -w1'',
//   C'  = w1' P + w1 P' + w2' N + w2 N',
//   C'' = w1'' P + 2 w1' P' + w1 P'' + w2'' N + 2 w2' N' + w2 N''.
// A curve of two points is the straight segment (C'' = 0); one point or none gives zeros.
struct CurveDerivatives {
  Vec3d first;
  Vec3d second;
};

namespace curve_derivatives_detail {

inline Vec3d add(const Vec3d& a, const Vec3d& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3d sub(const Vec3d& a, const Vec3d& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3d mul(const Vec3d& a, double s) { return {a.x * s, a.y * s, a.z * s}; }

// q'(t) and q'' of a piece with respect to its own parameter.
inline Vec3d pieceFirst(const QuadraticPiece& q, double t) {
  return mul(add(mul(sub(q[1], q[0]), 1.0 - t), mul(sub(q[2], q[1]), t)), 2.0);
}
inline Vec3d pieceSecond(const QuadraticPiece& q) { return mul(add(sub(q[2], mul(q[1], 2.0)), q[0]), 2.0); }

}  // namespace curve_derivatives_detail

// Derivatives of segment s of `curve` at K.
template <typename Points>
CurveDerivatives curveDerivatives(const SmoothCurve<Points>& curve, std::size_t s, double K) {
  using namespace curve_derivatives_detail;
  const std::size_t m = curve.pointCount();
  if (m < 2) return {};
  if (m == 2) return {sub(curve.point(1), curve.point(0)), Vec3d{}};
  const std::size_t pieces = m - 2;
  if (s == 0 && pieces >= 1) {
    const QuadraticPiece q = curve.piece(0);
    const double t = q[3].x;
    return {mul(pieceFirst(q, firstHalfParameter(K, t)), t), mul(pieceSecond(q), t * t)};
  }
  if (s < pieces) {
    const QuadraticPiece prev = curve.piece(s - 1);
    const QuadraticPiece next = curve.piece(s);
    const double tn = next[3].x;
    const double tp = prev[3].x;
    const double un = firstHalfParameter(K, tn);
    const double up = secondHalfParameter(K, tp);
    const Vec3d N = evaluatePiece(next, un);
    const Vec3d P = evaluatePiece(prev, up);
    const Vec3d N1 = mul(pieceFirst(next, un), tn);
    const Vec3d P1 = mul(pieceFirst(prev, up), 1.0 - tp);
    const Vec3d N2 = mul(pieceSecond(next), tn * tn);
    const Vec3d P2 = mul(pieceSecond(prev), (1.0 - tp) * (1.0 - tp));
    const double theta = K * kHalfPi;
    const double c = std::cos(theta);
    const double sn = std::sin(theta);
    const double w1 = c * c;
    const double w2 = sn * sn;
    const double w1d = -kHalfPi * std::sin(2.0 * theta);
    const double w1dd = -2.0 * kHalfPi * kHalfPi * std::cos(2.0 * theta);
    const double w2d = -w1d;
    const double w2dd = -w1dd;
    const Vec3d d1 = add(add(mul(P, w1d), mul(P1, w1)), add(mul(N, w2d), mul(N1, w2)));
    const Vec3d d2 = add(add(add(mul(P, w1dd), mul(P1, 2.0 * w1d)), mul(P2, w1)),
                         add(add(mul(N, w2dd), mul(N1, 2.0 * w2d)), mul(N2, w2)));
    return {d1, d2};
  }
  const QuadraticPiece q = curve.piece(pieces - 1);
  const double t = q[3].x;
  const double u = secondHalfParameter(K, t);
  return {mul(pieceFirst(q, u), 1.0 - t), mul(pieceSecond(q), (1.0 - t) * (1.0 - t))};
}

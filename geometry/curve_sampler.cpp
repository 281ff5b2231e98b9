#include "curve_sampler.h"

#include <cmath>
#include <cstddef>
#include <vector>

namespace {

// Half of pi as the double the blend angle is built from.
constexpr double kHalfPi = 1.5707963267948966;

// Blend weights of one segment: K, cos^2 and sin^2 of K * pi/2 for k = 0 .. n-1.
// They depend on k and n only, so one table serves every segment of a curve.
struct SegmentWeights {
  std::vector<double> k;
  std::vector<double> w1;
  std::vector<double> w2;

  explicit SegmentWeights(int n) : k(static_cast<std::size_t>(n)), w1(k.size()), w2(k.size()) {
    const double last = static_cast<double>(n - 1);
    for (int j = 0; j < n; ++j) {
      const double kk = static_cast<double>(j) / last;
      const double theta = kk * kHalfPi;
      const double c = std::cos(theta);
      const double s = std::sin(theta);
      k[static_cast<std::size_t>(j)] = kk;
      w1[static_cast<std::size_t>(j)] = c * c;
      w2[static_cast<std::size_t>(j)] = s * s;
    }
  }
};

}  // namespace

Vec3d evaluatePiece(const QuadraticPiece& piece, double t) {
  const double u = 1.0 - t;
  const Vec3d& e0 = piece[0];
  const Vec3d& e1 = piece[1];
  const Vec3d& e2 = piece[2];
  return {((e0.x * u) * u + ((e1.x * 2.0) * t) * u) + (e2.x * t) * t,
          ((e0.y * u) * u + ((e1.y * 2.0) * t) * u) + (e2.y * t) * t,
          ((e0.z * u) * u + ((e1.z * 2.0) * t) * u) + (e2.z * t) * t};
}

void PieceBuilder::addPiece(int i) {
  const std::size_t c = static_cast<std::size_t>(i);
  const Vec3d& prev = points[c - 1];
  const Vec3d& mid = points[c];
  const Vec3d& next = points[c + 1];
  QuadraticPiece& piece = pieces.emplace_back();
  piece[0] = prev;
  // The control point that makes the piece pass through `mid` at t = 0.5.
  piece[1] = {(mid.x - (next.x * 0.25 + prev.x * 0.25)) / 0.5,
              (mid.y - (next.y * 0.25 + prev.y * 0.25)) / 0.5,
              (mid.z - (next.z * 0.25 + prev.z * 0.25)) / 0.5};
  piece[2] = next;
  piece[3] = {0.5, 0.5, 0.5};
}

std::uint64_t sampleCount(std::size_t points, std::int32_t samplesPerSegment) {
  if (points < 2) return points;
  const std::uint64_t n = samplesPerSegment < 2 ? 2 : static_cast<std::uint64_t>(samplesPerSegment);
  return (std::uint64_t{points} - 1) * (n - 1) + 1;
}

std::vector<Vec3d> sampleCurve(const Polyline& polyline, std::int32_t samplesPerSegment) {
  const int n = samplesPerSegment < 2 ? 2 : samplesPerSegment;
  const std::size_t m = polyline.size();
  std::vector<Vec3d> samples;
  if (m == 0) return samples;
  if (m == 1) {
    samples.push_back(polyline[0]);
    return samples;
  }

  const std::size_t perSegment = static_cast<std::size_t>(n) - 1;
  samples.reserve((m - 1) * perSegment + 1);
  const SegmentWeights weights(n);
  const std::size_t count = static_cast<std::size_t>(n);

  if (m == 2) {
    // A single segment has no interior point to build a piece on: a straight line.
    const Vec3d& a = polyline[0];
    const Vec3d& b = polyline[1];
    for (std::size_t j = 0; j < count; ++j) {
      const double kk = weights.k[j];
      const double r = 1.0 - kk;
      samples.push_back({a.x * r + b.x * kk, a.y * r + b.y * kk, a.z * r + b.z * kk});
    }
    return samples;
  }

  PieceBuilder builder;
  builder.points = polyline;
  builder.pieces.reserve(m - 2);
  for (int i = 1; i < static_cast<int>(m) - 1; ++i) builder.addPiece(i);
  const std::vector<QuadraticPiece>& pieces = builder.pieces;

  // First segment: the first half of piece 0.
  const double t0 = pieces[0][3].x;
  for (std::size_t j = 0; j < count; ++j) samples.push_back(evaluatePiece(pieces[0], weights.k[j] * t0));

  // Inner segments: the second half of the previous piece blended into the first half of the next.
  for (std::size_t i = 1; i < pieces.size(); ++i) {
    const QuadraticPiece& next = pieces[i];
    const QuadraticPiece& prev = pieces[i - 1];
    const double tNext = next[3].x;
    const double tPrev = prev[3].x;
    for (std::size_t k = 1; k < count; ++k) {
      const double kk = weights.k[k];
      const Vec3d b = evaluatePiece(next, kk * tNext);
      const Vec3d a = evaluatePiece(prev, (1.0 - tPrev) * kk + tPrev);
      const double w1 = weights.w1[k];
      const double w2 = weights.w2[k];
      samples.push_back({a.x * w1 + b.x * w2, a.y * w1 + b.y * w2, a.z * w1 + b.z * w2});
    }
  }

  // Last segment: the second half of the last piece.
  const QuadraticPiece& last = pieces.back();
  const double tLast = last[3].x;
  for (std::size_t k = 1; k < count; ++k) samples.push_back(evaluatePiece(last, weights.k[k] * (1.0 - tLast) + tLast));
  return samples;
}

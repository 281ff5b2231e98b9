#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "curve_sampler.h"
#include "unaligned_scalars.h"
#include "vec3.h"

// The smooth curve through a curve's points, evaluated one segment at a time and without
// building sample lists: for drawing at a level of detail, testing regions against the curve
// and measuring along it, straight from the points as they are stored.
//
// At n samples per segment the samples are exactly, bit for bit, those sampleCurve gives for
// the same polyline and n: segment 0 yields n samples (the first is P[0]); every later segment
// yields n - 1 (the joint sample belongs to the earlier segment), the last ending exactly at
// P[m-1]. n below 2 behaves as 2; above kMaxSamplesPerSegment is not supported.
//
// Short curves as sampleCurve has them: 2 points give n evenly spaced samples on the straight
// segment; 1 point gives one sample (segment 0 of a one-point curve); 0 points give none.

constexpr int kMaxSamplesPerSegment = 32;

// K = k / (n - 1) and the blend weights cos^2, sin^2 of K * pi / 2, as the sampler computes them.
struct SegmentWeights {
  int n = 0;
  std::array<double, kMaxSamplesPerSegment> k{};
  std::array<double, kMaxSamplesPerSegment> w1{};
  std::array<double, kMaxSamplesPerSegment> w2{};
};
// The table for n samples per segment (2 <= n <= kMaxSamplesPerSegment), computed once.
const SegmentWeights& segmentWeights(int n);

// `Points` is any callable with Vec3d operator()(std::size_t i) const giving P[i].
template <typename Points>
class SmoothCurve {
 public:
  SmoothCurve(const Points& points, std::size_t count) : points_(points), m_(count) {}

  std::size_t pointCount() const { return m_; }
  Vec3d point(std::size_t i) const { return points_(i); }
  // Segments that yield samples: m - 1, or 1 for a single point, 0 for none.
  std::size_t segmentCount() const { return m_ == 0 ? 0 : (m_ == 1 ? 1 : m_ - 1); }
  // Samples segment s yields at n per segment.
  static std::size_t samplesOf(std::size_t s, int n) { return s == 0 ? static_cast<std::size_t>(n) : static_cast<std::size_t>(n) - 1; }

  // Calls out(sample) for each sample of segment s at n samples per segment, in order.
  template <typename Out>
  void segment(std::size_t s, int n, Out&& out) const {
    if (n < 2) n = 2;
    if (m_ == 0) return;
    if (m_ == 1) {
      out(points_(0));
      return;
    }
    const SegmentWeights& w = segmentWeights(n);
    const std::size_t count = static_cast<std::size_t>(n);
    if (m_ == 2) {
      const Vec3d a = points_(0);
      const Vec3d b = points_(1);
      for (std::size_t j = 0; j < count; ++j) {
        const double kk = w.k[j];
        const double r = 1.0 - kk;
        out(Vec3d{a.x * r + b.x * kk, a.y * r + b.y * kk, a.z * r + b.z * kk});
      }
      return;
    }
    const std::size_t pieces = m_ - 2;
    if (s == 0) {
      const QuadraticPiece first = piece(0);
      const double t0 = first[3].x;
      for (std::size_t j = 0; j < count; ++j) out(evaluatePiece(first, w.k[j] * t0));
      // For three points the single piece also gives the last segment, below.
      return;
    }
    if (s < pieces) {
      const QuadraticPiece prev = piece(s - 1);
      const QuadraticPiece next = piece(s);
      const double tNext = next[3].x;
      const double tPrev = prev[3].x;
      for (std::size_t k = 1; k < count; ++k) {
        const double kk = w.k[k];
        const Vec3d b = evaluatePiece(next, kk * tNext);
        const Vec3d a = evaluatePiece(prev, (1.0 - tPrev) * kk + tPrev);
        const double w1 = w.w1[k];
        const double w2 = w.w2[k];
        out(Vec3d{a.x * w1 + b.x * w2, a.y * w1 + b.y * w2, a.z * w1 + b.z * w2});
      }
      return;
    }
    const QuadraticPiece last = piece(pieces - 1);
    const double tLast = last[3].x;
    for (std::size_t k = 1; k < count; ++k) out(evaluatePiece(last, w.k[k] * (1.0 - tLast) + tLast));
  }

  // Sample k (0 <= k < samplesOf(s, n)) of segment s, as segment(s, n, ...) yields it.
  Vec3d sample(std::size_t s, std::size_t k, int n) const {
    if (n < 2) n = 2;
    if (m_ <= 1) return points_(0);
    const SegmentWeights& w = segmentWeights(n);
    if (m_ == 2) {
      const Vec3d a = points_(0);
      const Vec3d b = points_(1);
      const double kk = w.k[k];
      const double r = 1.0 - kk;
      return Vec3d{a.x * r + b.x * kk, a.y * r + b.y * kk, a.z * r + b.z * kk};
    }
    const std::size_t pieces = m_ - 2;
    if (s == 0) {
      const QuadraticPiece first = piece(0);
      return evaluatePiece(first, w.k[k] * first[3].x);
    }
    const std::size_t j = k + 1;  // later segments start at their second sample
    if (s < pieces) {
      const QuadraticPiece prev = piece(s - 1);
      const QuadraticPiece next = piece(s);
      const double kk = w.k[j];
      const Vec3d b = evaluatePiece(next, kk * next[3].x);
      const Vec3d a = evaluatePiece(prev, (1.0 - prev[3].x) * kk + prev[3].x);
      return Vec3d{a.x * w.w1[j] + b.x * w.w2[j], a.y * w.w1[j] + b.y * w.w2[j], a.z * w.w1[j] + b.z * w.w2[j]};
    }
    const QuadraticPiece last = piece(pieces - 1);
    return evaluatePiece(last, w.k[j] * (1.0 - last[3].x) + last[3].x);
  }

  // Every sample of the curve at n per segment: the same list as sampleCurve.
  template <typename Out>
  void samples(int n, Out&& out) const {
    for (std::size_t s = 0; s < segmentCount(); ++s) segment(s, n, out);
  }

  // The sampler's piece j, around interior point j + 1.
  QuadraticPiece piece(std::size_t j) const {
    const Vec3d prev = points_(j);
    const Vec3d mid = points_(j + 1);
    const Vec3d next = points_(j + 2);
    QuadraticPiece p;
    p[0] = prev;
    p[1] = {(mid.x - (next.x * 0.25 + prev.x * 0.25)) / 0.5, (mid.y - (next.y * 0.25 + prev.y * 0.25)) / 0.5,
            (mid.z - (next.z * 0.25 + prev.z * 0.25)) / 0.5};
    p[2] = next;
    p[3] = {0.5, 0.5, 0.5};
    return p;
  }

 private:
  const Points& points_;
  std::size_t m_;
};

// Point access for SmoothCurve over xyz triplets of float or double, widened exactly.
template <typename T>
struct TripletPoints {
  UnalignedScalars<T> xyz;  // the curve's first triplet
  Vec3d operator()(std::size_t i) const {
    const UnalignedScalars<T> p = xyz + 3 * i;
    return {static_cast<double>(p[0]), static_cast<double>(p[1]), static_cast<double>(p[2])};
  }
};

struct PolylinePoints {
  const Polyline& polyline;
  Vec3d operator()(std::size_t i) const { return polyline[i]; }
};

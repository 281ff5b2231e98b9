#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "curve_sampler.h"
#include "sampler_piece.h"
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
      for (std::size_t j = 0; j < count; ++j) out(straightSample(a, b, w.k[j]));
      return;
    }
    const std::size_t pieces = m_ - 2;
    if (s == 0) {
      // For three points the single piece also gives the last segment, below.
      const QuadraticPiece first = piece(0);
      for (std::size_t j = 0; j < count; ++j) out(firstHalf(first, w.k[j]));
      return;
    }
    if (s < pieces) {
      const QuadraticPiece before = piece(s - 1);
      const QuadraticPiece after = piece(s);
      for (std::size_t k = 1; k < count; ++k) out(blendedHalves(before, after, w.k[k], w.w1[k], w.w2[k]));
      return;
    }
    const QuadraticPiece last = piece(pieces - 1);
    for (std::size_t k = 1; k < count; ++k) out(secondHalf(last, w.k[k]));
  }

  // Sample k (0 <= k < samplesOf(s, n)) of segment s, as segment(s, n, ...) yields it.
  Vec3d sample(std::size_t s, std::size_t k, int n) const {
    if (n < 2) n = 2;
    if (m_ <= 1) return points_(0);
    const SegmentWeights& w = segmentWeights(n);
    if (m_ == 2) return straightSample(points_(0), points_(1), w.k[k]);
    const std::size_t pieces = m_ - 2;
    if (s == 0) return firstHalf(piece(0), w.k[k]);
    const std::size_t j = k + 1;  // later segments start at their second sample
    if (s < pieces) return blendedHalves(piece(s - 1), piece(s), w.k[j], w.w1[j], w.w2[j]);
    return secondHalf(piece(pieces - 1), w.k[j]);
  }

  // Every sample of the curve at n per segment: the same list as sampleCurve.
  template <typename Out>
  void samples(int n, Out&& out) const {
    for (std::size_t s = 0; s < segmentCount(); ++s) segment(s, n, out);
  }

  // The sampler's piece j, around interior point j + 1.
  QuadraticPiece piece(std::size_t j) const { return quadraticPiece(points_(j), points_(j + 1), points_(j + 2)); }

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

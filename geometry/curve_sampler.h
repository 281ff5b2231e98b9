#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sampler_piece.h"
#include "vec3.h"

// Transient working object while one curve is sampled.
struct PieceBuilder {
  std::vector<Vec3d> points;
  std::vector<QuadraticPiece> pieces;

  // Appends the piece of interior point i (1 <= i <= points.size() - 2).
  void addPiece(int i);
};

// Samples the C2 interpolating curve through a polyline.
// Inputs:
//   polyline           m points
//   samplesPerSegment  n samples per segment; values below 2 behave as 2
// Output: (m-1)(n-1)+1 samples from P[0] to P[m-1], the first and the last exactly
//   P[0] and P[m-1]. Short polylines: 2 points give n evenly spaced samples on the
//   straight segment, 1 point gives that point alone, 0 points give no samples.
std::vector<Vec3d> sampleCurve(const Polyline& polyline, std::int32_t samplesPerSegment);

// How many samples sampleCurve gives for a polyline of `points` points: (m-1)(n-1)+1 with n
// at least 2; 1 point gives 1 sample, 0 points none.
std::uint64_t sampleCount(std::size_t points, std::int32_t samplesPerSegment);

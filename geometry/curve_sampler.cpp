#include "curve_sampler.h"

#include <cstddef>
#include <vector>

void PieceBuilder::addPiece(int i) {
  const std::size_t c = static_cast<std::size_t>(i);
  pieces.push_back(quadraticPiece(points[c - 1], points[c], points[c + 1]));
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
  const std::vector<BlendWeight> weights = blendWeights(n);
  const std::size_t count = static_cast<std::size_t>(n);

  if (m == 2) {
    // A single segment has no interior point to build a piece on: a straight line.
    for (std::size_t j = 0; j < count; ++j) samples.push_back(straightSample(polyline[0], polyline[1], weights[j].k));
    return samples;
  }

  PieceBuilder builder;
  builder.points = polyline;
  builder.pieces.reserve(m - 2);
  for (int i = 1; i < static_cast<int>(m) - 1; ++i) builder.addPiece(i);
  const std::vector<QuadraticPiece>& pieces = builder.pieces;

  // First segment: the first half of piece 0; inner segments: the second half of the previous
  // piece blended into the first half of the next; last segment: the second half of the last.
  for (std::size_t j = 0; j < count; ++j) samples.push_back(firstHalf(pieces[0], weights[j].k));
  for (std::size_t i = 1; i < pieces.size(); ++i) {
    for (std::size_t k = 1; k < count; ++k) {
      const BlendWeight& w = weights[k];
      samples.push_back(blendedHalves(pieces[i - 1], pieces[i], w.k, w.w1, w.w2));
    }
  }
  for (std::size_t k = 1; k < count; ++k) samples.push_back(secondHalf(pieces.back(), weights[k].k));
  return samples;
}

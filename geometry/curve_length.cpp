/*
 * Measures curves by adding up distances between consecutive points, either the input points
 * themselves or the samples of the smooth curve through them. A smooth length of three or more
 * points goes through piecewiseLength, which works out one segment's samples at a time from
 * parameter tables shared by all calls and carries the last sample over to the next segment.
 * Shorter curves have no such pieces and are walked sample by sample instead. Distances are added
 * strictly in curve order, because floating-point sums depend on it.
 */
#include "curve_length.h"

#include <cmath>
#include <type_traits>

#include "avx2_clone.h"
#include "piece_points.h"
#include "sampler_piece.h"
#include "smooth_curve.h"

double pathLength(const std::vector<Vec3d>& points) {
  double total = 0.0;
  // Starting at 1 avoids size() - 1, which would wrap for an empty list. The points (0,0,0),
  // (3,4,0), (3,4,12) give 5 + 12 = 17.
  for (std::size_t i = 1; i < points.size(); ++i) {
    const double dx = points[i].x - points[i - 1].x;
    const double dy = points[i].y - points[i - 1].y;
    const double dz = points[i].z - points[i - 1].z;
    total += std::sqrt(dx * dx + dy * dy + dz * dz);
  }
  return total;
}

namespace {

// The sampler's parameters along a piece, per sample k of a segment, for its first and its
// second half, with u = 1 - t. Every piece passes its interior point at kPieceMiddle.
struct HalfTables {
  // Only the first n entries of each array are filled.
  int n = 0;
  double tFirst[kMaxSamplesPerSegment];
  double uFirst[kMaxSamplesPerSegment];
  double tSecond[kMaxSamplesPerSegment];
  double uSecond[kMaxSamplesPerSegment];
  // w1 weighs the earlier piece's second half, w2 the later piece's first half.
  double w1[kMaxSamplesPerSegment];
  double w2[kMaxSamplesPerSegment];
};

// Builds the tables for all sizes on the first call; initialisation of a local static runs once
// even when threads race to it, and the tables are only read afterwards. An n outside 2 ..
// kMaxSamplesPerSegment is clamped, so callers must take their sample count from the returned
// table, not from n: asking for 1 yields 2 samples.
const HalfTables& halfTables(int n) {
  static const auto all = [] {
    std::vector<HalfTables> tables(kMaxSamplesPerSegment + 1);
    for (int size = 2; size <= kMaxSamplesPerSegment; ++size) {
      const SegmentWeights& w = segmentWeights(size);
      HalfTables& h = tables[static_cast<std::size_t>(size)];
      h.n = size;
      for (std::size_t k = 0; k < static_cast<std::size_t>(size); ++k) {
        h.tFirst[k] = firstHalfParameter(w.k[k], kPieceMiddle);
        h.uFirst[k] = 1.0 - h.tFirst[k];
        h.tSecond[k] = secondHalfParameter(w.k[k], kPieceMiddle);
        h.uSecond[k] = 1.0 - h.tSecond[k];
        h.w1[k] = w.w1[k];
        h.w2[k] = w.w2[k];
      }
    }
    return tables;
  }();
  return all[static_cast<std::size_t>(n < 2 ? 2 : (n > kMaxSamplesPerSegment ? kMaxSamplesPerSegment : n))];
}

// One coordinate of a piece (start e0, control e1, end e2) at the tabled parameters, as
// evaluatePiece has it.
__attribute__((always_inline)) inline void pieceCoordinates(double e0, double e1, double e2, const double* t,
                                                            const double* u, std::size_t from, std::size_t to,
                                                            double* out) {
  const double e1Twice = e1 * 2.0;
  for (std::size_t k = from; k < to; ++k) out[k] = pieceCoordinate(e0, e1Twice, e2, t[k], u[k]);
}

// The samples of one segment go into x, y, z from index 1 on (index 0 holds the last
// sample before them); the distances are added to `total` in order.
__attribute__((always_inline)) inline void addDistances(const double* x, const double* y, const double* z, std::size_t count, double& total) {
  // The roots have no dependence on one another, so they get a loop of their own; the additions
  // follow separately because their order fixes the rounding. d[0] stays unset and unread.
  double d[kMaxSamplesPerSegment];
  for (std::size_t k = 1; k < count; ++k) {
    const double dx = x[k] - x[k - 1];
    const double dy = y[k] - y[k - 1];
    const double dz = z[k] - z[k - 1];
    d[k] = std::sqrt(dx * dx + dy * dy + dz * dz);
  }
  for (std::size_t k = 1; k < count; ++k) total += d[k];
}

// The smooth curve's length of m >= 3 points at n per segment: each segment's samples are
// computed for all k at once (loops the compiler vectorises), in the sampler's arithmetic.
template <typename T>
__attribute__((always_inline)) inline double piecewiseLengthOf(UnalignedScalars<T> xyz, std::size_t m, int n) {
  const HalfTables& h = halfTables(n);
  const std::size_t count = static_cast<std::size_t>(h.n);
  double x[kMaxSamplesPerSegment];
  double y[kMaxSamplesPerSegment];
  double z[kMaxSamplesPerSegment];
  double total = 0.0;
  double* axes[3] = {x, y, z};

  // First segment: the first half of piece 0, samples 0 .. n - 1.
  PiecePoints next = piecePoints(xyz, 0);
  for (int c = 0; c < 3; ++c) pieceCoordinates(next.e0[c], next.e1[c], next.e2[c], h.tFirst, h.uFirst, 0, count, axes[c]);
  addDistances(x, y, z, count, total);

  // m points make m - 2 pieces but m - 1 segments. With m = 5 the loop runs for s = 1 and 2, which
  // with the first and last segment makes 4; with m = 3 it does not run and both halves come from
  // piece 0.
  const std::size_t pieces = m - 2;
  double a[3][kMaxSamplesPerSegment];
  double b[3][kMaxSamplesPerSegment];
  for (std::size_t s = 1; s < pieces; ++s) {
    // Each piece is worked out once and serves two segments, first as next and then as prev. After
    // the loop, next is the last piece, which the final segment relies on.
    const PiecePoints prev = next;
    next = piecePoints(xyz, s);
    // Must come before the new samples overwrite the arrays: the joint becomes index 0, so the
    // distance from it to sample 1 is counted.
    for (int c = 0; c < 3; ++c) axes[c][0] = axes[c][count - 1];
    for (int c = 0; c < 3; ++c) {
      pieceCoordinates(next.e0[c], next.e1[c], next.e2[c], h.tFirst, h.uFirst, 1, count, b[c]);
      pieceCoordinates(prev.e0[c], prev.e1[c], prev.e2[c], h.tSecond, h.uSecond, 1, count, a[c]);
      double* out = axes[c];
      for (std::size_t k = 1; k < count; ++k) out[k] = a[c][k] * h.w1[k] + b[c][k] * h.w2[k];
    }
    addDistances(x, y, z, count, total);
  }

  // Last segment: the second half of the last piece, samples 1 .. n - 1.
  for (int c = 0; c < 3; ++c) axes[c][0] = axes[c][count - 1];
  for (int c = 0; c < 3; ++c) pieceCoordinates(next.e0[c], next.e1[c], next.e2[c], h.tSecond, h.uSecond, 1, count, axes[c]);
  addDistances(x, y, z, count, total);
  return total;
}

// One plain function per scalar type; the shared template is forced inline, so its loops are
// compiled inside each of them.
WIREVIEWER_AVX2_CLONE double piecewiseLength(UnalignedScalars<float> xyz, std::size_t m, int n) {
  return piecewiseLengthOf(xyz, m, n);
}
WIREVIEWER_AVX2_CLONE double piecewiseLength(UnalignedScalars<double> xyz, std::size_t m, int n) {
  return piecewiseLengthOf(xyz, m, n);
}

// For fewer than three points. The first sample has no predecessor and only sets `previous`, so
// fewer than two samples give 0.
template <typename Points>
double shortCurveLength(const Points& points, std::size_t m, int n) {
  const SmoothCurve<Points> curve(points, m);
  double total = 0.0;
  Vec3d previous;
  bool started = false;
  curve.samples(n, [&](const Vec3d& p) {
    if (started) {
      const double dx = p.x - previous.x;
      const double dy = p.y - previous.y;
      const double dz = p.z - previous.z;
      total += std::sqrt(dx * dx + dy * dy + dz * dz);
    }
    previous = p;
    started = true;
  });
  return total;
}

template <typename T>
double tripletLength(UnalignedScalars<T> xyz, std::size_t m, int n) {
  // The piecewise path needs at least one whole piece; its unsigned m - 2 would wrap for a single
  // point.
  if (m >= 3) return piecewiseLength(xyz, m, n);
  const TripletPoints<T> points{xyz};
  return shortCurveLength(points, m, n);
}

}  // namespace

double polylineLength(const CurveStore& store, std::size_t curve) {
  const std::size_t m = store.pointCount(curve);
  const std::uint64_t first = store.firstTriplet(curve);
  return store.withPoints([&](auto triplets) {
    // firstTriplet counts points, hence the factor 3 to reach scalars.
    const auto xyz = triplets + 3 * first;
    double total = 0.0;
    for (std::size_t i = 1; i < m; ++i) {
      // Widened before subtracting, so float coordinates are not rounded again in the difference.
      // For i = 1 the three lines pair scalars 3, 4, 5 with 0, 1, 2.
      const double dx = static_cast<double>(xyz[3 * i]) - static_cast<double>(xyz[3 * i - 3]);
      const double dy = static_cast<double>(xyz[3 * i + 1]) - static_cast<double>(xyz[3 * i - 2]);
      const double dz = static_cast<double>(xyz[3 * i + 2]) - static_cast<double>(xyz[3 * i - 1]);
      total += std::sqrt(dx * dx + dy * dy + dz * dz);
    }
    return total;
  });
}

double smoothCurveLength(const CurveStore& store, std::size_t curve, std::int32_t samplesPerSegment) {
  const std::size_t m = store.pointCount(curve);
  const std::uint64_t first = store.firstTriplet(curve);
  return store.withPoints([&](auto triplets) { return tripletLength(triplets + 3 * first, m, samplesPerSegment); });
}

// The overload below reads the polyline's storage as consecutive doubles; padding in Vec3d would
// shift every coordinate after the first point.
static_assert(sizeof(Vec3d) == 3 * sizeof(double), "a polyline is a list of xyz triplets");

double smoothCurveLength(const Polyline& polyline, std::int32_t samplesPerSegment) {
  if (polyline.size() >= 3) {
    return piecewiseLength(UnalignedScalars<double>::fromBytes(polyline.data()), polyline.size(), samplesPerSegment);
  }
  const PolylinePoints points{polyline};
  return shortCurveLength(points, polyline.size(), samplesPerSegment);
}

#include "curve_measure_kernels.h"

#include <cmath>
#include <vector>

#include "avx2_clone.h"
#include "piece_points.h"
#include "sampler_piece.h"

// Every sum and product below is the one curveDerivatives, curvatureOf and lengthBetween
// write, in their order and in double: only where a value is worked out changed (once per n
// in the tables, once per segment for a piece's terms), never how.

namespace {

constexpr std::size_t kMaxSteps = kMaxSamplesPerSegment - 1;
constexpr std::size_t kMaxNodes = kQuadratureNodes * kMaxSteps;
// The part of a piece's parameter range after its middle (the factor of a second half's
// derivative, as the first half's is kPieceMiddle).
constexpr double kAfterMiddle = 1.0 - kPieceMiddle;

// Where the places of a segment (its samples, or its quadrature nodes) sit on the two pieces
// it is made of, and their blend weights with the weights' first derivatives.
template <std::size_t N>
struct Places {
  double firstT[N];   // on the piece whose first half the segment is
  double firstU[N];   // 1 - firstT
  double secondT[N];  // on the piece whose second half the segment is
  double secondU[N];  // 1 - secondT
  double w1[N];       // cos^2 theta, theta = K pi/2
  double w2[N];       // sin^2 theta
  double w1d[N];      // w1'
  double w2d[N];      // w2' = -w1'
};

// The samples also carry what the second derivative needs.
struct SamplePlaces : Places<kMaxSamplesPerSegment> {
  double w1dd[kMaxSamplesPerSegment];      // w1''
  double w2dd[kMaxSamplesPerSegment];      // w2'' = -w1''
  double twiceW1d[kMaxSamplesPerSegment];  // 2 w1'
  double twiceW2d[kMaxSamplesPerSegment];  // 2 w2'
};

struct MeasureTables {
  int n = 0;
  // Node i of the step from sample k - 1 to sample k (1 <= k < n) at i * (n - 1) + k - 1.
  Places<kMaxNodes> nodes;
  // Half the step's width in K, what the rule's sum is scaled by, at k - 1.
  double half[kMaxSteps];
  // Sample k at k.
  SamplePlaces samples;
};

// theta, as curveDerivatives has it at K.
template <std::size_t N>
double place(Places<N>& p, std::size_t j, double K) {
  p.firstT[j] = firstHalfParameter(K, kPieceMiddle);
  p.firstU[j] = 1.0 - p.firstT[j];
  p.secondT[j] = secondHalfParameter(K, kPieceMiddle);
  p.secondU[j] = 1.0 - p.secondT[j];
  const double theta = K * kHalfPi;
  const double c = std::cos(theta);
  const double sn = std::sin(theta);
  p.w1[j] = c * c;
  p.w2[j] = sn * sn;
  p.w1d[j] = -kHalfPi * std::sin(2.0 * theta);
  p.w2d[j] = -p.w1d[j];
  return theta;
}

MeasureTables tablesOf(int n) {
  MeasureTables t;
  t.n = n;
  const SegmentWeights& w = segmentWeights(n);
  const std::size_t steps = static_cast<std::size_t>(n) - 1;
  for (std::size_t k = 1; k <= steps; ++k) {
    const double a = w.k[k - 1];
    const double b = w.k[k];
    const double half = 0.5 * (b - a);
    const double middle = 0.5 * (a + b);
    t.half[k - 1] = half;
    for (std::size_t i = 0; i < kQuadratureNodes; ++i) place(t.nodes, i * steps + k - 1, middle + half * kQuadratureNode[i]);
  }
  for (std::size_t k = 0; k <= steps; ++k) {
    const double theta = place(t.samples, k, w.k[k]);
    SamplePlaces& s = t.samples;
    s.w1dd[k] = -2.0 * kHalfPi * kHalfPi * std::cos(2.0 * theta);
    s.w2dd[k] = -s.w1dd[k];
    s.twiceW1d[k] = 2.0 * s.w1d[k];
    s.twiceW2d[k] = 2.0 * s.w2d[k];
  }
  return t;
}

const MeasureTables& measureTables(int n) {
  static const auto all = [] {
    std::vector<MeasureTables> tables(kMaxSamplesPerSegment + 1);
    for (int size = 2; size <= kMaxSamplesPerSegment; ++size) tables[static_cast<std::size_t>(size)] = tablesOf(size);
    return tables;
  }();
  return all[static_cast<std::size_t>(n)];
}

// One piece's terms per axis: its start, control point doubled, end, the differences the first
// derivative is made of, and its second derivative.
struct PieceTerms {
  double e0[3];
  double e1Twice[3];
  double e2[3];
  double d10[3];  // e1 - e0
  double d21[3];  // e2 - e1
  double second[3];
};

template <typename T>
PieceTerms pieceTerms(UnalignedScalars<T> xyz, std::size_t j) {
  const PiecePoints p = piecePoints(xyz, j);
  PieceTerms q;
  for (int c = 0; c < 3; ++c) {
    q.e0[c] = p.e0[c];
    q.e1Twice[c] = p.e1[c] * 2.0;
    q.e2[c] = p.e2[c];
    q.d10[c] = p.e1[c] - p.e0[c];
    q.d21[c] = p.e2[c] - p.e1[c];
    q.second[c] = ((p.e2[c] - q.e1Twice[c]) + p.e0[c]) * 2.0;
  }
  return q;
}

// One coordinate of a piece's derivative at its own parameter t, u = 1 - t.
inline double slope(double d10, double d21, double t, double u) { return (d10 * u + d21 * t) * 2.0; }

inline double norm(double x, double y, double z) { return std::sqrt(x * x + y * y + z * z); }

// |C'| and |C' x C''| at one place.
inline void speedAndBend(double ax, double ay, double az, double bx, double by, double bz, double& speed,
                         double& bend) {
  speed = norm(ax, ay, az);
  bend = norm(ay * bz - az * by, az * bx - ax * bz, ax * by - ay * bx);
}

// The curvature |C' x C''| / |C'|^3 at places from .. to - 1, 0 where C' vanishes. The quotient
// is taken everywhere and chosen apart, so both loops stay free of branches.
__attribute__((always_inline)) inline void curvatures(const double* speed, const double* bend, std::size_t from,
                                                      std::size_t to, double* out) {
  double quotient[kMaxSamplesPerSegment];
  for (std::size_t k = from; k < to; ++k) quotient[k] = bend[k] / (speed[k] * speed[k] * speed[k]);
  for (std::size_t k = from; k < to; ++k) out[k] = speed[k] > 0.0 ? quotient[k] : 0.0;
}

// A segment that is one half of piece q, at the half's parameters t, u; `scale` is the half's
// share of the piece's parameter (the chain rule's factor).
__attribute__((always_inline)) inline void halfSpeeds(const PieceTerms& q, const double* t, const double* u,
                                                      double scale, std::size_t count, double* speed) {
  for (std::size_t j = 0; j < count; ++j) {
    const double x = slope(q.d10[0], q.d21[0], t[j], u[j]) * scale;
    const double y = slope(q.d10[1], q.d21[1], t[j], u[j]) * scale;
    const double z = slope(q.d10[2], q.d21[2], t[j], u[j]) * scale;
    speed[j] = norm(x, y, z);
  }
}

__attribute__((always_inline)) inline void halfCurvatures(const PieceTerms& q, const double* t, const double* u,
                                                          double scale, std::size_t from, std::size_t to,
                                                          double* out) {
  const double scale2 = scale * scale;
  const double bx = q.second[0] * scale2;
  const double by = q.second[1] * scale2;
  const double bz = q.second[2] * scale2;
  double speed[kMaxSamplesPerSegment];
  double bend[kMaxSamplesPerSegment];
  for (std::size_t k = from; k < to; ++k) {
    const double ax = slope(q.d10[0], q.d21[0], t[k], u[k]) * scale;
    const double ay = slope(q.d10[1], q.d21[1], t[k], u[k]) * scale;
    const double az = slope(q.d10[2], q.d21[2], t[k], u[k]) * scale;
    speedAndBend(ax, ay, az, bx, by, bz, speed[k], bend[k]);
  }
  curvatures(speed, bend, from, to, out);
}

// C' of an inner segment, along one axis: the second half of `prev` blended into the first
// half of `next`. P1 and N1 come back for the second derivative.
template <std::size_t N>
__attribute__((always_inline)) inline double blendSlope(const PieceTerms& prev, const PieceTerms& next, int c,
                                                        const Places<N>& p, std::size_t j, double& P, double& P1,
                                                        double& Nv, double& N1) {
  Nv = pieceCoordinate(next.e0[c], next.e1Twice[c], next.e2[c], p.firstT[j], p.firstU[j]);
  P = pieceCoordinate(prev.e0[c], prev.e1Twice[c], prev.e2[c], p.secondT[j], p.secondU[j]);
  N1 = slope(next.d10[c], next.d21[c], p.firstT[j], p.firstU[j]) * kPieceMiddle;
  P1 = slope(prev.d10[c], prev.d21[c], p.secondT[j], p.secondU[j]) * kAfterMiddle;
  return (P * p.w1d[j] + P1 * p.w1[j]) + (Nv * p.w2d[j] + N1 * p.w2[j]);
}

__attribute__((always_inline)) inline void blendSpeeds(const PieceTerms& prev, const PieceTerms& next,
                                                       const Places<kMaxNodes>& p, std::size_t count, double* speed) {
  for (std::size_t j = 0; j < count; ++j) {
    double P, P1, Nv, N1;
    const double x = blendSlope(prev, next, 0, p, j, P, P1, Nv, N1);
    const double y = blendSlope(prev, next, 1, p, j, P, P1, Nv, N1);
    const double z = blendSlope(prev, next, 2, p, j, P, P1, Nv, N1);
    speed[j] = norm(x, y, z);
  }
}

// C'' of an inner segment along one axis, from the terms blendSlope gave.
__attribute__((always_inline)) inline double blendBend(const PieceTerms& prev, const PieceTerms& next, int c,
                                                       const SamplePlaces& p, std::size_t k, double P, double P1,
                                                       double Nv, double N1) {
  const double P2 = prev.second[c] * (kAfterMiddle * kAfterMiddle);
  const double N2 = next.second[c] * (kPieceMiddle * kPieceMiddle);
  return ((P * p.w1dd[k] + P1 * p.twiceW1d[k]) + P2 * p.w1[k]) + ((Nv * p.w2dd[k] + N1 * p.twiceW2d[k]) + N2 * p.w2[k]);
}

__attribute__((always_inline)) inline void blendCurvatures(const PieceTerms& prev, const PieceTerms& next,
                                                           const SamplePlaces& p, std::size_t from, std::size_t to,
                                                           double* out) {
  double speed[kMaxSamplesPerSegment];
  double bend[kMaxSamplesPerSegment];
  for (std::size_t k = from; k < to; ++k) {
    double P, P1, Nv, N1;
    const double ax = blendSlope(prev, next, 0, p, k, P, P1, Nv, N1);
    const double bx = blendBend(prev, next, 0, p, k, P, P1, Nv, N1);
    const double ay = blendSlope(prev, next, 1, p, k, P, P1, Nv, N1);
    const double by = blendBend(prev, next, 1, p, k, P, P1, Nv, N1);
    const double az = blendSlope(prev, next, 2, p, k, P, P1, Nv, N1);
    const double bz = blendBend(prev, next, 2, p, k, P, P1, Nv, N1);
    speedAndBend(ax, ay, az, bx, by, bz, speed[k], bend[k]);
  }
  curvatures(speed, bend, from, to, out);
}

// The rule's sum over each step's nodes, in node order, scaled by the step's half width; the
// steps added to `travelled` in order, out[k - 1] the arc length at sample k.
__attribute__((always_inline)) inline void addSteps(const double* speed, const MeasureTables& t, double& travelled,
                                                    double* out) {
  const std::size_t steps = static_cast<std::size_t>(t.n) - 1;
  double lengths[kMaxSteps];
  for (std::size_t k = 0; k < steps; ++k) {
    double sum = 0.0;
    for (std::size_t i = 0; i < kQuadratureNodes; ++i) sum += kQuadratureWeight[i] * speed[i * steps + k];
    lengths[k] = sum * t.half[k];
  }
  for (std::size_t k = 0; k < steps; ++k) {
    travelled += lengths[k];
    out[k] = travelled;
  }
}

template <typename T>
__attribute__((always_inline)) inline void arcLengths(UnalignedScalars<T> xyz, std::size_t m, const MeasureTables& t,
                                                      double* out) {
  const std::size_t steps = static_cast<std::size_t>(t.n) - 1;
  const std::size_t nodes = kQuadratureNodes * steps;
  const Places<kMaxNodes>& p = t.nodes;
  double speed[kMaxNodes];
  double travelled = 0.0;
  // First segment: the first half of piece 0, from sample 0 (arc length 0) on.
  PieceTerms next = pieceTerms(xyz, 0);
  halfSpeeds(next, p.firstT, p.firstU, kPieceMiddle, nodes, speed);
  out[0] = travelled;
  addSteps(speed, t, travelled, out + 1);
  out += 1 + steps;
  const std::size_t pieces = m - 2;
  for (std::size_t s = 1; s < pieces; ++s) {
    const PieceTerms prev = next;
    next = pieceTerms(xyz, s);
    blendSpeeds(prev, next, p, nodes, speed);
    addSteps(speed, t, travelled, out);
    out += steps;
  }
  // Last segment: the second half of the last piece.
  halfSpeeds(next, p.secondT, p.secondU, kAfterMiddle, nodes, speed);
  addSteps(speed, t, travelled, out);
}

// Segment 0 writes samples 0 .. n - 1; every later one its samples 1 .. n - 1, so out is moved
// to sit one before its first.
template <typename T>
__attribute__((always_inline)) inline void curveCurvatures(UnalignedScalars<T> xyz, std::size_t m, const MeasureTables& t,
                                                      double* out) {
  const std::size_t count = static_cast<std::size_t>(t.n);
  const SamplePlaces& p = t.samples;
  PieceTerms next = pieceTerms(xyz, 0);
  halfCurvatures(next, p.firstT, p.firstU, kPieceMiddle, 0, count, out);
  out += count - 1;
  const std::size_t pieces = m - 2;
  for (std::size_t s = 1; s < pieces; ++s) {
    const PieceTerms prev = next;
    next = pieceTerms(xyz, s);
    blendCurvatures(prev, next, p, 1, count, out);
    out += count - 1;
  }
  halfCurvatures(next, p.secondT, p.secondU, kAfterMiddle, 1, count, out);
}

template <typename T>
__attribute__((always_inline)) inline void measurePiecesOf(UnalignedScalars<T> xyz, std::size_t m, int n,
                                                           CurveMeasure measure, double* out) {
  const MeasureTables& t = measureTables(n);
  if (measure == CurveMeasure::arcLength) {
    arcLengths(xyz, m, t, out);
  } else {
    curveCurvatures(xyz, m, t, out);
  }
}

}  // namespace

WIREVIEWER_AVX2_CLONE void measurePieces(UnalignedScalars<float> xyz, std::size_t m, int n, CurveMeasure measure,
                                         double* out) {
  measurePiecesOf(xyz, m, n, measure, out);
}
WIREVIEWER_AVX2_CLONE void measurePieces(UnalignedScalars<double> xyz, std::size_t m, int n, CurveMeasure measure,
                                         double* out) {
  measurePiecesOf(xyz, m, n, measure, out);
}

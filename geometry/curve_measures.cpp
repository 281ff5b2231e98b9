/*
 * Works out arc length or curvature at the samples of one polyline or of a whole curve store.
 * Curves that `tabled` accepts go through `measurePieces`, which fills an array at once, and the
 * rest through `measureOne`, which hands over one value at a time. For a store, the layout of the
 * results is fixed before the parallel run, so each curve writes to its own range of one float
 * array. A finished run moves that array to the caller.
 */
#include "curve_measures.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

#include "curve_derivatives.h"
#include "curve_measure_kernels.h"
#include "smooth_curve.h"
#include "thread_runner.h"

namespace {

double length(const Vec3d& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// First derivative (2, 0, 0) and second (0, 4, 0) give a cross product of length 8 and a speed
// cubed of 8: curvature 1.
double curvatureOf(const CurveDerivatives& d) {
  const double speed = length(d.first);
  // Written as a negated test so that a NaN speed gives 0 as well as a zero one, and the division
  // below never sees either.
  if (!(speed > 0.0)) return 0.0;
  const Vec3d& a = d.first;
  const Vec3d& b = d.second;
  const Vec3d cross{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  return length(cross) / (speed * speed * speed);
}

// The length of segment s between K = a and K = b.
template <typename Points>
double lengthBetween(const SmoothCurve<Points>& curve, std::size_t s, double a, double b) {
  // Maps the rule's [-1, 1] onto [a, b]. For a = 0 and b = 0.5 both half and middle are 0.25, so
  // the nodes lie at 0.25, 0.25 ± 0.135 and 0.25 ± 0.227. The weights add up to 2, so a constant
  // speed v gives 2v * 0.25 = 0.5v.
  const double half = 0.5 * (b - a);
  const double middle = 0.5 * (a + b);
  double sum = 0.0;
  for (std::size_t i = 0; i < kQuadratureNodes; ++i)
    sum += kQuadratureWeight[i] * length(curveDerivatives(curve, s, middle + half * kQuadratureNode[i]).first);
  return sum * half;
}

// Calls out(value) for every sample of the curve, in order, one derivative at a time: for
// curves of fewer than three points, and n outside the tables.
template <typename Points, typename Out>
void measureOne(const SmoothCurve<Points>& curve, CurveMeasure measure, int n, Out&& out) {
  if (n < 2) n = 2;
  const std::size_t m = curve.pointCount();
  if (m == 0) return;
  if (m == 1) {
    out(0.0);
    return;
  }
  const SegmentWeights& w = segmentWeights(n);
  double travelled = 0.0;
  for (std::size_t s = 0; s < curve.segmentCount(); ++s) {
    // A segment's last sample is also the next one's first, so only segment 0 starts at k = 0. Two
    // segments at n = 3 give 3 + 2 = 5 samples.
    for (int k = s == 0 ? 0 : 1; k < n; ++k) {
      const double K = w.k[static_cast<std::size_t>(k)];
      if (measure == CurveMeasure::curvature) {
        out(curvatureOf(curveDerivatives(curve, s, K)));
      } else {
        // Adds just the step from the previous sample. The total carries on across segments, and
        // the curve's very first sample stays at 0.
        if (k > 0) travelled += lengthBetween(curve, s, w.k[static_cast<std::size_t>(k - 1)], K);
        out(travelled);
      }
    }
  }
}

// The preconditions of `measurePieces`; both of its callers here test them first.
bool tabled(std::size_t m, int n) { return m >= 3 && n >= 2 && n <= kMaxSamplesPerSegment; }

// The values of the curve of m points from `xyz` on, every step-th sample from the first, into
// `to` as floats; `buffer` holds all its samples' values between.
template <typename T>
void measureTriplets(UnalignedScalars<T> xyz, std::size_t m, CurveMeasure measure, int n, std::uint64_t step,
                     std::vector<double>& buffer, float* to) {
  if (tabled(m, n)) {
    // Values left from the previous curve need no clearing, since `measurePieces` writes every
    // element.
    buffer.resize(samplesOfCurve(m, n));
    measurePieces(xyz, m, n, measure, buffer.data());
  } else {
    buffer.clear();
    const TripletPoints<T> points{xyz};
    measureOne(SmoothCurve<TripletPoints<T>>(points, m), measure, n, [&](double v) { buffer.push_back(v); });
  }
  // With 4 points at n = 5 there are 13 samples, and step 4 keeps numbers 0, 4, 8 and 12: one for
  // each point.
  for (std::size_t i = 0; i < buffer.size(); i += step) *to++ = static_cast<float>(buffer[i]);
}

}  // namespace

SampleValues measureCurves(const CurveStore& curves, CurveMeasure measure, int samplesPerSegment, unsigned threads,
                           bool atPoints) {
  SampleValues values;
  ValueRun run;
  run.threads = threads;
  measureCurves(curves, measure, samplesPerSegment, atPoints, values, run);
  return values;
}

bool measureCurves(const CurveStore& curves, CurveMeasure measure, int samplesPerSegment, bool atPoints,
                   SampleValues& values, const ValueRun& run) {
  std::vector<std::uint32_t> counts(curves.curveCount());
  for (std::size_t c = 0; c < counts.size(); ++c) counts[c] = curves.pointCount(c);
  SampleValues result = sampleLayout(counts, atPoints ? 2 : samplesPerSegment);
  // Every step-th sample is kept: each one, or those at the points.
  const std::uint64_t step = atPoints ? static_cast<std::uint64_t>(std::max(samplesPerSegment, 2) - 1) : 1;
  // Sized once before the run, so the pointers that the parts take into it stay valid.
  result.values.resize(result.first.back());
  const bool finished = runCurves(counts.size(), run, [&](std::size_t first, std::size_t end) {
    // Local to one call, so threads don't share it, while the curves of a part reuse its memory.
    std::vector<double> buffer;
    for (std::size_t c = first; c < end; ++c) {
      if (run.beforeCurve) run.beforeCurve(c);
      float* to = result.values.data() + result.first[c];
      // Points the store no longer holds (a mapped file cut short) are not read: no value.
      if (!curves.curveAvailable(c)) {
        std::fill(to, to + result.sampleCount(c), std::numeric_limits<float>::quiet_NaN());
        continue;
      }
      curves.withPoints([&](auto triplets) {
        measureTriplets(triplets + 3 * curves.firstTriplet(c), curves.pointCount(c), measure, samplesPerSegment, step,
                        buffer, to);
      });
    }
  });
  // Leaves before the move, so a cancelled run doesn't touch the caller's `values`.
  if (!finished) return false;
  values = std::move(result);
  return true;
}

// `measureCurve` reads the points as one run of doubles; padding in Vec3d would shift every
// coordinate after the first point.
static_assert(sizeof(Vec3d) == 3 * sizeof(double), "a polyline is a list of xyz triplets");

std::vector<double> measureCurve(const Polyline& polyline, CurveMeasure measure, int samplesPerSegment) {
  std::vector<double> values;
  if (tabled(polyline.size(), samplesPerSegment)) {
    values.resize(samplesOfCurve(polyline.size(), samplesPerSegment));
    measurePieces(UnalignedScalars<double>::fromBytes(polyline.data()), polyline.size(), samplesPerSegment, measure,
                  values.data());
    return values;
  }
  const PolylinePoints points{polyline};
  const SmoothCurve<PolylinePoints> curve(points, polyline.size());
  values.reserve(samplesOfCurve(polyline.size(), samplesPerSegment));
  measureOne(curve, measure, samplesPerSegment, [&](double v) { values.push_back(v); });
  return values;
}

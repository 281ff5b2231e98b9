#pragma once

#include <cstddef>
#include <vector>

#include "curve_store.h"
#include "sample_values.h"
#include "value_run.h"
#include "vec3.h"

// Measures of the smooth curve itself (not of the polyline of its samples), one value per
// sample in the sampler's order, at n samples per segment.
//
// - Arc length from the curve's start: the integral of |C'(K)| between neighbouring
//   samples, by 5-point Gauss-Legendre quadrature over the derivative taken analytically
//   from the sampler's pieces (curve_derivatives.h). The integrand is smooth within a
//   segment, so the rule is exact to about 1e-12 of a step. The first sample has 0.
// - Curvature |C' x C''| / |C'|^3 from the same derivatives, in 1/length.
// Curves of three points or more are worked out a segment at a time, every sample and node at
// once from tables per n (curve_measure_kernels.h), to the same bits.
//
// Degenerate input: a curve of one point has one sample with both measures 0; a curve of
// two points is straight (curvature 0); a sample where C' vanishes (repeated points) has
// curvature 0.
enum class CurveMeasure { arcLength, curvature };

// Every curve of `curves`, on up to `threads` threads (0: every usable core). A curve whose
// points the store no longer holds has NaN (no value) at every sample.
// `atPoints` keeps only the samples at the curves' points (every (n - 1)-th, from the first):
// one value a point, laid out as samples at 2 per segment, the same values there.
SampleValues measureCurves(const CurveStore& curves, CurveMeasure measure, int samplesPerSegment,
                           unsigned threads = 0, bool atPoints = false);
// The same as `run` asks (threads, a watcher that sees the curves done and may cancel), into
// `values`; false, with `values` as they were, when the watcher cancelled.
bool measureCurves(const CurveStore& curves, CurveMeasure measure, int samplesPerSegment, bool atPoints,
                   SampleValues& values, const ValueRun& run);

// One polyline, in double precision, for callers and tests that hold a single curve.
std::vector<double> measureCurve(const Polyline& polyline, CurveMeasure measure, int samplesPerSegment);

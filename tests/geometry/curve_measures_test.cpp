#include "curve_measures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "cancelling_run.h"
#include "computed_values.h"
#include "curve_derivatives.h"
#include "curve_sampler.h"
#include "float_bits.h"
#include "smooth_curve.h"
#include "wire_settings.h"

namespace {

constexpr int kN = 20;
const double kPi = std::acos(-1.0);

// `perTurn` points a turn along x = r cos t, y = r sin t, z = pitch t, for `turns` turns.
Polyline helix(double r, double pitch, int perTurn, int turns) {
  Polyline points;
  for (int i = 0; i <= perTurn * turns; ++i) {
    const double t = 2.0 * kPi * i / perTurn;
    points.push_back({r * std::cos(t), r * std::sin(t), pitch * t});
  }
  return points;
}

struct Shape {
  const char* name;
  double r;
  double pitch;
};

// Circles and helices: the largest relative error of the arc length at the input points
// (the joint samples), and of the curvature at every sample, against the closed forms
// sqrt(r^2 + c^2) t and r / (r^2 + c^2).
struct Errors {
  double arc = 0.0;
  double curvature = 0.0;
};

Errors errorsAgainstClosedForm(const Shape& shape, int perTurn) {
  const Polyline points = helix(shape.r, shape.pitch, perTurn, 2);
  const std::vector<double> arc = measureCurve(points, CurveMeasure::arcLength, kN);
  const std::vector<double> curvature = measureCurve(points, CurveMeasure::curvature, kN);
  const double speed = std::sqrt(shape.r * shape.r + shape.pitch * shape.pitch);
  const double kappa = shape.r / (speed * speed);
  Errors e;
  for (std::size_t i = 1; i < points.size(); ++i) {
    const double t = 2.0 * kPi * double(i) / perTurn;
    e.arc = std::max(e.arc, std::fabs(arc[i * (kN - 1)] - speed * t) / (speed * t));
  }
  for (const double k : curvature) e.curvature = std::max(e.curvature, std::fabs(k - kappa) / kappa);
  return e;
}

const Shape kShapes[] = {{"circle", 1.0, 0.0}, {"circle r=30", 30.0, 0.0}, {"helix", 2.0, 0.5}, {"steep helix", 0.5, 2.0}};

// Curves as a .tck gives them: their points rounded to float in one block, and the same
// floats widened back to doubles, the model's points.
struct FloatStore {
  std::vector<Polyline> widened;
  CurveStore store;
};

FloatStore floatStore(const std::vector<Polyline>& curves) {
  auto xyz = std::make_shared<std::vector<float>>();
  std::vector<std::uint64_t> first;
  std::vector<std::uint32_t> count;
  std::vector<Polyline> widened;
  for (const Polyline& p : curves) {
    first.push_back(xyz->size() / 3);
    count.push_back(static_cast<std::uint32_t>(p.size()));
    for (const Vec3d& v : p)
      for (const double c : {v.x, v.y, v.z}) xyz->push_back(static_cast<float>(c));
  }
  // The stored floats, read back and widened.
  for (std::size_t c = 0; c < curves.size(); ++c) {
    Polyline w;
    for (std::size_t i = 0; i < count[c]; ++i) {
      const float* q = xyz->data() + 3 * (first[c] + i);
      w.push_back({q[0], q[1], q[2]});
    }
    widened.push_back(w);
  }
  return {widened, CurveStore(CurveStore::Scalar::f32, xyz->data(), xyz->size() / 3, first, count, xyz)};
}

using testing_support::bitsOf;

// The measures as the formula reads, one derivative at a time and nothing tabled: the arc
// length adds, sample after sample, the 5-point Gauss-Legendre rule of |C'| over the step
// from the sample before; the curvature is |C' x C''| / |C'|^3, 0 where C' vanishes.
double norm(const Vec3d& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

std::vector<double> measuredByTheFormula(const Polyline& polyline, CurveMeasure measure, int n) {
  static constexpr double kNodes[5] = {0.0, -0.5384693101056831, 0.5384693101056831, -0.9061798459386640,
                                       0.9061798459386640};
  static constexpr double kWeights[5] = {0.5688888888888889, 0.4786286704993665, 0.4786286704993665,
                                         0.2369268850561891, 0.2369268850561891};
  const PolylinePoints points{polyline};
  const SmoothCurve<PolylinePoints> curve(points, polyline.size());
  std::vector<double> values;
  if (polyline.size() == 1) values.push_back(0.0);
  if (polyline.size() < 2) return values;
  double travelled = 0.0;
  for (std::size_t s = 0; s + 1 < polyline.size(); ++s) {
    for (int k = s == 0 ? 0 : 1; k < n; ++k) {
      const double K = static_cast<double>(k) / static_cast<double>(n - 1);
      if (measure == CurveMeasure::curvature) {
        const CurveDerivatives d = curveDerivatives(curve, s, K);
        const double speed = norm(d.first);
        const Vec3d& a = d.first;
        const Vec3d& b = d.second;
        const Vec3d cross{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
        values.push_back(speed > 0.0 ? norm(cross) / (speed * speed * speed) : 0.0);
        continue;
      }
      if (k > 0) {
        const double a = static_cast<double>(k - 1) / static_cast<double>(n - 1);
        const double half = 0.5 * (K - a);
        const double middle = 0.5 * (a + K);
        double sum = 0.0;
        for (int i = 0; i < 5; ++i) sum += kWeights[i] * norm(curveDerivatives(curve, s, middle + half * kNodes[i]).first);
        travelled += sum * half;
      }
      values.push_back(travelled);
    }
  }
  return values;
}

// `count` points a random walk in steps up to `step` from `origin`, every fifth point repeated.
Polyline randomCurve(std::mt19937& rng, std::size_t count, const Vec3d& origin, double step) {
  std::uniform_real_distribution<double> along(-step, step);
  Polyline points;
  Vec3d p = origin;
  for (std::size_t i = 0; i < count; ++i) {
    if (i % 5 != 4) p = {p.x + along(rng), p.y + along(rng), p.z + along(rng)};
    points.push_back(p);
  }
  return points;
}

}  // namespace

// With 64 points a turn the smooth curve lies within about 1e-4 of the radius, so the
// measures are close to the closed forms: arc length to 5e-6 (it converges as h^4),
// curvature to 1.5 % (as h^2; the end segments, single pieces, are the worst).
TEST(CurveMeasures, HelixAndCircleMatchTheClosedForms) {
  for (const Shape& shape : kShapes) {
    const Errors e = errorsAgainstClosedForm(shape, 64);
    EXPECT_LT(e.arc, 5e-6) << shape.name;
    EXPECT_LT(e.curvature, 0.015) << shape.name;
  }
}

// Derivatives taken right converge at the curve's order: doubling the points a turn cuts
// the curvature error by four and the arc-length error by about sixteen. A wrong term in
// the blend's derivatives leaves an error that does not shrink.
TEST(CurveMeasures, ErrorsShrinkAtTheCurvesOrder) {
  for (const Shape& shape : kShapes) {
    const Errors coarse = errorsAgainstClosedForm(shape, 32);
    const Errors fine = errorsAgainstClosedForm(shape, 64);
    EXPECT_NEAR(coarse.curvature / fine.curvature, 4.0, 0.5) << shape.name;
    EXPECT_GT(coarse.arc / fine.arc, 12.0) << shape.name;
  }
}

// Along a straight polyline every sample's arc length is its distance from the start, and
// the curvature is zero; the arc length never decreases.
TEST(CurveMeasures, StraightAndDegenerateCurves) {
  const Polyline line = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}};
  const std::vector<Vec3d> samples = sampleCurve(line, kN);
  const std::vector<double> arc = measureCurve(line, CurveMeasure::arcLength, kN);
  const std::vector<double> curvature = measureCurve(line, CurveMeasure::curvature, kN);
  ASSERT_EQ(arc.size(), samples.size());
  for (std::size_t k = 0; k < samples.size(); ++k) {
    EXPECT_NEAR(arc[k], samples[k].x, 1e-12) << k;
    EXPECT_NEAR(curvature[k], 0.0, 1e-12) << k;
  }
  const Polyline two = {{0, 0, 0}, {3, 4, 0}};
  const std::vector<double> twoArc = measureCurve(two, CurveMeasure::arcLength, kN);
  ASSERT_EQ(twoArc.size(), std::size_t(kN));
  EXPECT_NEAR(twoArc.back(), 5.0, 1e-12);
  EXPECT_EQ(measureCurve(Polyline{{1, 2, 3}}, CurveMeasure::curvature, kN), std::vector<double>{0.0});
  EXPECT_TRUE(measureCurve(Polyline{}, CurveMeasure::arcLength, kN).empty());
  // Repeated points: the derivative vanishes there; curvature 0, not NaN.
  const Polyline repeated = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
  for (const double k : measureCurve(repeated, CurveMeasure::curvature, kN)) EXPECT_EQ(k, 0.0);
}

// The store form gives the single-curve values, rounded to float, curve after curve.
TEST(CurveMeasures, StoreGivesEachCurvesValues) {
  const std::vector<Polyline> curves = {helix(1.0, 0.2, 16, 1), {{0, 0, 0}, {1, 1, 0}}, {}, helix(3.0, 0.0, 8, 2)};
  const CurveStore store = CurveStore::fromPolylines(curves);
  for (const CurveMeasure measure : {CurveMeasure::arcLength, CurveMeasure::curvature}) {
    const SampleValues values = measureCurves(store, measure, kN, 3);
    ASSERT_EQ(values.curveCount(), curves.size());
    for (std::size_t c = 0; c < curves.size(); ++c) {
      const std::vector<double> one = measureCurve(curves[c], measure, kN);
      ASSERT_EQ(values.sampleCount(c), one.size());
      for (std::size_t k = 0; k < one.size(); ++k) EXPECT_EQ(values.curve(c)[k], static_cast<float>(one[k]));
    }
    // At the points only: every (n - 1)-th of the same values, one a point.
    const SampleValues atPoints = measureCurves(store, measure, kN, 3, true);
    ASSERT_EQ(atPoints.curveCount(), curves.size());
    for (std::size_t c = 0; c < curves.size(); ++c) {
      const std::vector<double> one = measureCurve(curves[c], measure, kN);
      ASSERT_EQ(atPoints.sampleCount(c), curves[c].size());
      for (std::size_t i = 0; i < curves[c].size(); ++i)
        EXPECT_EQ(atPoints.curve(c)[i], static_cast<float>(one[i * (kN - 1)])) << c << ", point " << i;
    }
  }
}

// A compact store of floats, as a .tck gives it, has the values a model of the same points
// widened to doubles gets, bit for bit: arc length and curvature, named and with their units.
TEST(CurveMeasures, AFloatStoreHasTheModelsValues) {
  const std::vector<Polyline> curves = {helix(1.0, 0.2, 16, 1), {{0, 0, 0}, {1, 1, 0}}, {{0.5, 0.25, 2.0}},
                                        helix(3.0, 0.1, 8, 2)};
  const FloatStore rounded = floatStore(curves);
  const std::vector<Polyline>& widened = rounded.widened;
  const CurveStore& store = rounded.store;
  ASSERT_NE(widened[0][1].x, curves[0][1].x) << "the stored points are rounded to float";
  for (const char* key : {"arc-length", "curvature"}) {
    SCOPED_TRACE(key);
    const NamedValues onStore = measureValues(key, store, kSamplesPerSegment, "mm");
    const NamedValues onModel = measureValues(key, widened, kSamplesPerSegment, "mm");
    EXPECT_EQ(onStore.key, key);
    EXPECT_EQ(onStore.name, onModel.name);
    EXPECT_EQ(onStore.unit, std::string(key) == "curvature" ? "1/mm" : "mm");
    EXPECT_EQ(onStore.samples.first, onModel.samples.first);
    ASSERT_EQ(onStore.samples.values.size(), onModel.samples.values.size());
    for (std::size_t i = 0; i < onStore.samples.values.size(); ++i)
      ASSERT_EQ(bitsOf(onStore.samples.values[i]), bitsOf(onModel.samples.values[i])) << i;
    EXPECT_EQ(measureValuesBytes(store, kSamplesPerSegment), onStore.samples.values.size() * 4 + (curves.size() + 1) * 8);
  }
}

// Every value, on the model's doubles and on the store's floats and doubles, is the formula's
// own bit for bit: curves of 1 to 4 points and long ones, random and repeated points, near the
// origin and far from it, at the sample counts a segment may have.
TEST(CurveMeasures, EveryPathGivesTheFormulasBits) {
  std::mt19937 rng(28);
  struct Case {
    const char* name;
    std::size_t points;
    Vec3d origin;
    double step;
  };
  const Case cases[] = {{"one point", 1, {0.3, -0.2, 0.1}, 1.0},  {"two points", 2, {0, 0, 0}, 1.0},
                        {"three points", 3, {1, 2, 3}, 1.0},      {"four points", 4, {-5, 0, 5}, 2.0},
                        {"long", 300, {0, 0, 0}, 0.5},            {"far", 40, {120000.0, -80000.0, 1.0e6}, 0.5},
                        {"very far", 12, {1.0e30, -1.0e30, 2.0e30}, 1.0e29}, {"tiny steps", 20, {7, 7, 7}, 1.0e-6}};
  std::vector<Polyline> curves;
  for (const Case& c : cases) curves.push_back(randomCurve(rng, c.points, c.origin, c.step));
  curves.push_back(helix(2.0, 0.5, 16, 2));
  const CurveStore doubles = CurveStore::fromPolylines(curves);
  const FloatStore floats = floatStore(curves);
  for (const int n : {2, 3, 20, 32}) {
    for (const CurveMeasure measure : {CurveMeasure::arcLength, CurveMeasure::curvature}) {
      const SampleValues onDoubles = measureCurves(doubles, measure, n, 3);
      const SampleValues onFloats = measureCurves(floats.store, measure, n, 3);
      for (std::size_t c = 0; c < curves.size(); ++c) {
        SCOPED_TRACE(std::string(c < std::size(cases) ? cases[c].name : "helix") + ", n = " + std::to_string(n) +
                     (measure == CurveMeasure::arcLength ? ", arc length" : ", curvature"));
        const std::vector<double> expected = measuredByTheFormula(curves[c], measure, n);
        const std::vector<double> onModel = measureCurve(curves[c], measure, n);
        const std::vector<double> expectedFloats = measuredByTheFormula(floats.widened[c], measure, n);
        ASSERT_EQ(onModel.size(), expected.size());
        ASSERT_EQ(onDoubles.sampleCount(c), expected.size());
        ASSERT_EQ(onFloats.sampleCount(c), expected.size());
        for (std::size_t k = 0; k < expected.size(); ++k) {
          ASSERT_EQ(bitsOf(onModel[k]), bitsOf(expected[k])) << "sample " << k;
          ASSERT_EQ(bitsOf(onDoubles.curve(c)[k]), bitsOf(static_cast<float>(expected[k]))) << "sample " << k;
          ASSERT_EQ(bitsOf(onFloats.curve(c)[k]), bitsOf(static_cast<float>(expectedFloats[k]))) << "sample " << k;
        }
      }
    }
  }
}

// Curves whose points a mapped store no longer holds are not read: no value on their samples.
TEST(CurveMeasures, CurvesTheStoreLostHaveNoValue) {
  const std::vector<Polyline> curves = {helix(1.0, 0.2, 4, 1), helix(2.0, 0.2, 4, 1)};
  const CurveStore owned = CurveStore::fromPolylines(curves);
  std::atomic<std::uint64_t> available{curves[0].size()};
  const CurveStore mapped(CurveStore::Scalar::f64, owned.tripletBytes(), owned.pointCount(), {0, curves[0].size()},
                          {static_cast<std::uint32_t>(curves[0].size()), static_cast<std::uint32_t>(curves[1].size())},
                          nullptr, &available, 1);
  const SampleValues values = measureCurves(mapped, CurveMeasure::arcLength, kN);
  const std::vector<double> one = measureCurve(curves[0], CurveMeasure::arcLength, kN);
  ASSERT_EQ(values.sampleCount(0), one.size());
  for (std::size_t k = 0; k < one.size(); ++k) EXPECT_EQ(values.curve(0)[k], static_cast<float>(one[k]));
  ASSERT_GT(values.sampleCount(1), 0u);
  for (std::size_t k = 0; k < values.sampleCount(1); ++k) EXPECT_TRUE(std::isnan(values.curve(1)[k]));
}

// A run's watcher sees the curves done; its false cancels and leaves the values as they were.
TEST(CurveMeasures, ProgressAndCancel) {
  std::vector<Polyline> curves;
  for (int c = 0; c < 2000; ++c) curves.push_back(helix(1.0, 0.01 * c, 8, 1));
  const CurveStore store = CurveStore::fromPolylines(curves);
  SampleValues values;
  values.values = {7.0f};
  CancellingRun cancelling;
  ValueRun run = cancelling.run();
  EXPECT_FALSE(measureCurves(store, CurveMeasure::arcLength, kN, false, values, run));
  EXPECT_TRUE(cancelling.watched.load());
  EXPECT_TRUE(cancelling.doneWithinTotal);
  const std::size_t seenTotal = cancelling.seenTotal;
  run.beforeCurve = nullptr;
  EXPECT_EQ(seenTotal, curves.size());
  EXPECT_EQ(values.values, std::vector<float>{7.0f});
  run.progress = [](std::size_t, std::size_t) { return true; };
  ASSERT_TRUE(measureCurves(store, CurveMeasure::arcLength, kN, false, values, run));
  EXPECT_EQ(values.values, measureCurves(store, CurveMeasure::arcLength, kN, 1).values);
}

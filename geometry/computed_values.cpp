#include "computed_values.h"

#include "curve_measures.h"
#include "curve_store.h"
#include "segment_index.h"

bool isMeasureKey(const std::string& key) { return key == "arc-length" || key == "curvature"; }

bool isDistanceKey(const std::string& key, std::string& path) {
  static const std::string prefix = "distance:";
  if (key.compare(0, prefix.size(), prefix) != 0 || key.size() == prefix.size()) return false;
  path = key.substr(prefix.size());
  return true;
}

NamedValues measureValues(const std::string& key, const std::vector<Polyline>& polylines, int n,
                          const std::string& lengthUnit) {
  return measureValues(key, CurveStore::fromPolylines(polylines), n, lengthUnit);
}

NamedValues measureValues(const std::string& key, const CurveStore& curves, int n, const std::string& lengthUnit) {
  NamedValues values;
  values.key = key;
  const bool curvature = key == "curvature";
  values.name = curvature ? "curvature" : "arc length";
  values.unit = lengthUnit.empty() ? std::string() : (curvature ? "1/" + lengthUnit : lengthUnit);
  values.samples = measureCurves(curves, curvature ? CurveMeasure::curvature : CurveMeasure::arcLength, n);
  return values;
}

std::uint64_t measureValuesBytes(const CurveStore& curves, int n) {
  std::uint64_t samples = 0;
  for (std::size_t c = 0; c < curves.curveCount(); ++c) samples += samplesOfCurve(curves.pointCount(c), n);
  return samples * sizeof(float) + (curves.curveCount() + 1) * sizeof(std::uint64_t);
}

NamedValues distanceValues(const std::vector<Polyline>& from, const std::vector<Polyline>& to, int n,
                           const std::string& toPath, const std::string& toName, const std::string& lengthUnit) {
  NamedValues values;
  const SegmentIndex index = SegmentIndex::build(CurveStore::fromPolylines(to), n);
  distanceValues(CurveStore::fromPolylines(from), index, n, toPath, toName, lengthUnit, values);
  return values;
}

bool distanceValues(const CurveStore& from, const SegmentIndex& to, int n, const std::string& toPath,
                    const std::string& toName, const std::string& lengthUnit, NamedValues& values,
                    const ValueRun& run) {
  SampleValues distances;
  if (!distancesToSegments(from, to, n, distances, run)) return false;
  values = NamedValues();
  values.key = "distance:" + toPath;
  values.name = "distance to " + toName;
  values.unit = lengthUnit;
  values.samples = std::move(distances);
  return true;
}

std::uint64_t distanceValuesBytes(const CurveStore& from, const CurveStore& to, int n) {
  std::uint64_t segments = 0;
  for (std::size_t c = 0; c < to.curveCount(); ++c) segments += to.pointCount(c) <= 1 ? to.pointCount(c) : to.pointCount(c) - 1;
  // 24 bytes an entry and 12 a cell, at most one cell for two segments.
  return measureValuesBytes(from, n) + segments * 30 + 64;
}

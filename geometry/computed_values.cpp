#include "computed_values.h"

#include "curve_measures.h"
#include "curve_store.h"
#include "sample_grid.h"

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
  values.key = "distance:" + toPath;
  values.name = "distance to " + toName;
  values.unit = lengthUnit;
  const SampleGrid grid = SampleGrid::build(CurveStore::fromPolylines(to), n);
  values.samples = distancesToSamples(CurveStore::fromPolylines(from), grid, n);
  return values;
}

/*
 * Turns a value key and a set of curves into named values with a unit. The Polyline overloads
 * build a store (and, for distances, an index) and pass on to the CurveStore overloads. These let
 * measureCurves or distancesToSegments fill a local SampleValues and then label it with key, name
 * and unit. The byte counts at the end follow the same layout, so a caller can weigh the memory
 * before asking for the values.
 */
#include "computed_values.h"

#include <cstdint>
#include <memory>
#include <utility>

#include "curve_measures.h"
#include "curve_store.h"
#include "segment_index.h"

bool isMeasureKey(const std::string& key) { return key == "arc-length" || key == "curvature"; }

// The bare prefix "distance:" is refused, and `path` is written only on success: "distance:a.trk"
// gives "a.trk".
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

NamedValues measureValues(const std::string& key, const CurveStore& curves, int n, const std::string& lengthUnit,
                          bool atPoints) {
  NamedValues values;
  measureValues(key, curves, n, lengthUnit, atPoints, values, ValueRun());
  return values;
}

bool measureValues(const std::string& key, const CurveStore& curves, int n, const std::string& lengthUnit,
                   bool atPoints, NamedValues& values, const ValueRun& run) {
  // A key other than "curvature" is measured as arc length, so callers sort keys with isMeasureKey
  // first.
  const bool curvature = key == "curvature";
  SampleValues measured;
  if (!measureCurves(curves, curvature ? CurveMeasure::curvature : CurveMeasure::arcLength, n, atPoints, measured, run))
    return false;
  // Reset only once the measuring has succeeded: a cancelled run leaves the caller's values whole,
  // and a finished one leaves nothing of them behind.
  values = NamedValues();
  values.key = key;
  values.name = curvature ? "curvature" : "arc length";
  values.unit = lengthUnit.empty() ? std::string() : (curvature ? "1/" + lengthUnit : lengthUnit);
  if (atPoints) {
    values.points = std::make_shared<const SampleValues>(std::move(measured));
  } else {
    values.samples = std::move(measured);
  }
  return true;
}

// One offset more than curves, to close the last one: 100 points in 3 curves take 400 + 4 * 8 =
// 432 bytes.
std::uint64_t pointValuesBytes(const CurveStore& curves) {
  return curves.pointCount() * sizeof(float) + (curves.curveCount() + 1) * sizeof(std::uint64_t);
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
                    const ValueRun& run, bool atPoints) {
  SampleValues distances;
  if (!distancesToSegments(from, to, n, distances, run, atPoints)) return false;
  values = NamedValues();
  values.key = "distance:" + toPath;
  values.name = "distance to " + toName;
  values.unit = lengthUnit;
  if (atPoints) {
    values.points = std::make_shared<const SampleValues>(std::move(distances));
  } else {
    values.samples = std::move(distances);
  }
  return true;
}

std::uint64_t distanceValuesBytes(const CurveStore& from, const CurveStore& to, int n, bool atPoints) {
  std::uint64_t segments = 0;
  // A curve of 5 points has 4 segments, a single point counts as one and an empty curve as none;
  // the test also keeps 0 - 1 from wrapping round.
  for (std::size_t c = 0; c < to.curveCount(); ++c) segments += to.pointCount(c) <= 1 ? to.pointCount(c) : to.pointCount(c) - 1;
  // 24 bytes an entry and 4 a cell, at most two cells a segment; no index beyond 2^32 - 1.
  if (segments >= UINT32_MAX) return UINT64_MAX;
  return (atPoints ? pointValuesBytes(from) : measureValuesBytes(from, n)) + segments * 32 + 64;
}

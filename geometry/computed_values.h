#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "curve_store.h"
#include "sample_values.h"
#include "segment_index.h"
#include "vec3.h"

// The values computed on the smooth curves, by the keys a view and the command line use:
//   "arc-length"      the arc length from each curve's start (curve_measures.h)
//   "curvature"       the curvature
//   "distance:PATH"   the distance to the nearest sample of another wire (segment_index.h)
// `lengthUnit` names the unit of the coordinates ("mm" for streamline files), or is empty.

// True for "arc-length" and "curvature": the values a wire gives by itself.
bool isMeasureKey(const std::string& key);
// "distance:PATH" gives true and PATH.
bool isDistanceKey(const std::string& key, std::string& path);

// The arc length or curvature of every sample of `polylines`, named and with its unit.
NamedValues measureValues(const std::string& key, const std::vector<Polyline>& polylines, int samplesPerSegment,
                          const std::string& lengthUnit);
// The same on the curves of a store, by the same formula on the same points: for a store of
// floats, the values a model of those points widened to doubles gets, bit for bit.
// With `atPoints`, only the values at the curves' points, held per point (`points`, 4 bytes
// a point): what a set whose values per sample would not fit in memory is coloured by.
NamedValues measureValues(const std::string& key, const CurveStore& curves, int samplesPerSegment,
                          const std::string& lengthUnit, bool atPoints = false);
// The same as `run` asks, into `values`; false (and `values` as it was) when its watcher cancelled.
bool measureValues(const std::string& key, const CurveStore& curves, int samplesPerSegment,
                   const std::string& lengthUnit, bool atPoints, NamedValues& values, const ValueRun& run);
// The bytes measureValues holds for `curves`: one float per sample, and an offset per curve.
std::uint64_t measureValuesBytes(const CurveStore& curves, int samplesPerSegment);

// The distance from every sample of `from` to the nearest sample of `to`, named "distance to
// `toName`" under the key "distance:`toPath`".
NamedValues distanceValues(const std::vector<Polyline>& from, const std::vector<Polyline>& to, int samplesPerSegment,
                           const std::string& toPath, const std::string& toName, const std::string& lengthUnit);
// The same from the curves of a store to those of an index, into `values`; false (and
// `values` as it was) when the run's watcher cancelled.
bool distanceValues(const CurveStore& from, const SegmentIndex& to, int samplesPerSegment, const std::string& toPath,
                    const std::string& toName, const std::string& lengthUnit, NamedValues& values,
                    const ValueRun& run = {}, bool atPoints = false);
// The bytes values at the points hold: one float a point, and an offset a curve.
std::uint64_t pointValuesBytes(const CurveStore& curves);
// The bytes distance values for `from` against `to` hold while they are worked out: the
// values, as measureValuesBytes (or at the points, as pointValuesBytes), and the index of `to`.
std::uint64_t distanceValuesBytes(const CurveStore& from, const CurveStore& to, int samplesPerSegment,
                                  bool atPoints = false);

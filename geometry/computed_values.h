#pragma once

#include <string>
#include <vector>

#include "sample_values.h"
#include "vec3.h"

// The values computed on the smooth curves, by the keys a view and the command line use:
//   "arc-length"      the arc length from each curve's start (curve_measures.h)
//   "curvature"       the curvature
//   "distance:PATH"   the distance to the nearest sample of another wire (sample_grid.h)
// `lengthUnit` names the unit of the coordinates ("mm" for streamline files), or is empty.

// True for "arc-length" and "curvature": the values a wire gives by itself.
bool isMeasureKey(const std::string& key);
// "distance:PATH" gives true and PATH.
bool isDistanceKey(const std::string& key, std::string& path);

// The arc length or curvature of every sample of `polylines`, named and with its unit.
NamedValues measureValues(const std::string& key, const std::vector<Polyline>& polylines, int samplesPerSegment,
                          const std::string& lengthUnit);

// The distance from every sample of `from` to the nearest sample of `to`, named "distance to
// `toName`" under the key "distance:`toPath`".
NamedValues distanceValues(const std::vector<Polyline>& from, const std::vector<Polyline>& to, int samplesPerSegment,
                           const std::string& toPath, const std::string& toName, const std::string& lengthUnit);

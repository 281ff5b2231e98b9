#pragma once

#include <string>
#include <vector>

#include "curve_store.h"
#include "sample_values.h"
#include "trk_values.h"
#include "tsf_reader.h"
#include "vec3.h"

// Values read from files, carried to the curves they belong to.

// The curves values are read for: a model's, whose values are held per sample at
// `samplesPerSegment`, or a compact store's, whose values are held per input point.
struct ValueTarget {
  std::vector<std::uint32_t> pointCounts;
  bool perPoint = false;
  int samplesPerSegment = 2;
};
ValueTarget modelTarget(const std::vector<Polyline>& polylines, int samplesPerSegment);
ValueTarget storeTarget(const CurveStore& store);
// The curves of `store` as a wire holds their values: per sample at `samplesPerSegment`
// where a model draws them (`drawnFromModel`), else per input point.
ValueTarget valueTarget(const CurveStore& store, bool drawnFromModel, int samplesPerSegment);

// Every scalar column and property of a .trk as "scalar:NAME" values of the target's curves
// (the streamlines the point reader kept). Values of streamlines the point reader did not
// keep are dropped; when the streamlines differ in number or length, none is kept and
// `problem` says why.
std::vector<NamedValues> trkSampleValues(const TrkValues& values, const ValueTarget& target, std::string& problem);

// The values of a .tsf file for the target's curves, named `name` ("scalar:NAME"); false
// with `problem` set when the file cannot be read or does not fit the curves.
bool readTsfValues(const std::string& path, const std::string& name, const ValueTarget& target, NamedValues& values,
                   std::string& problem);

// The .tsf files that belong to a .tck by name, in name order: beside it, named like it
// (tracks.tsf for tracks.tck) or like it and then ".", "_" or "-" and a value name
// (tracks_fa.tsf, tracks.fa.tsf). Each comes with its value name: the part after the
// separator, or the .tck's own name for tracks.tsf.
struct ValueFile {
  std::string path;
  std::string name;
};
std::vector<ValueFile> valueFilesBeside(const std::string& tckPath);

// "scalar:NAME" for a value name.
inline std::string scalarKey(const std::string& name) { return "scalar:" + name; }

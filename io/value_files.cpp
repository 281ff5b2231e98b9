/*
 * Fits values read from files to the curves of a target, and finds the .tsf files that go with a
 * .tck. A ValueTarget gives each curve's point count and says whether values are held per point or
 * per sample; pointValuesFor and named turn that into the right form and the right field of
 * NamedValues. The point counts are compared with the target's before any value is used, because
 * the flat value arrays do not mark where a curve ends.
 */
#include "value_files.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "whole_file.h"

namespace {

// Fills either `points` or `samples`, never both, so the field that is set shows which form the
// values have.
NamedValues named(const std::string& name, SampleValues held, bool perPoint) {
  NamedValues values;
  values.key = scalarKey(name);
  values.name = name;
  if (perPoint) {
    values.points = std::make_shared<const SampleValues>(std::move(held));
  } else {
    values.samples = std::move(held);
  }
  return values;
}

// Values given per point (value i at values[i * stride]) as the target holds them.
NamedValues pointValuesFor(const ValueTarget& target, const std::string& name, const float* values, std::size_t stride) {
  return named(name,
               target.perPoint ? copyPointValues(target.pointCounts, values, stride)
                               : interpolatePointValues(target.pointCounts, values, stride, target.samplesPerSegment),
               target.perPoint);
}

}  // namespace

ValueTarget modelTarget(const std::vector<Polyline>& polylines, int samplesPerSegment) {
  ValueTarget target;
  target.pointCounts.reserve(polylines.size());
  for (const Polyline& p : polylines) target.pointCounts.push_back(static_cast<std::uint32_t>(p.size()));
  target.samplesPerSegment = samplesPerSegment;
  return target;
}

ValueTarget storeTarget(const CurveStore& store) {
  ValueTarget target;
  target.pointCounts.resize(store.curveCount());
  for (std::size_t c = 0; c < target.pointCounts.size(); ++c) target.pointCounts[c] = store.pointCount(c);
  target.perPoint = true;
  return target;
}

// Starts from the per-point target and switches to samples only for curves a model draws; the
// point counts are the same either way.
ValueTarget valueTarget(const CurveStore& store, bool drawnFromModel, int samplesPerSegment) {
  ValueTarget target = storeTarget(store);
  if (drawnFromModel) {
    target.perPoint = false;
    target.samplesPerSegment = samplesPerSegment;
  }
  return target;
}

std::vector<NamedValues> trkSampleValues(const TrkValues& values, const ValueTarget& target, std::string& problem) {
  std::vector<NamedValues> result;
  // With no columns there is nothing to misplace, so differing streamlines are not reported as a
  // problem.
  if (values.scalarNames.empty() && values.propertyNames.empty()) return result;
  // The point reader keeps the leading streamlines up to its first fault.
  const std::vector<std::uint32_t>& counts = target.pointCounts;
  // The size test must come first, or std::equal could read past the file's counts. Extra
  // streamlines at the end are accepted: a target of 5 and 3 points fits a file of 5, 3 and 9.
  const bool fits = counts.size() <= values.counts.size() && std::equal(counts.begin(), counts.end(), values.counts.begin());
  if (!fits) {
    problem = "the scalars and properties do not follow the streamlines read, so they are not shown";
    return result;
  }
  const std::size_t columns = values.scalarNames.size();
  // Column k starts at value k and steps by `columns`: with 3 columns, point 2 of column 1 is
  // value 2 * 3 + 1 = 7.
  for (std::size_t k = 0; k < columns; ++k)
    result.push_back(pointValuesFor(target, values.scalarNames[k], values.scalars.data() + k, columns));
  // Per point, a property is its streamline's value at every point.
  const int n = target.perPoint ? 2 : target.samplesPerSegment;
  const std::size_t properties = values.propertyNames.size();
  for (std::size_t k = 0; k < properties; ++k) {
    result.push_back(named(values.propertyNames[k], spreadCurveValues(counts, values.properties.data() + k, properties, n),
                           target.perPoint));
  }
  return result;
}

bool readTsfValues(const std::string& path, const std::string& name, const ValueTarget& target, NamedValues& values,
                   std::string& problem) {
  std::string bytes;
  if (!readWholeFile(path, bytes, problem)) return false;
  const TrackScalars scalars = parseTsf(bytes);
  // Tracks completed before a fault are refused too: `values` is assigned only after every check
  // has passed.
  if (!scalars.error.empty()) {
    problem = scalars.error;
    return false;
  }
  problem = matchTrackCounts(scalars, target.pointCounts);
  if (!problem.empty()) return false;
  // The values of empty curves (none in a .tck as read) take no room.
  values = pointValuesFor(target, name, scalars.values.data(), 1);
  return true;
}

std::vector<ValueFile> valueFilesBeside(const std::string& tckPath) {
  namespace fs = std::filesystem;
  std::vector<ValueFile> files;
  const fs::path tck(tckPath);
  const std::string stem = tck.stem().string();
  // A bare name such as tracks.tck has no parent path, so the current directory is searched.
  const fs::path directory = tck.has_parent_path() ? tck.parent_path() : fs::path(".");
  // Passing an error code keeps the directory calls from throwing: a directory that cannot be
  // opened gives an empty list.
  std::error_code error;
  for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
    const fs::path& p = it->path();
    if (p.extension() != ".tsf" || !it->is_regular_file(error)) continue;
    const std::string s = p.stem().string();
    // For the stem tracks, the file tracks.tsf takes the name tracks and tracks_fa.tsf takes fa.
    // tracks_.tsf is passed over for having nothing after the separator, and tracks2.tsf for
    // having no separator.
    if (s == stem) {
      files.push_back({p.string(), stem});
    } else if (s.size() > stem.size() + 1 && s.compare(0, stem.size(), stem) == 0 &&
               (s[stem.size()] == '.' || s[stem.size()] == '_' || s[stem.size()] == '-')) {
      files.push_back({p.string(), s.substr(stem.size() + 1)});
    }
  }
  // A directory is listed in no particular order, so sorting makes the result repeatable.
  std::sort(files.begin(), files.end(), [](const ValueFile& a, const ValueFile& b) { return a.path < b.path; });
  return files;
}

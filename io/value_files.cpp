#include "value_files.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "whole_file.h"

namespace {

std::vector<std::uint32_t> pointCounts(const std::vector<Polyline>& polylines) {
  std::vector<std::uint32_t> counts;
  counts.reserve(polylines.size());
  for (const Polyline& p : polylines) counts.push_back(static_cast<std::uint32_t>(p.size()));
  return counts;
}

NamedValues named(const std::string& name, SampleValues samples) {
  NamedValues values;
  values.key = scalarKey(name);
  values.name = name;
  values.samples = std::move(samples);
  return values;
}

}  // namespace

std::vector<NamedValues> trkSampleValues(const TrkValues& values, const std::vector<Polyline>& polylines, int n,
                                         std::string& problem) {
  std::vector<NamedValues> result;
  if (values.scalarNames.empty() && values.propertyNames.empty()) return result;
  // The point reader keeps the leading streamlines up to its first fault.
  const std::vector<std::uint32_t> counts = pointCounts(polylines);
  const bool fits = counts.size() <= values.counts.size() && std::equal(counts.begin(), counts.end(), values.counts.begin());
  if (!fits) {
    problem = "the scalars and properties do not follow the streamlines read, so they are not shown";
    return result;
  }
  const std::size_t columns = values.scalarNames.size();
  for (std::size_t k = 0; k < columns; ++k) {
    result.push_back(named(values.scalarNames[k], interpolatePointValues(counts, values.scalars.data() + k, columns, n)));
  }
  const std::size_t properties = values.propertyNames.size();
  for (std::size_t k = 0; k < properties; ++k) {
    result.push_back(named(values.propertyNames[k], spreadCurveValues(counts, values.properties.data() + k, properties, n)));
  }
  return result;
}

bool readTsfValues(const std::string& path, const std::string& name, const std::vector<Polyline>& polylines, int n,
                   NamedValues& values, std::string& problem) {
  std::string bytes;
  if (!readWholeFile(path, bytes, problem)) return false;
  const TrackScalars scalars = parseTsf(bytes);
  if (!scalars.error.empty()) {
    problem = scalars.error;
    return false;
  }
  const std::vector<std::uint32_t> counts = pointCounts(polylines);
  problem = matchTrackCounts(scalars, counts);
  if (!problem.empty()) return false;
  // The values of empty curves (none in a .tck as read) take no room.
  values = named(name, interpolatePointValues(counts, scalars.values.data(), 1, n));
  return true;
}

std::vector<ValueFile> valueFilesBeside(const std::string& tckPath) {
  namespace fs = std::filesystem;
  std::vector<ValueFile> files;
  const fs::path tck(tckPath);
  const std::string stem = tck.stem().string();
  const fs::path directory = tck.has_parent_path() ? tck.parent_path() : fs::path(".");
  std::error_code error;
  for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
    const fs::path& p = it->path();
    if (p.extension() != ".tsf" || !it->is_regular_file(error)) continue;
    const std::string s = p.stem().string();
    if (s == stem) {
      files.push_back({p.string(), stem});
    } else if (s.size() > stem.size() + 1 && s.compare(0, stem.size(), stem) == 0 &&
               (s[stem.size()] == '.' || s[stem.size()] == '_' || s[stem.size()] == '-')) {
      files.push_back({p.string(), s.substr(stem.size() + 1)});
    }
  }
  std::sort(files.begin(), files.end(), [](const ValueFile& a, const ValueFile& b) { return a.path < b.path; });
  return files;
}

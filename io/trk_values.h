#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The values a TrackVis file (.trk) holds beside its points: n_scalars floats per point and
// n_properties floats per streamline, in the file's byte order, with their names from the
// header's scalar_name and property_name fields (ten fields of 20 bytes each). A name that
// nibabel wrote for several columns ("colors\0" followed by "3") names that many columns,
// as colors[0], colors[1], colors[2]; a column without a name is "scalar N" or
// "property N" (from 1).
//
// Streamlines are read as the point reader reads them (n_count of them, or up to the end of
// the file when n_count is 0) and up to the first fault of their counts, which sets
// `error`; the values of the streamlines before it are kept.
struct TrkValues {
  std::vector<std::string> scalarNames;    // one per scalar column
  std::vector<std::string> propertyNames;  // one per property
  std::vector<std::uint32_t> counts;       // points per streamline
  std::vector<float> scalars;              // point after point, scalarNames.size() each
  std::vector<float> properties;           // streamline after streamline, propertyNames.size() each
  std::string error;
};

TrkValues parseTrkValues(std::string_view bytes);

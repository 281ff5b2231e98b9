#pragma once

#include <string>
#include <string_view>

#include "dissection.h"

// The dissection file: JSON, written by "Save Dissection…" and read by "Load Dissection…"
// and wire-snapshot --dissection. Sizes are in scene units.
//
//   {
//     "format": "wire-viewer dissection",
//     "version": 1,
//     "regions": [
//       {"kind": "include", "shape": "sphere", "centre": [x, y, z], "radius": r},
//       {"kind": "exclude", "shape": "box", "min": [x, y, z], "max": [x, y, z]}
//     ],
//     "length": {"min": a, "max": b, "measure": "smooth curve"},
//     "slab": {"centre": [x, y, z], "normal": [x, y, z], "thickness": t, "follows camera": false},
//     "groups": {"shown": ["AF_L", "CST_R"], "ungrouped": false}
//   }
//
// "format" and "version" are required; every other member may be left out: no regions, no
// length window, no slab. "measure" is "smooth curve" (the default) or "polyline"; "min"
// defaults to 0 and "max" to no limit. A slab that is given is on; "follows camera" (default
// false) makes it face each view through the camera's focus instead of the plane given.
// "groups" chooses a TRX file's groups by name: only the curves of the "shown" groups, and
// those in none when "ungrouped" (default false); without it every group is shown.
//
// A file is untrusted: it is taken whole or not at all. Any fault (not JSON, a member that is
// unknown or given twice, a wrong type, a radius or thickness that is not positive, box
// corners out of order, a zero normal, a length window with min above max, a number that is
// not finite, more than 10,000 regions) gives `error` as "LINE:COLUMN: what is wrong" and
// leaves `out` unchanged.
bool parseDissection(std::string_view text, Dissection& out, std::string& error);

// The file for `dissection`, every number written so that reading it back gives the same
// double (17 significant digits at most, the shortest form that does).
std::string formatDissection(const Dissection& dissection);

// Reads a dissection file from disk: its errors are prefixed with nothing (the caller names
// the file); a file that cannot be read says why.
bool readDissectionFile(const std::string& path, Dissection& out, std::string& error);
// Writes the file whole or not at all (a temporary beside it, renamed over it).
bool writeDissectionFile(const std::string& path, const Dissection& dissection, std::string& error);

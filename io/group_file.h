#pragma once

#include <cstddef>
#include <istream>
#include <string>
#include <vector>

// Curve group files: the curve file names they hold, and the names derived from a group's
// path and from each name. Paths and names are byte strings as the file system and the group
// file give them: "/" and "." are searched in their bytes (which in UTF-8 is the same as in
// its characters), and a name that is not UTF-8 is kept byte for byte.

// A path ending in ".grp", in any letter case: a file read as a curve group.
bool isGroupFile(const std::string& path);
// A name ending in ".nii" or ".nii.gz", in any letter case: a NIfTI volume, which a group
// names for the curve files after it.
bool isVolumeName(const std::string& name);

// Everything before the last "/" of the group file path ("" for "/set1.grp"); a path
// without "/" lies in the current directory, which gives ".".
std::string groupDirectory(const std::string& groupPath);
// The group path up to its last "." (whole when it has none) followed by ".png".
std::string groupSnapshotNameFor(const std::string& groupPath);
// groupDirectory + "/" + name; always joined, even when the name is absolute.
std::string curvePathFor(const std::string& groupDir, const std::string& name);
// The name up to and including its last "." followed by "png"; "png" for a name without ".".
std::string snapshotNameFor(const std::string& name);

// No file name is this long; a longer run (a device or a binary file given as a group)
// ends the reading of names instead of growing without bound.
constexpr std::size_t kMaxGroupNameBytes = std::size_t{1} << 16;

// Skips white space and takes the longest run of non-white-space bytes. False at end of
// input or on a failed stream; a run longer than kMaxGroupNameBytes fails the stream and
// gives false, saying so in `problem` when given, else in one line on standard error. White
// space is that of the classic locale, whatever locale the stream carries.
bool readNextName(std::istream& in, std::string& name, std::string* problem = nullptr);

// What reading a group file yields.
struct GroupFile {
  std::vector<std::string> names;  // in file order: every name, or those before the fault
  std::vector<std::string> curvePaths;  // of each name: curvePathFor(groupDirectory(path), name)
  // Of each name: the path of the NIfTI volume the group names last before it (as
  // curvePathFor joins it), the volume under that curve file; empty before the first. The
  // volumes' own names are not among `names`.
  std::vector<std::string> volumePaths;
  bool opened = false;             // the file could be read at all (then names may be empty)
  std::string problem;             // why not every name was read, one line without the path; empty if all were

  bool complete() const { return problem.empty(); }
};

// Reads the group file at `path` whole and takes its names from memory: a group file is small,
// and the whole-file reader refuses what is no regular file (a FIFO would block an open).
// A file that cannot be read gives no name, opened false and the reason. A name run that
// fails partway keeps the names before it, with the reason ("name 3 is longer than 65536
// bytes; no further names are read"): each caller treats such a group as it treats a curve
// file that ends early. Never throws.
GroupFile readGroupFile(const std::string& path);

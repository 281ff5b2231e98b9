#pragma once

#include <QString>
#include <cstddef>
#include <istream>
#include <string>

// Names derived from a curve group file and the curve file names it holds.

// Everything before the last "/" of the group file path ("" for "/set1.grp"); a path
// without "/" lies in the current directory, which gives ".".
QString groupDirectory(const QString& groupPath);
// The group path up to its last "." (whole when it has none) followed by ".png".
QString groupSnapshotNameFor(const QString& groupPath);
// groupDirectory + "/" + name; the name is taken as UTF-8 and always joined, even if absolute.
QString curvePathFor(const QString& groupDir, const std::string& name);
// The name up to and including its last "." followed by "png"; "png" for a name without ".".
std::string snapshotNameFor(const std::string& name);

// No file name is this long; a longer run (a device or a binary file given as a group)
// ends the reading of names instead of growing without bound.
constexpr std::size_t kMaxGroupNameBytes = std::size_t{1} << 16;

// Skips white space and takes the longest run of non-white-space bytes. False at end of
// input or on a failed stream; a run longer than kMaxGroupNameBytes fails the stream (with
// one line on standard error) and gives false. White space is that of the classic locale,
// whatever locale the stream carries.
bool readNextName(std::istream& in, std::string& name);

#pragma once

#include <QString>
#include <istream>
#include <string>

// Names derived from a curve group file and the curve file names it holds.

// Everything before the last "/" of the group file path.
QString groupDirectory(const QString& groupPath);
// The group path up to its last "." (whole when it has none) followed by ".png".
QString groupSnapshotNameFor(const QString& groupPath);
// groupDirectory + "/" + name; the name is taken as UTF-8 and always joined, even if absolute.
QString curvePathFor(const QString& groupDir, const std::string& name);
// The name up to and including its last "." followed by "png"; "png" for a name without ".".
std::string snapshotNameFor(const std::string& name);
// Skips white space and takes the longest run of non-white-space bytes. False at end of
// input or on a failed stream.
bool readNextName(std::istream& in, std::string& name);

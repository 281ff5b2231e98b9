#pragma once

// Properties of the group-file name reading and the derived names that hold for every input,
// shared by the fuzz target and by the test that replays the seed corpus and every input
// that ever found a fault: the names are exactly the white-space separated runs of the input,
// and each derived name follows its rule whatever bytes it is made of.

#include <sstream>
#include <string>
#include <vector>

#include "group_file.h"
#include "white_space.h"

namespace group_name_properties {

inline bool endsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The first property `text` violates, read as a group file and taken as a group path, or
// nullptr when it satisfies all of them.
inline const char* violation(const std::string& text) {
  std::vector<std::string> expected;
  for (std::size_t i = 0; i < text.size();) {
    while (i < text.size() && isSpace(static_cast<unsigned char>(text[i]))) ++i;
    const std::size_t start = i;
    while (i < text.size() && !isSpace(static_cast<unsigned char>(text[i]))) ++i;
    if (i > start) expected.push_back(text.substr(start, i - start));
  }

  std::istringstream in(text);
  std::vector<std::string> names;
  std::string name;
  while (readNextName(in, name)) names.push_back(name);
  if (names != expected) return "names are not the white-space separated runs";
  if (readNextName(in, name)) return "a name after the end";

  // The input taken as a group path too: its directory and snapshot name, its bytes kept.
  const std::string& groupPath = text;
  const std::string dir = groupDirectory(groupPath);
  const std::size_t slash = groupPath.rfind('/');
  if (slash == std::string::npos ? dir != "." : dir != groupPath.substr(0, slash))
    return "group directory is not the part before the last slash";
  const std::string groupSnapshot = groupSnapshotNameFor(groupPath);
  if (!endsWith(groupSnapshot, ".png")) return "group snapshot name lacks .png";
  const std::string stem = groupSnapshot.substr(0, groupSnapshot.size() - 4);
  const bool stemEndsAtLastDot = stem.size() == groupPath.size()
                                     ? groupPath.find('.') == std::string::npos
                                     : groupPath[stem.size()] == '.' &&
                                           groupPath.find('.', stem.size() + 1) == std::string::npos;
  if (groupPath.compare(0, stem.size(), stem) != 0 || !stemEndsAtLastDot)
    return "group snapshot name is not the path up to its last dot";

  for (const std::string& n : names) {
    const std::string snapshot = snapshotNameFor(n);
    if (!endsWith(snapshot, "png")) return "snapshot name lacks png";
    const std::string kept = snapshot.substr(0, snapshot.size() - 3);
    const bool keptEndsAtLastDot = kept.empty() ? n.find('.') == std::string::npos
                                                : kept.back() == '.' && n.find('.', kept.size()) == std::string::npos;
    if (n.compare(0, kept.size(), kept) != 0 || !keptEndsAtLastDot) return "snapshot name is not the name up to its last dot";

    const std::string path = curvePathFor(dir, n);
    if (path.compare(0, dir.size() + 1, dir + "/") != 0) return "curve path does not start with the directory";
    if (path.compare(dir.size() + 1, std::string::npos, n) != 0) return "curve path does not end with the name, byte for byte";
  }
  return nullptr;
}

}  // namespace group_name_properties

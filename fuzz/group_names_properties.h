#pragma once

// Properties of the group-file name reading and the derived names that hold for every input,
// shared by the fuzz target and by the test that replays the seed corpus and every input
// that ever found a fault: the names are exactly the white-space separated runs of the input,
// and each derived name follows its rule whatever bytes it is made of.

#include <QString>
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

  // The input taken as a group path too: its directory and snapshot name.
  const QString groupPath = QString::fromUtf8(text.data(), static_cast<int>(text.size()));
  const QString dir = groupDirectory(groupPath);
  const int slash = groupPath.lastIndexOf(QLatin1Char('/'));
  if (slash < 0 ? dir != QStringLiteral(".") : dir != groupPath.left(slash))
    return "group directory is not the part before the last slash";
  const QString groupSnapshot = groupSnapshotNameFor(groupPath);
  if (!groupSnapshot.endsWith(QStringLiteral(".png"))) return "group snapshot name lacks .png";
  const QString stem = groupSnapshot.left(groupSnapshot.size() - 4);
  const bool stemEndsAtLastDot = stem.size() == groupPath.size()
                                     ? !groupPath.contains(QLatin1Char('.'))
                                     : groupPath[stem.size()] == QLatin1Char('.') &&
                                           !groupPath.mid(stem.size() + 1).contains(QLatin1Char('.'));
  if (!groupPath.startsWith(stem) || !stemEndsAtLastDot) return "group snapshot name is not the path up to its last dot";

  for (const std::string& n : names) {
    const std::string snapshot = snapshotNameFor(n);
    if (!endsWith(snapshot, "png")) return "snapshot name lacks png";
    const std::string kept = snapshot.substr(0, snapshot.size() - 3);
    const bool keptEndsAtLastDot = kept.empty() ? n.find('.') == std::string::npos
                                                : kept.back() == '.' && n.find('.', kept.size()) == std::string::npos;
    if (n.compare(0, kept.size(), kept) != 0 || !keptEndsAtLastDot) return "snapshot name is not the name up to its last dot";

    const QString asText = QString::fromUtf8(n.data(), static_cast<int>(n.size()));
    const QString path = curvePathFor(dir, n);
    if (!path.startsWith(dir + QLatin1Char('/'))) return "curve path does not start with the directory";
    if (path.mid(dir.size() + 1) != asText) return "curve path does not end with the name";
    const bool validUtf8 = asText.toUtf8().toStdString() == n;
    if (validUtf8 && path.toUtf8().toStdString() != dir.toUtf8().toStdString() + "/" + n)
      return "UTF-8 name not kept byte for byte";
  }
  return nullptr;
}

}  // namespace group_name_properties

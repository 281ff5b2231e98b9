// Fuzzes the reading of names from a group file and the names derived from them. The names
// must be exactly the white-space separated runs of the input; each derived name must follow
// its rule whatever bytes it is made of.
#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "group_file.h"

namespace {

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "property violated: %s\n", what);
    std::abort();
  }
}

bool isSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool endsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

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
  check(names == expected, "names are not the white-space separated runs");
  check(!readNextName(in, name), "a name after the end");

  // The input taken as a group path too: its directory and snapshot name.
  const QString groupPath = QString::fromUtf8(text.data(), static_cast<int>(text.size()));
  const QString dir = groupDirectory(groupPath);
  const int slash = groupPath.lastIndexOf(QLatin1Char('/'));
  check(slash < 0 ? dir == QStringLiteral(".") : dir == groupPath.left(slash) && !groupPath.mid(slash + 1).contains('/'),
        "group directory is not the part before the last slash");
  const QString groupSnapshot = groupSnapshotNameFor(groupPath);
  check(groupSnapshot.endsWith(QStringLiteral(".png")), "group snapshot name lacks .png");
  const QString stem = groupSnapshot.left(groupSnapshot.size() - 4);
  check(groupPath.startsWith(stem) && !groupPath.mid(stem.size() + 1).contains('.') &&
            (stem.size() == groupPath.size() || groupPath[stem.size()] == QLatin1Char('.')),
        "group snapshot name is not the path up to its last dot");

  for (const std::string& n : names) {
    const std::string snapshot = snapshotNameFor(n);
    check(endsWith(snapshot, "png"), "snapshot name lacks png");
    const std::string kept = snapshot.substr(0, snapshot.size() - 3);
    check(n.compare(0, kept.size(), kept) == 0 && (kept.empty() || kept.back() == '.') &&
              n.find('.', kept.size()) == std::string::npos,
          "snapshot name is not the name up to its last dot");

    const QString path = curvePathFor(dir, n);
    check(path.startsWith(dir + QLatin1Char('/')), "curve path does not start with the directory");
    check(path.mid(dir.size() + 1) == QString::fromUtf8(n.data(), static_cast<int>(n.size())),
          "curve path does not end with the name");
    if (QString::fromUtf8(n.data(), static_cast<int>(n.size())).toUtf8().toStdString() == n)
      check(path.toUtf8().toStdString() == dir.toUtf8().toStdString() + "/" + n, "UTF-8 name not kept byte for byte");
  }
  return 0;
}

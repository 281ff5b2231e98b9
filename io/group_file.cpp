#include "group_file.h"

#include <algorithm>
#include <iostream>
#include <limits>

#include "white_space.h"

QString groupDirectory(const QString& groupPath) {
  const int slash = groupPath.lastIndexOf(QLatin1Char('/'));
  if (slash < 0) return QStringLiteral(".");
  return groupPath.left(slash);
}

QString groupSnapshotNameFor(const QString& groupPath) {
  const int dot = groupPath.lastIndexOf(QLatin1Char('.'));
  return (dot < 0 ? groupPath : groupPath.left(dot)) + QStringLiteral(".png");
}

QString curvePathFor(const QString& groupDir, const std::string& name) {
  // Names are bounded by readNextName; a longer one cannot name a file anyway.
  const std::size_t size = std::min<std::size_t>(name.size(), std::numeric_limits<int>::max());
  return groupDir + QLatin1Char('/') + QString::fromUtf8(name.data(), static_cast<int>(size));
}

std::string snapshotNameFor(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) return "png";
  return name.substr(0, dot + 1) + "png";
}

bool readNextName(std::istream& in, std::string& name) {
  name.clear();
  const std::istream::sentry ok(in, true);
  if (!ok) return false;
  std::streambuf* const buffer = in.rdbuf();
  std::ios_base::iostate state = std::ios_base::goodbit;
  try {
    int c = buffer->sgetc();
    while (c != std::char_traits<char>::eof() && isSpace(static_cast<unsigned char>(c))) c = buffer->snextc();
    while (c != std::char_traits<char>::eof() && !isSpace(static_cast<unsigned char>(c))) {
      if (name.size() == kMaxGroupNameBytes) {
        std::cerr << "group file: a name longer than " << kMaxGroupNameBytes
                  << " bytes; no further names are read\n"
                  << std::flush;
        name.clear();
        state |= std::ios_base::failbit;
        break;
      }
      name += static_cast<char>(c);
      c = buffer->snextc();
    }
    if (c == std::char_traits<char>::eof()) state |= std::ios_base::eofbit;
  } catch (...) {
    name.clear();
    state |= std::ios_base::badbit;
  }
  if (name.empty()) state |= std::ios_base::failbit;
  // setstate may throw when the caller asked for exceptions; that is the caller's choice.
  in.setstate(state);
  return !name.empty();
}

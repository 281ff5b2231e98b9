/*
 * Reads a group file, a list of names separated by white space, into parallel lists of curve
 * paths, volume paths and names, and derives related paths and snapshot names. readGroupFile loads
 * the whole text and pulls names from it through readNextName until that returns false, then works
 * out from the stream state and the message why it stopped. Names read before a failure are kept,
 * with the reason in `problem`.
 */
#include "group_file.h"

#include <iostream>
#include <new>
#include <sstream>
#include <string>

#include "white_space.h"
#include "whole_file.h"

bool isGroupFile(const std::string& path) {
  static constexpr char kExtension[] = ".grp";
  // Leaves out the terminating null that sizeof counts.
  constexpr std::size_t size = sizeof kExtension - 1;
  if (path.size() < size) return false;
  for (std::size_t i = 0; i < size; ++i) {
    char c = path[path.size() - size + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kExtension[i]) return false;
  }
  return true;
}

bool isVolumeName(const std::string& name) {
  const auto endsWith = [&name](const char* ending) {
    const std::size_t size = std::char_traits<char>::length(ending);
    // A bare ".nii" has nothing before the ending and does not count as a volume, hence <= and not
    // <.
    if (name.size() <= size) return false;
    for (std::size_t i = 0; i < size; ++i) {
      char c = name[name.size() - size + i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != ending[i]) return false;
    }
    return true;
  };
  return endsWith(".nii") || endsWith(".nii.gz");
}

std::string groupDirectory(const std::string& groupPath) {
  const std::size_t slash = groupPath.rfind('/');
  // A path without a slash lies in the working directory. For "/a.grp" the result is empty, and
  // curvePathFor then still builds "/name".
  if (slash == std::string::npos) return ".";
  return groupPath.substr(0, slash);
}

std::string groupSnapshotNameFor(const std::string& groupPath) {
  const std::size_t dot = groupPath.rfind('.');
  return (dot == std::string::npos ? groupPath : groupPath.substr(0, dot)) + ".png";
}

std::string curvePathFor(const std::string& groupDir, const std::string& name) { return groupDir + "/" + name; }

std::string snapshotNameFor(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) return "png";
  return name.substr(0, dot + 1) + "png";
}

bool readNextName(std::istream& in, std::string& name, std::string* problem) {
  name.clear();
  // The true leaves white space to the loop below. The sentry fails once the stream is no longer
  // good, which ends the reading after a last name that ran up to the end of the text.
  const std::istream::sentry ok(in, true);
  if (!ok) return false;
  std::streambuf* const buffer = in.rdbuf();
  std::ios_base::iostate state = std::ios_base::goodbit;
  try {
    int c = buffer->sgetc();
    while (c != std::char_traits<char>::eof() && isSpace(static_cast<unsigned char>(c))) c = buffer->snextc();
    while (c != std::char_traits<char>::eof() && !isSpace(static_cast<unsigned char>(c))) {
      // Tested before the byte is added, so a name of exactly kMaxGroupNameBytes is accepted. The
      // failbit set below makes later calls return false as well.
      if (name.size() == kMaxGroupNameBytes) {
        const std::string what = "longer than " + std::to_string(kMaxGroupNameBytes) + " bytes; no further names are read";
        if (problem != nullptr) {
          *problem = what;
        } else {
          std::cerr << "group file: a name " << what << '\n' << std::flush;
        }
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

GroupFile readGroupFile(const std::string& path) {
  GroupFile group;
  try {
    std::string text;
    if (!readWholeFile(path, text, group.problem)) return group;
    group.opened = true;
    std::istringstream in(text);
    std::string name;
    std::string overlong;
    const std::string directory = groupDirectory(path);
    std::string volume;
    std::size_t read = 0;  // the names, volumes' too: the number of the next one
    while (readNextName(in, name, &overlong)) {
      ++read;
      if (isVolumeName(name)) {
        // Applies to the curves that follow until another volume is named: "a.cve t.nii b.cve
        // c.cve" gives a.cve an empty volume path and the other two that of t.nii.
        volume = curvePathFor(directory, name);
        continue;
      }
      group.curvePaths.push_back(curvePathFor(directory, name));
      group.volumePaths.push_back(volume);
      group.names.push_back(name);
    }
    // After three good names the faulty one is "name 4"; volumes count too, so the number matches
    // the position in the file.
    const std::string number = "name " + std::to_string(read + 1);
    if (!overlong.empty()) {
      group.problem = number + " is " + overlong;
    } else if (in.bad()) {
      group.problem = "reading " + number + " failed; no further names are read";
    }
  } catch (const std::bad_alloc&) {
    // Memory can run out between the three push_backs above. `names` is filled last, so its size
    // is the number of complete entries, and cutting the other two to it keeps the lists parallel.
    group.curvePaths.resize(group.names.size());
    group.volumePaths.resize(group.names.size());
    group.problem = "not enough memory for name " + std::to_string(group.names.size() + 1) +
                    "; no further names are read";
  }
  return group;
}

#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <utility>

// The names of the images wire-snapshot writes. Paths are byte strings as the command line and
// group files give them (a name that is not UTF-8 keeps its bytes); "/" separates folders.

// The curve file's path with the extension of its file name replaced by ".png" ("a/b.cve" ->
// "a/b.png"; "a/.cve" and "a/b" get ".png" appended).
std::string imagePathForCurveFile(const std::string& path);

// The folder part of `path`: everything before its last "/" ("" for "/x.png"), "." without one.
std::string folderOf(const std::string& path);

// `path` with "-N" before the extension of its file name ("set.png", 2 -> "set-2.png"; "png",
// 2 -> "png-2").
std::string numberedPath(const std::string& path, std::size_t n);

// `path` made absolute against `currentFolder` and cleaned of "." and ".." steps and repeated
// "/", without asking the file system: two names of one file compare equal.
std::string absoluteCleanPath(const std::string& path, const std::string& currentFolder);

// The images written in one run. `claim` gives `path` the first time and a numbered variant
// (path-2, path-3, ...) of one not claimed yet every later time, so no image of the run
// replaces another.
class ImageNames {
 public:
  explicit ImageNames(std::string currentFolder) : currentFolder_(std::move(currentFolder)) {}
  std::string claim(const std::string& path);
  bool claimed(const std::string& path) const;

 private:
  std::string currentFolder_;
  std::set<std::string> claimed_;  // absolute, clean
};

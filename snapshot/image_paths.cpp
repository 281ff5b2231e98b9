/*
 * Derives image names from the input paths by string work alone and gives each image of a run a
 * name the run has not used yet. The naming functions share one rule for where an extension
 * starts. ImageNames remembers claimed names in the form absoluteCleanPath gives, so "a.png" and
 * "./a.png" count as one, but claim returns the caller's spelling.
 */
#include "image_paths.h"

#include <algorithm>
#include <vector>

namespace {

// Where the extension of the file name starts (its last "."), or npos without one; a leading
// "." of the file name is part of the name.
std::size_t extensionStart(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = path.rfind('.');
  // In "a.b/c" the last dot belongs to the folder; in "a/.cve" it stands at nameStart. Neither
  // starts an extension.
  if (dot == std::string::npos || dot <= nameStart) return std::string::npos;
  return dot;
}

}  // namespace

std::string imagePathForCurveFile(const std::string& path) {
  const std::size_t dot = extensionStart(path);
  return (dot == std::string::npos ? path : path.substr(0, dot)) + ".png";
}

std::string folderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

std::string numberedPath(const std::string& path, std::size_t n) {
  const std::string suffix = "-" + std::to_string(n);
  const std::size_t dot = extensionStart(path);
  if (dot == std::string::npos) return path + suffix;
  return path.substr(0, dot) + suffix + path.substr(dot);
}

std::string absoluteCleanPath(const std::string& path, const std::string& currentFolder) {
  const std::string whole = !path.empty() && path.front() == '/' ? path : currentFolder + "/" + path;
  std::vector<std::string> steps;
  std::size_t at = 0;
  while (at <= whole.size()) {
    const std::size_t slash = std::min(whole.find('/', at), whole.size());
    const std::string step = whole.substr(at, slash - at);
    if (step == "..") {
      // ".." at the root has nothing to remove, so "/../a" becomes "/a".
      if (!steps.empty()) steps.pop_back();
    } else if (!step.empty() && step != ".") {
      steps.push_back(step);
    }
    // After the last step this is size + 1, which ends the loop.
    at = slash + 1;
  }
  std::string clean;
  for (const std::string& step : steps) clean += "/" + step;
  return clean.empty() ? std::string("/") : clean;
}

bool ImageNames::claimed(const std::string& path) const {
  return claimed_.count(absoluteCleanPath(path, currentFolder_)) != 0;
}

std::string ImageNames::claim(const std::string& path) {
  std::string chosen = path;
  // Numbers are put on the original path, so the third "set.png" becomes "set-3.png", not
  // "set-2-3.png".
  for (std::size_t n = 2; claimed(chosen); ++n) chosen = numberedPath(path, n);
  claimed_.insert(absoluteCleanPath(chosen, currentFolder_));
  return chosen;
}

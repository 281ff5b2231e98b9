/*
 * Turns a ViewFile into "key: value" text and reads such text back into one. Writing passes the
 * settings through one helper that drops empty values, so a setting that was not given leaves no
 * line. Reading checks the first line, then splits each later line at its colon and offers the key
 * to the camera, style and volume readers in turn until one claims it. Those readers share a
 * contract: the return value says whether the key is theirs, while `ok` and `wanted` carry the
 * verdict on the value and the wording for the error. The first fault ends the reading.
 */
#include "view_file.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <set>
#include <vector>

#include "format_support.h"
#include "white_space.h"

using format_support::atLine;
using format_support::quoted;

namespace {

// Written by formatViewFile and compared by parseViewFile, so changing it makes the reader refuse
// files written before the change.
constexpr std::string_view kFirstLine = "wire-viewer view 1";
constexpr std::size_t kLargestFile = std::size_t{1} << 20;
constexpr int kLargestSide = 1 << 16;

// Seventeen significant digits identify a double: 0.1 is written as 0.10000000000000001 and reads
// back as the same value. The longest such text, with sign, point and a three-digit exponent, is
// 24 characters, so the buffer holds it with its end mark.
std::string number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

template <std::size_t N>
std::string numbers(const std::array<double, N>& v) {
  std::string out;
  for (std::size_t i = 0; i < N; ++i) out += (i ? " " : "") + number(v[i]);
  return out;
}

std::string colour(const std::array<int, 4>& c) {
  return std::to_string(c[0]) + " " + std::to_string(c[1]) + " " + std::to_string(c[2]) + " " + std::to_string(c[3]);
}

// An empty word marks the end of the text, so an empty value gives an empty list, which the
// callers refuse by its size.
std::vector<std::string_view> words(std::string_view s) {
  std::vector<std::string_view> out;
  format_support::TextScanner scanner(s);
  for (std::string_view w = scanner.next(); !w.empty(); w = scanner.next()) out.push_back(w);
  return out;
}

// The whole word must be the number: "1.5mm" stops from_chars before the end and is refused.
// from_chars also accepts "inf" and "nan", hence the last test.
bool finiteNumber(std::string_view word, double& v) {
  const char* const end = word.data() + word.size();
  const auto result = std::from_chars(word.data(), end, v);
  return result.ec == std::errc() && result.ptr == end && std::isfinite(v);
}

// Exactly N words are needed, fewer or more are refused before `out` is touched. A bad word later
// on leaves the earlier elements already overwritten, so `out` counts only when this returns true.
template <std::size_t N>
bool finiteNumbers(std::string_view value, std::array<double, N>& out) {
  const std::vector<std::string_view> w = words(value);
  if (w.size() != N) return false;
  for (std::size_t i = 0; i < N; ++i)
    if (!finiteNumber(w[i], out[i])) return false;
  return true;
}

// `out` must have room for `n` ints, and both bounds are allowed values. With bounds 0 and 255,
// "255 0 0 255" passes for n = 4, while "256 0 0 255" fails on its first word and "255 0 0" on its
// count.
bool wholeNumbers(std::string_view value, int* out, std::size_t n, int lowest, int highest) {
  const std::vector<std::string_view> w = words(value);
  if (w.size() != n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    const char* const end = w[i].data() + w[i].size();
    const auto result = std::from_chars(w[i].data(), end, out[i]);
    // The error code is tested first, since from_chars leaves out[i] unwritten when the word is no
    // number or does not fit an int.
    if (result.ec != std::errc() || result.ptr != end || out[i] < lowest || out[i] > highest) return false;
  }
  return true;
}

// The match is exact, case included, so "On" is not "on". `out` is left as it was when nothing
// matches.
bool oneOf(std::string_view value, std::initializer_list<std::string_view> allowed, std::string& out) {
  for (const std::string_view a : allowed) {
    if (value == a) {
      out = std::string(a);
      return true;
    }
  }
  return false;
}

}  // namespace

std::string formatViewFile(const ViewFile& v) {
  std::string out = std::string(kFirstLine) + "\n";
  // Empty text stands for a setting not given, so the string settings need no flag of their own.
  // Numbers have no such empty state, which is why their lines are guarded by the has... flags.
  const auto line = [&](const char* key, const std::string& value) {
    if (!value.empty()) out += std::string(key) + ": " + value + "\n";
  };
  // The six lines are written together, because parseViewFile refuses a camera with fewer.
  if (v.hasCamera) {
    line("camera-position", numbers(v.position));
    line("camera-orientation", numbers(v.orientation));
    line("camera-field-of-view", number(v.fieldOfView));
    line("camera-pivot", numbers(v.pivot));
    line("camera-scene-center", numbers(v.sceneCenter));
    line("camera-scene-radius", number(v.sceneRadius));
  }
  line("tubes", v.tubes);
  line("control-points", v.controlPoints);
  line("depth-cue", v.depthCue);
  line("labels", v.labels);
  line("coloring", v.coloring);
  line("value", v.value);
  line("colormap", v.colormap);
  if (v.hasRange) line("range", v.automaticRange ? std::string("auto") : number(v.low) + " " + number(v.high));
  line("color-bar", v.colorBar);
  if (v.hasAntialias) line("antialias", std::to_string(v.antialias));
  if (v.hasHalos) line("halos", number(v.halos));
  if (v.hasOpacity) line("opacity", number(v.opacity));
  line("ambient-occlusion", v.ambientOcclusion);
  line("shiny-tubes", v.shinyTubes);
  if (v.hasWireColor) line("wire-color", colour(v.wireColor));
  if (v.hasBackgroundColor) line("background-color", colour(v.backgroundColor));
  if (v.hasGrid) line("grid", std::to_string(v.columns) + " " + std::to_string(v.rows));
  if (v.hasViewerSize) line("viewer-size", std::to_string(v.viewerWidth) + " " + std::to_string(v.viewerHeight));
  // The planes are joined into one value, such as "axial 12.5 on coronal -3 off", because a key
  // may appear only once. With no planes the text stays empty and the line is dropped.
  std::string planes;
  for (const ViewFile::VolumePlane& p : v.volumePlanes)
    planes += (planes.empty() ? "" : " ") + p.plane + " " + number(p.position) + " " + (p.shown ? "on" : "off");
  line("volume-planes", planes);
  if (v.hasVolumeRange)
    line("volume-range", v.automaticVolumeRange ? std::string("auto") : number(v.volumeLow) + " " + number(v.volumeHigh));
  if (v.hasVolumeOpacity) line("volume-opacity", number(v.volumeOpacity));
  line("volume-colormap", v.volumeColormap);
  line("volume-interpolation", v.volumeInterpolation);
  if (v.hasVolumeIndex) line("volume-index", std::to_string(v.volumeIndex));
  return out;
}

// "auto", or LOW HIGH with LOW below HIGH.
static bool readRange(std::string_view value, bool& automatic, double& low, double& high) {
  // For "auto" the two limits keep the values they had. Otherwise both are assigned even on
  // failure, and equal limits such as "5 5" are refused.
  automatic = value == "auto";
  if (automatic) return true;
  std::array<double, 2> range{};
  const bool ok = finiteNumbers(value, range) && range[0] < range[1];
  low = range[0];
  high = range[1];
  return ok;
}

// A camera line of a view file into `view`: false when `key` is none; `ok` and `wanted` say
// whether the value reads and what it should be.
static bool readCameraSetting(const std::string& key, std::string_view value, ViewFile& view, bool& ok, const char*& wanted) {
  if (key == "camera-position") {
    ok = finiteNumbers(value, view.position), wanted = "three numbers";
  } else if (key == "camera-orientation") {
    ok = finiteNumbers(value, view.orientation);
    const auto& q = view.orientation;
    // The length is compared with 1 within a millionth: "0.5 0.5 0.5 0.5" has length 1 and passes,
    // "0 0 0 1.1" is off by 0.1 and fails. The quaternion is kept as read, not rescaled.
    const double norm = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    ok = ok && std::fabs(norm - 1.0) < 1e-6, wanted = "a unit quaternion, four numbers";
  } else if (key == "camera-field-of-view") {
    ok = finiteNumber(value, view.fieldOfView) && view.fieldOfView > 0.0 && view.fieldOfView < 3.14159;
    wanted = "an angle in radians between 0 and pi";
  } else if (key == "camera-pivot") {
    ok = finiteNumbers(value, view.pivot), wanted = "three numbers";
  } else if (key == "camera-scene-center") {
    ok = finiteNumbers(value, view.sceneCenter), wanted = "three numbers";
  } else if (key == "camera-scene-radius") {
    ok = finiteNumber(value, view.sceneRadius) && view.sceneRadius > 0.0, wanted = "a positive number";
  } else {
    // `ok` and `wanted` are untouched here, so the caller can hand the same line to the next
    // reader.
    return false;
  }
  return true;
}

// Any other line of a view file into `view`, as readCameraSetting.
static bool readStyleSetting(const std::string& key, std::string_view value, ViewFile& view, bool& ok, const char*& wanted) {
  if (key == "tubes" || key == "control-points" || key == "depth-cue" || key == "labels" || key == "color-bar") {
    // A reference to the field itself, so that oneOf writes straight into `view`. The last branch
    // can only be "color-bar", as the condition above admits no other remaining key.
    std::string& field = key == "tubes" ? view.tubes
                         : key == "control-points" ? view.controlPoints
                         : key == "depth-cue" ? view.depthCue
                         : key == "labels" ? view.labels
                                           : view.colorBar;
    ok = oneOf(value, {"on", "off"}, field), wanted = "on or off";
  } else if (key == "antialias") {
    ok = wholeNumbers(value, &view.antialias, 1, 1, 8), wanted = "a whole number from 1 to 8";
    view.hasAntialias = true;
  } else if (key == "halos") {
    ok = finiteNumber(value, view.halos) && view.halos >= 0.0 && view.halos <= 32.0;
    wanted = "a width in pixels from 0 to 32";
    view.hasHalos = true;
  } else if (key == "opacity") {
    ok = finiteNumber(value, view.opacity) && view.opacity >= 0.0 && view.opacity <= 1.0;
    wanted = "a number from 0 to 1";
    view.hasOpacity = true;
  } else if (key == "ambient-occlusion" || key == "shiny-tubes") {
    ok = oneOf(value, {"on", "off"}, key == "shiny-tubes" ? view.shinyTubes : view.ambientOcclusion);
    wanted = "on or off";
  } else if (key == "coloring") {
    ok = oneOf(value, {"wire", "curve", "direction", "value"}, view.coloring);
    wanted = "wire, curve, direction or value";
  } else if (key == "value") {
    // Any text that is not empty is accepted; whether it names an existing value is not checked
    // here.
    ok = !value.empty(), wanted = "a value name";
    view.value = std::string(value);
  } else if (key == "colormap") {
    ok = oneOf(value, {"viridis", "diverging", "grey"}, view.colormap), wanted = "viridis, diverging or grey";
  } else if (key == "range") {
    view.hasRange = true;
    wanted = "auto, or two numbers LOW HIGH with LOW below HIGH";
    ok = readRange(value, view.automaticRange, view.low, view.high);
  } else if (key == "wire-color" || key == "background-color") {
    const bool wire = key == "wire-color";
    // The array's four elements are filled in place, so its size must stay equal to the count
    // passed.
    ok = wholeNumbers(value, (wire ? view.wireColor : view.backgroundColor).data(), 4, 0, 255);
    (wire ? view.hasWireColor : view.hasBackgroundColor) = true;
    wanted = "four whole numbers from 0 to 255";
  } else if (key == "grid") {
    int grid[2];
    ok = wholeNumbers(value, grid, 2, 1, 1 << 20), wanted = "two whole numbers, columns and rows";
    view.hasGrid = true;
    view.columns = grid[0];
    view.rows = grid[1];
  } else if (key == "viewer-size") {
    int size[2];
    ok = wholeNumbers(value, size, 2, 1, kLargestSide), wanted = "two whole numbers of pixels";
    view.hasViewerSize = true;
    view.viewerWidth = size[0];
    view.viewerHeight = size[1];
  } else {
    return false;
  }
  return true;
}

// PLANE MM on|off, one to kMostVolumePlanes times.
static bool readVolumePlanes(std::string_view value, std::vector<ViewFile::VolumePlane>& planes) {
  constexpr std::size_t kMostVolumePlanes = 16;
  const std::vector<std::string_view> w = words(value);
  // Three words make a plane, so six words give two planes, seven are refused, and 48 is the most.
  // The check also keeps w[i + 1] and w[i + 2] inside the list.
  if (w.empty() || w.size() % 3 != 0 || w.size() / 3 > kMostVolumePlanes) return false;
  for (std::size_t i = 0; i < w.size(); i += 3) {
    ViewFile::VolumePlane plane;
    std::string shown;
    if (!oneOf(w[i], {"axial", "coronal", "sagittal"}, plane.plane) || !finiteNumber(w[i + 1], plane.position) ||
        !oneOf(w[i + 2], {"on", "off"}, shown))
      return false;
    plane.shown = shown == "on";
    // Planes are appended without clearing the list first. That works because parseViewFile starts
    // from a fresh ViewFile and refuses a repeated key.
    planes.push_back(plane);
  }
  return true;
}

// A volume line of a view file into `view`, as readCameraSetting.
static bool readVolumeSetting(const std::string& key, std::string_view value, ViewFile& view, bool& ok,
                              const char*& wanted) {
  if (key == "volume-planes") {
    ok = readVolumePlanes(value, view.volumePlanes);
    wanted = "1 to 16 planes, each axial, coronal or sagittal, its place in mm, and on or off";
  } else if (key == "volume-range") {
    view.hasVolumeRange = true;
    ok = readRange(value, view.automaticVolumeRange, view.volumeLow, view.volumeHigh);
    wanted = "auto, or two numbers LOW HIGH with LOW below HIGH";
  } else if (key == "volume-opacity") {
    view.hasVolumeOpacity = true;
    ok = finiteNumber(value, view.volumeOpacity) && view.volumeOpacity >= 0.0 && view.volumeOpacity <= 1.0;
    wanted = "a number from 0 to 1";
  } else if (key == "volume-colormap") {
    ok = oneOf(value, {"grey", "viridis", "diverging"}, view.volumeColormap), wanted = "grey, viridis or diverging";
  } else if (key == "volume-interpolation") {
    ok = oneOf(value, {"trilinear", "nearest"}, view.volumeInterpolation), wanted = "trilinear or nearest";
  } else if (key == "volume-index") {
    view.hasVolumeIndex = true;
    const char* const end = value.data() + value.size();
    // Read directly because the index is 64 bits wide and wholeNumbers fills ints. "-1" parses but
    // fails the sign test, "3 4" stops at the space, and a number too large sets the error code.
    const auto result = std::from_chars(value.data(), end, view.volumeIndex);
    ok = !value.empty() && result.ec == std::errc() && result.ptr == end && view.volumeIndex >= 0;
    wanted = "a whole number from 0";
  } else {
    return false;
  }
  return true;
}

bool parseViewFile(std::string_view text, ViewFile& view, std::string& error) {
  // Nothing from an earlier reading survives, so settings absent from the text hold their
  // defaults.
  view = ViewFile();
  text = text.substr(0, kLargestFile);
  std::size_t pos = 0;
  std::uint64_t lineNumber = 0;
  std::set<std::string> seen;
  int cameraLines = 0;
  bool first = true;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = trimmed(text.substr(pos, end - pos));
    // Without a final line break this goes one past the end, which stops the loop: in "a\nbc" of
    // four bytes, the second line ends at 4 and `pos` becomes 5.
    pos = end + 1;
    ++lineNumber;
    if (first) {
      // The line is compared after trimming, so a carriage return at its end does no harm. Blank
      // lines and comments are not skipped before it.
      if (line != kFirstLine) {
        error = atLine(lineNumber, "not a view file: the first line is not \"wire-viewer view 1\"");
        return false;
      }
      first = false;
      continue;
    }
    if (line.empty() || line.front() == '#') continue;
    // The first colon divides the line, so a value may hold more of them: "value: scalar:FA" gives
    // the key "value" and the value "scalar:FA".
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) {
      error = atLine(lineNumber, quoted(line) + " is not \"key: value\"");
      return false;
    }
    const std::string key(trimmed(line.substr(0, colon)));
    const std::string_view value = trimmed(line.substr(colon + 1));
    // insert reports whether the key is new. The camera count below relies on this, as a repeated
    // line would otherwise be counted as another of the six.
    if (!seen.insert(key).second) {
      error = atLine(lineNumber, quoted(key) + " is given twice");
      return false;
    }
    bool ok = true;
    const char* wanted = "";
    // The order of the readers does not affect the result, since no key belongs to two of them. A
    // key refused by all three is an unknown setting.
    if (readCameraSetting(key, value, view, ok, wanted)) {
      ++cameraLines;
    } else if (!readStyleSetting(key, value, view, ok, wanted) && !readVolumeSetting(key, value, view, ok, wanted)) {
      error = atLine(lineNumber, "unknown setting " + quoted(key));
      return false;
    }
    if (!ok) {
      error = atLine(lineNumber, key + " wants " + wanted + ", not " + quoted(value));
      return false;
    }
  }
  // Still set only when the loop never ran, that is, for text of no bytes; a lone line break
  // already fails the first-line check.
  if (first) {
    error = "not a view file: it is empty";
    return false;
  }
  if (cameraLines != 0 && cameraLines != 6) {
    error = "the camera is given in part: all six camera lines, or none";
    return false;
  }
  // Set last, once the count proves that each of the six distinct camera keys was read.
  view.hasCamera = cameraLines == 6;
  return true;
}

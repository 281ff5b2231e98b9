/*
 * Turns the arguments of wire-snapshot into a SnapshotOptions, or a message saying what is wrong
 * with them, and builds the usage and version texts. The table kOptions drives both jobs:
 * parseSnapshotArguments registers its named rows with a QCommandLineParser and runs their apply
 * functions in table order, and snapshotUsage prints the same rows in the same order. Checks on
 * one value sit in the apply functions, and checks between options or against the inputs follow in
 * checkTogether, once the values are stored. File names are taken from the raw argument bytes, not
 * from the decoded text. Options taken from the command line are later laid over a saved
 * dissection by dissectionOver.
 */
#include "snapshot_options.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QRegularExpression>

#include <cmath>

#include "option_usage.h"
#include "printable_path.h"
#include "slice_options.h"

namespace {

// Larger than any framebuffer llvmpipe or a desktop driver will give a viewer.
constexpr int kMaxSide = 16384;

// Takes exactly two runs of digits with a lower-case x between them, so "400 x 300" and "-4x3" do
// not match. Six digits at most keep toInt within the range of an int; the bounds are then tested
// on the numbers: 20000x300 matches the pattern but is refused because 20000 is above 16384. The
// size is written only on success.
bool parseSize(const QString& text, QSize& size) {
  static const QRegularExpression pattern(QStringLiteral("^([0-9]{1,6})x([0-9]{1,6})$"));
  const QRegularExpressionMatch match = pattern.match(text);
  if (!match.hasMatch()) return false;
  const int width = match.captured(1).toInt();
  const int height = match.captured(2).toInt();
  if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) return false;
  size = QSize(width, height);
  return true;
}

// The name is tested before the colour is built, so a refused name leaves the previous colour,
// such as a default, in place.
bool parseColour(const QString& name, QColor& colour) {
  if (!QColor::isValidColor(name)) return false;
  colour = QColor(name);
  return true;
}

// The values modes: arc-length, curvature, scalar:NAME, distance:FILE.
bool parseValueColoring(const QString& name, ViewStyle& style) {
  const bool measure = name == QLatin1String("arc-length") || name == QLatin1String("curvature");
  // 7 and 9 are the lengths of the two prefixes, so a bare "scalar:" is refused while "scalar:x",
  // 8 characters, passes. Whether the scalar or the file exists is not looked at here.
  const bool named = (name.startsWith(QLatin1String("scalar:")) && name.size() > 7) ||
                     (name.startsWith(QLatin1String("distance:")) && name.size() > 9);
  if (!measure && !named) return false;
  style.coloring = CurveColoring::value;
  // The whole mode is kept, prefix included, so whoever reads the value has to tell the kinds
  // apart by that prefix again.
  style.scale.value = name.toStdString();
  return true;
}

// A given range also switches the automatic one off; the two ends alone would leave the scale
// marked as automatic. All three fields stay as they were when the text is refused.
bool parseRange(const QString& text, ColorScale& scale) {
  double low = 0, high = 0;
  if (!parseLowHigh(text, low, high)) return false;
  scale.automatic = false;
  scale.low = low;
  scale.high = high;
  return true;
}

// An unknown name leaves the coloring untouched and returns false, which lets the --color-by row
// go on to parseValueColoring with the same text.
bool parseColoring(const QString& name, CurveColoring& coloring) {
  if (name == QLatin1String("curve")) {
    coloring = CurveColoring::curve;
  } else if (name == QLatin1String("direction")) {
    coloring = CurveColoring::direction;
  } else if (name == QLatin1String("wire")) {
    coloring = CurveColoring::wire;
  } else {
    return false;
  }
  return true;
}

// The bytes of the argument that `text` came from: the first of `raw`, from `from` on, whose
// text it is. Arguments keep their order, so walking on from the last match finds each file
// name's own bytes (two names differ in their text unless neither is UTF-8).
std::string bytesOf(const QString& text, const QStringList& arguments, const std::vector<std::string>& raw,
                    int& from) {
  // Both bounds are needed because the two lists are indexed together and may differ in length.
  for (int i = from; i < arguments.size() && i < static_cast<int>(raw.size()); ++i) {
    if (arguments[i] == text) {
      // Stepping past the match matters for two names that decode to the same text: the next
      // search starts behind the first one and so returns the second one's bytes.
      from = i + 1;
      return raw[static_cast<std::size_t>(i)];
    }
  }
  // Reached when no whole argument equals the text, as for a value joined to its option: in
  // --view=a.json the argument is the whole string, not a.json. The name is then the text encoded
  // as UTF-8, and the search position does not move.
  return text.toStdString();
}

// Comma-separated numbers, exactly `count` of them, each finite.
bool parseNumbers(const QString& text, int count, std::vector<double>& out) {
  // Empty parts are kept by the split, so "1,,2" counts as three parts and then fails at the empty
  // one, and a trailing comma makes one part too many.
  const QStringList parts = text.split(QLatin1Char(','));
  if (parts.size() != count) return false;
  out.clear();
  for (const QString& part : parts) {
    bool ok = false;
    // Trimming permits spaces after the commas, as in "1, 2, 3" passed as one argument.
    const double v = part.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v)) return false;
    out.push_back(v);
  }
  return true;
}

// The command line as text, and as the bytes it was (file names are taken from these).
struct CommandLine {
  // The list as it was passed in, before withHaloWidths rewrites it: bytesOf relies on one index
  // meaning the same argument here and in raw. Both members are references, so the lists must
  // outlive this object.
  const QStringList& arguments;
  const std::vector<std::string>& raw;
};

// What an option's value (empty for a switch) does to the options; false, with `message`
// saying why, when the option does not take it.
using Apply = bool (*)(const QString& value, const CommandLine& line, SnapshotOptions& options, QString& message);

// One row of the option table, which parses the command line and prints the usage text.
// A row without names is usage text alone: an entry of its own (`left` and `help`), or, with
// an empty `left`, lines printed as they are (a heading or a note).
struct OptionRow {
  const char* names;   // space separated, the long name last: "h help"
  // Decides three things: whether the parser expects a value, whether applyRows reads values or
  // applies the row once, and whether the usage entry shows a value after the name.
  const char* value;   // the value's name; nullptr for a switch
  // When false, a second use of an option with a value is an error. When true, the apply function
  // has to append to a list, or a later value would overwrite an earlier one.
  bool repeats;        // may be given more than once (each value applied in turn)
  // Two rows may share it: halos and halos-width both report "halos", since they are one setting
  // to the user.
  const char* given;   // the name `given` lists it by (a setting a view file yields to), or nullptr
  // nullptr for help and version, which parseSnapshotArguments answers before any row is applied,
  // and for rows of usage text.
  Apply apply;
  // A named row with "" here is still parsed but gets no usage entry; halos-width and length-max
  // are such rows, described by the entry of a neighbouring row.
  const char* left;    // the usage entry's left column; nullptr for "--NAME VALUE", "" for none
  const char* help;
};

// The search for the bytes starts at the first argument for each call, unlike the inputs, which
// share one position. The option is passed as the user types it, dashes included, because it goes
// straight into the message.
bool fileName(const QString& value, const CommandLine& line, const char* option, std::string& bytes, QString& message) {
  if (value.isEmpty()) {
    message = QString::fromLatin1(option) + QStringLiteral(" wants a file name");
    return false;
  }
  int from = 0;
  bytes = bytesOf(value, line.arguments, line.raw, from);
  return true;
}

// The number is overwritten even when it is refused, with 0 if the text is no integer. The rows
// that call this write straight into the options and rely on the parse ending in an error then.
bool wholeNumber(const QString& value, int low, int high, int& number) {
  bool ok = false;
  number = value.toInt(&ok);
  return ok && number >= low && number <= high;
}

// Adds one region to the list, so repeated options accumulate in the order given. Include or
// exclude is only passed on in the kind; the shape decides how many numbers are wanted, 4 for a
// sphere and 6 for a box.
bool region(const QString& value, Region::Kind kind, bool sphere, const char* option, std::vector<Region>& regions,
            QString& message) {
  std::vector<double> v;
  if (sphere) {
    // The count is checked first, so v[3] is read only when four numbers are there.
    if (!parseNumbers(value, 4, v) || !(v[3] > 0.0)) {
      message = QString::fromLatin1(option) + QStringLiteral(" wants X,Y,Z,R with a positive radius R, not '%1'").arg(value);
      return false;
    }
    regions.push_back(Region::sphere(kind, {v[0], v[1], v[2]}, v[3]));
  } else {
    if (!parseNumbers(value, 6, v)) {
      message = QString::fromLatin1(option) + QStringLiteral(" wants the corners X0,Y0,Z0,X1,Y1,Z1, not '%1'").arg(value);
      return false;
    }
    // The corners go on as typed; whether the first is the lower one is not checked here.
    regions.push_back(Region::box(kind, {v[0], v[1], v[2]}, {v[3], v[4], v[5]}));
  }
  return true;
}

// The flag records that the bound was given, which the number cannot show: --length-min 0 has to
// replace a saved bound, while a missing option must leave it alone. Both are written only on
// success.
bool length(const QString& value, const char* option, bool& given, double& length, QString& message) {
  std::vector<double> v;
  if (!parseNumbers(value, 1, v) || v[0] < 0.0) {
    message = QString::fromLatin1(option) + QStringLiteral(" wants a length of 0 or more, not '%1'").arg(value);
    return false;
  }
  given = true;
  length = v[0];
  return true;
}

bool slab(const QString& value, Slab& slab, QString& message) {
  std::vector<double> v;
  // The order of the tests matters: a failed parse may leave fewer than seven numbers, so the
  // indexing has to come after it. A zero normal is refused because it gives the plane no
  // direction; the normal need not have unit length, and it is stored as typed.
  if (!parseNumbers(value, 7, v) || (v[3] == 0.0 && v[4] == 0.0 && v[5] == 0.0) || !(v[6] > 0.0)) {
    message = QStringLiteral("--slab wants X,Y,Z,NX,NY,NZ,THICKNESS with a normal that is not zero and a positive "
                             "thickness, not '%1'")
                  .arg(value);
    return false;
  }
  slab.on = true;
  // The normal comes from the command line, so the slab is fixed in the scene and does not turn
  // with the camera.
  slab.followsCamera = false;
  slab.centre = {v[0], v[1], v[2]};
  slab.normal = {v[3], v[4], v[5]};
  slab.thickness = v[6];
  return true;
}

using L = const CommandLine&;
using O = SnapshotOptions&;
using M = QString&;

// The rows of the slices' options, parsed as wire-viewer parses them.
template <int I>
OptionRow sliceRow() {
  // The index is a template parameter so that the lambda can use it without a capture: only a
  // lambda that captures nothing converts to the plain function pointer Apply. The name is used a
  // second time as the given entry, so slice options take part in what a view file yields to.
  return {kSliceOptions[I].name, kSliceOptions[I].value, kSliceOptions[I].repeats, kSliceOptions[I].name,
          [](const QString& v, L, O o, M m) { return kSliceOptions[I].apply(v, o.slices, m); }, nullptr,
          kSliceOptions[I].help};
}

// In the order of the usage text, which is also the order in which the values are checked.
const OptionRow kOptions[] = {
    {nullptr, nullptr, false, nullptr, nullptr, "", "Options:"},
    {"size", "WxH", false, "size",
     [](const QString& v, L, O o, M m) {
       if (parseSize(v, o.size)) return true;
       // The limit is filled in before the user's text. In the other order, a "%1" inside that
       // text could be taken for a place marker by the next arg call.
       m = QStringLiteral("--size wants WIDTHxHEIGHT in pixels, each from 1 to %1, not '%2'").arg(kMaxSide).arg(v);
       return false;
     },
     nullptr, "pixels per viewer (default 400x300)"},
    {"wire-color", "COLOR", false, "wire-color",
     [](const QString& v, L, O o, M m) {
       if (parseColour(v, o.wireColor)) return true;
       m = QStringLiteral("--wire-color: '%1' is not a colour name").arg(v);
       return false;
     },
     nullptr, "wire colour: a colour name or #rrggbb (default black)"},
    {"background-color", "COLOR", false, "background-color",
     [](const QString& v, L, O o, M m) {
       if (parseColour(v, o.backColor)) return true;
       m = QStringLiteral("--background-color: '%1' is not a colour name").arg(v);
       return false;
     },
     nullptr, "background colour (default white)"},
    {"fit", nullptr, false, "fit", [](const QString&, L, O o, M) { return o.fit = true; }, nullptr,
     "frame the camera on the wire's bounding box instead of the viewer's default camera; a group is framed on all "
     "its wires"},
    {"o", "PATH", false, "o", [](const QString& v, L l, O o, M m) { return fileName(v, l, "-o", o.output, m); },
     "-o PATH", "image file for a single input (for a group: the grid image)"},
    {"tubes", nullptr, false, "tubes", [](const QString&, L, O o, M) { return o.style.tubes = true; }, nullptr,
     "draw the swept tubes, lit from the camera, instead of the lines"},
    {"control-points", nullptr, false, "control-points",
     [](const QString&, L, O o, M) { return o.style.controlPoints = true; }, nullptr, "draw the input points"},
    {"depth-cue", nullptr, false, "depth-cue", [](const QString&, L, O o, M) { return o.style.depthCue = true; },
     nullptr, "fade far lines towards the background"},
    {"color-by", "MODE", false, "color-by",
     [](const QString& v, L, O o, M m) {
       // The plain modes are tried first; parseValueColoring runs only when none of them matched,
       // and it also stores the value's name in the scale.
       if (parseColoring(v, o.style.coloring) || parseValueColoring(v, o.style)) return true;
       m = QStringLiteral(
               "--color-by wants curve, direction, wire, arc-length, curvature, scalar:NAME or distance:FILE, not '%1'")
               .arg(QString::fromStdString(printableText(v.toStdString())));
       return false;
     },
     nullptr,
     "curve: one palette colour per curve; direction: the tangent's |x|, |y|, |z| as red, green, blue; wire: the "
     "wire colour (default)"},
    {"labels", nullptr, false, "labels", [](const QString&, L, O o, M) { return o.style.labels = true; }, nullptr,
     "write the file name in the top left corner of each viewer"},
    {nullptr, nullptr, false, nullptr, nullptr, "--color-by VALUE",
     "colour by a value along the curves, on one colour scale for all images: arc-length, curvature, scalar:NAME (a "
     ".trk scalar or property, or a .tsf beside a .tck) or distance:FILE (to the nearest sample of the curves in "
     "FILE)"},
    {"colormap", "MAP", false, "colormap",
     [](const QString& v, L, O o, M m) {
       if (colormapFromName(v.toStdString(), o.style.scale.map)) return true;
       m = QStringLiteral("--colormap wants viridis, diverging or grey, not '%1'").arg(v);
       return false;
     },
     nullptr, "viridis (default), diverging, or grey (black at the low end, white at the high end)"},
    {"range", "LOW,HIGH", false, "range",
     [](const QString& v, L, O o, M m) {
       if (parseRange(v, o.style.scale)) return true;
       m = QStringLiteral("--range wants LOW,HIGH, two numbers with LOW below HIGH, not '%1'").arg(v);
       return false;
     },
     nullptr, "the values at the two ends of the map (default: the 2nd and the 98th percentile of the values shown)"},
    {"colorbar", nullptr, false, "colorbar", [](const QString&, L, O o, M) { return o.style.scale.colorBar = true; },
     nullptr, "draw the colour bar: map, range, value name and unit"},
    {"view", "FILE", false, nullptr, [](const QString& v, L l, O o, M m) { return fileName(v, l, "--view", o.view, m); },
     nullptr,
     "draw with a view file saved by the viewer (File > Save View): its camera, choices, colours and viewer size; "
     "options given beside it take precedence"},
    {"scale", "N", false, nullptr,
     [](const QString& v, L, O o, M m) {
       if (wholeNumber(v, 1, 8, o.scale)) return true;
       m = QStringLiteral("--scale wants a whole number from 1 to 8, not '%1'").arg(v);
       return false;
     },
     nullptr,
     "draw N times the size (1 to 8), lines and labels N times as wide; beyond the OpenGL maximum size, in tiles "
     "that meet exactly"},
    {"tile-size", "PIXELS", false, nullptr,
     [](const QString& v, L, O o, M m) {
       if (wholeNumber(v, 16, kMaxSide, o.tileSize)) return true;
       m = QStringLiteral("--tile-size wants a whole number of pixels from 16 to %1, not '%2'").arg(kMaxSide).arg(v);
       return false;
     },
     nullptr, "the largest tile drawn at once (default: the OpenGL maximum)"},
    {"volume", "FILE", true, nullptr,
     [](const QString& v, L l, O o, M m) {
       std::string bytes;
       if (!fileName(v, l, "--volume", bytes, m)) return false;
       // Appended in command-line order, which is what pairs the volumes with the inputs;
       // checkTogether compares the two counts afterwards.
       o.volumes.push_back(bytes);
       return true;
     },
     nullptr,
     "a NIfTI volume (.nii, .nii.gz) drawn as slices under the curves, in scanner space; given once it goes under "
     "every input, given once per input it pairs with them in order"},
    {"volume-index", "N", false, "volume-index",
     [](const QString& v, L, O o, M m) {
       // Parsed into a local so that a refused value leaves the index in the options as it was.
       std::int64_t index = 0;
       if (!parseVolumeIndex(v, index, m)) return false;
       o.volumeIndex = index;
       return true;
     },
     nullptr, kVolumeIndexHelp},
    sliceRow<0>(),
    sliceRow<1>(),
    sliceRow<2>(),
    sliceRow<3>(),
    {"orientation", "NAME", false, nullptr,
     [](const QString& v, L, O o, M m) {
       // Set before the name is checked; with a wrong name the function returns false and the
       // parse ends as an error, so the flag does not stand for a valid orientation on its own.
       o.oriented = true;
       if (standardViewNamed(v.toStdString(), o.orientation)) return true;
       m = QStringLiteral("--orientation wants superior, inferior, anterior, posterior, left or right, not '%1'").arg(v);
       return false;
     },
     nullptr,
     "look from the subject's superior, inferior, anterior, posterior, left or right side (scanner space, RAS+), "
     "framed as --fit frames; superior has anterior at the top and the subject's right on the right"},
    {nullptr, nullptr, false, nullptr, nullptr, "",
     "\nFigures (each draws with the program's own rasteriser, as View > Smooth Lines, Halos,\n"
     "Transparency and Ambient Occlusion do in the viewer at rest):"},
    {"antialias", "N", false, "antialias",
     [](const QString& v, L, O o, M m) {
       if (wholeNumber(v, 1, 8, o.style.antialias)) return true;
       m = QStringLiteral("--antialias wants a whole number of samples across a pixel from 1 to 8, not '%1'").arg(v);
       return false;
     },
     nullptr, "N x N samples per pixel (1 to 8), lines as wide as without"},
    {"halos", nullptr, false, "halos",
     [](const QString&, L, O o, M) {
       // The bare switch. A width typed after --halos arrives at the halos-width row instead, so
       // this default applies only when no number followed.
       o.style.halos = kDefaultHaloPixels;
       return true;
     },
     "--halos [PIXELS]",
     "a curve in front cuts a gap of the background into the curves behind it, PIXELS wide (default 2, at most "
     "32); the gap grows with the depth between them, so strands of a bundle keep whole"},
    // --halos with its width, as the arguments are read (withHaloWidths).
    {"halos-width", "PIXELS", false, "halos",
     [](const QString& v, L, O o, M m) {
       bool ok = false;
       o.style.halos = v.toDouble(&ok);
       if (ok && o.style.halos > 0.0 && o.style.halos <= 32.0) return true;
       m = QStringLiteral("--halos wants a width in pixels above 0 and up to 32, not '%1'").arg(v);
       return false;
     },
     "", nullptr},
    {"opacity", "A", false, "opacity",
     [](const QString& v, L, O o, M m) {
       bool ok = false;
       o.style.opacity = v.toDouble(&ok);
       // Both ends are allowed here: 0 and 1 are valid opacities. "nan" fails the comparisons.
       if (ok && o.style.opacity >= 0.0 && o.style.opacity <= 1.0) return true;
       m = QStringLiteral("--opacity wants a number from 0 to 1, not '%1'").arg(v);
       return false;
     },
     nullptr, "each curve covers the share A (0 to 1) of what lies behind it, front over back, whatever the order of "
              "the curves"},
    {"ambient-occlusion", nullptr, false, "ambient-occlusion",
     [](const QString&, L, O o, M) { return o.style.ambientOcclusion = true; }, nullptr,
     "strands with others near them and in front darken"},
    {"shiny-tubes", nullptr, false, "shiny-tubes", [](const QString&, L, O o, M) { return o.style.shinyTubes = true; },
     nullptr, "with --tubes: round caps, a bright highlight and direction colours at full strength"},
    {nullptr, nullptr, false, nullptr, nullptr, "", "\nDissection (sizes in scene units; every input is drawn with it):"},
    {"dissection", "FILE", false, nullptr,
     [](const QString& v, L l, O o, M m) { return fileName(v, l, "--dissection", o.dissectionFile, m); }, nullptr,
     "a dissection saved by the viewer (File > Save Dissection)"},
    {"include-sphere", "X,Y,Z,R", true, nullptr,
     [](const QString& v, L, O o, M m) { return region(v, Region::Kind::include, true, "--include-sphere", o.regions, m); },
     nullptr, "show only curves that pass through this sphere (may repeat)"},
    {"exclude-sphere", "X,Y,Z,R", true, nullptr,
     [](const QString& v, L, O o, M m) { return region(v, Region::Kind::exclude, true, "--exclude-sphere", o.regions, m); },
     nullptr, "hide curves that touch this sphere (may repeat)"},
    {"include-box", "X0,Y0,Z0,X1,Y1,Z1", true, nullptr,
     [](const QString& v, L, O o, M m) { return region(v, Region::Kind::include, false, "--include-box", o.regions, m); },
     nullptr, "show only curves that pass through this box (may repeat)"},
    {"exclude-box", "X0,Y0,Z0,X1,Y1,Z1", true, nullptr,
     [](const QString& v, L, O o, M m) { return region(v, Region::Kind::exclude, false, "--exclude-box", o.regions, m); },
     nullptr, "hide curves that touch this box (may repeat)"},
    {"length-min", "L", false, nullptr,
     [](const QString& v, L, O o, M m) { return length(v, "--length-min", o.lengthMinGiven, o.length.min, m); },
     "--length-min L, --length-max L", "show only curves of this length or more, or less"},
    {"length-max", "L", false, nullptr,
     [](const QString& v, L, O o, M m) { return length(v, "--length-max", o.lengthMaxGiven, o.length.max, m); }, "",
     nullptr},
    {"length-measure", "MEASURE", false, nullptr,
     [](const QString& v, L, O o, M m) {
       o.lengthMeasureGiven = true;
       if (v == QLatin1String("smooth")) o.length.measure = LengthMeasure::smoothCurve;
       if (v == QLatin1String("polyline")) o.length.measure = LengthMeasure::polyline;
       // The names are compared again because the two lines above only assign; a new measure has
       // to be added in both places.
       if (v == QLatin1String("smooth") || v == QLatin1String("polyline")) return true;
       m = QStringLiteral("--length-measure wants smooth or polyline, not '%1'").arg(v);
       return false;
     },
     nullptr,
     "smooth: the drawn curve's length (default); polyline: the input points' polyline, as MRtrix3's tckedit "
     "measures"},
    {"slab", "X,Y,Z,NX,NY,NZ,THICKNESS", false, nullptr,
     [](const QString& v, L, O o, M m) { return o.slabGiven = slab(v, o.slab, m); }, nullptr,
     "draw only what lies within THICKNESS / 2 of the plane through X,Y,Z with normal NX,NY,NZ"},
    {"export", "PATH", false, nullptr,
     [](const QString& v, L l, O o, M m) {
       if (!fileName(v, l, "--export", o.exportPath, m)) return false;
       // Only the copy used for the test is lower-cased, so OUT.TCK is accepted and the stored
       // path keeps the case and bytes that were typed.
       const QString lower = v.toLower();
       if (lower.endsWith(QStringLiteral(".tck")) || lower.endsWith(QStringLiteral(".cve")) ||
           lower.endsWith(QStringLiteral(".trx")))
         return true;
       m = QStringLiteral("--export names a .tck or .cve file (or .trx), not '%1'").arg(v);
       return false;
     },
     nullptr,
     "write the shown curves of the single input to PATH (.tck, .cve or .trx by its extension) with their input "
     "points unchanged (a .trx input's values and groups go to a .trx) and print \"exported N of M curves to "
     "PATH\""},
    {"group", "NAME", true, nullptr,
     [](const QString& v, L, O o, M m) {
       if (v.isEmpty()) {
         m = QStringLiteral("--group wants a group name");
         return false;
       }
       // A group name is text, not a path, so it is stored as UTF-8 and not looked up among the
       // raw bytes.
       o.groups.push_back(v.toStdString());
       return true;
     },
     nullptr, "show only the curves of the named groups of a TRX file (may repeat: their union)"},
    {nullptr, nullptr, false, nullptr, nullptr, "",
     "  Regions and lengths given here add to the file's (a length bound or a slab replaces\n"
     "  the file's). The slab clips the picture and selects no curve."},
    {"h help", nullptr, false, nullptr, nullptr, "-h, --help", "show this text"},
    {"version", nullptr, false, nullptr, nullptr, nullptr, "show the version"},
};

constexpr int kHelpColumn = 28;

// "h help" gives the list h, help: callers take constFirst for the short name, where there is one,
// and constLast for the long one. Rows without names must be skipped before the call.
QStringList namesOf(const OptionRow& row) { return QString::fromLatin1(row.names).split(QLatin1Char(' ')); }

// "--name" or "-n", as a message names the option.
QString shownName(const QString& name) { return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name; }

// Naming a value is what makes the parser demand one. The description stays empty because the help
// text is printed from the table by snapshotUsage and not by the parser.
QCommandLineOption optionOf(const OptionRow& row) {
  return row.value != nullptr ? QCommandLineOption(namesOf(row), QString(), QString::fromLatin1(row.value))
                              : QCommandLineOption(namesOf(row));
}

// --halos takes its width when a number follows it (or after "="), and is a switch otherwise:
// the width becomes --halos-width's value. Nothing changes after "--".
QStringList withHaloWidths(const QStringList& arguments) {
  QStringList parsed;
  for (int i = 0; i < arguments.size(); ++i) {
    const QString& argument = arguments[i];
    bool number = false;
    // QCommandLineParser has no options with an optional value, so the choice is made here:
    // "--halos 3 a.tck" becomes "--halos-width 3 a.tck", while "--halos a.tck" stays a switch with
    // an input after it. An input whose whole name is a number is therefore taken as the width,
    // unless it is written like ./3.
    if (argument == QLatin1String("--halos") && i + 1 < arguments.size()) arguments[i + 1].toDouble(&number);
    if (number) {
      // Advancing the index consumes the number, which would otherwise be copied again as an
      // input.
      parsed << QStringLiteral("--halos-width") << arguments[++i];
    } else if (argument.startsWith(QLatin1String("--halos="))) {
      // 8 is the length of "--halos=". The rest is not tested here: "--halos=wide" passes on
      // "wide", and the halos-width row refuses it with its own message.
      parsed << QStringLiteral("--halos-width") << argument.mid(8);
    } else {
      parsed << argument;
    }
    if (argument == QLatin1String("--")) {
      // The "--" itself was copied just above; what follows goes over unchanged, so a file named
      // --halos can still be an input.
      parsed << arguments.mid(i + 1);
      break;
    }
  }
  return parsed;
}

// Every row's values applied in the table's order; false with `message` at the first fault.
bool applyRows(const QCommandLineParser& parser, const CommandLine& line, SnapshotOptions& options, QString& message) {
  // Going by the table and not by the command line makes the first message independent of the
  // order typed: "--opacity 2 --size 0x0" reports --size, whose row comes first.
  for (const OptionRow& row : kOptions) {
    if (row.names == nullptr || row.apply == nullptr) continue;
    const QString name = namesOf(row).constLast();
    if (!parser.isSet(name)) continue;
    // A switch has no values to list, so it gets one empty string and is applied once. For the
    // same reason "--fit --fit" is not reported as given more than once.
    const QStringList values = row.value != nullptr ? parser.values(name) : QStringList{QString()};
    if (!row.repeats && values.size() > 1) {
      message = shownName(namesOf(row).constFirst()) + QStringLiteral(" given more than once");
      return false;
    }
    for (const QString& value : values)
      if (!row.apply(value, line, options, message)) return false;
  }
  return true;
}

// What holds between the options and the inputs.
bool checkTogether(const QCommandLineParser& parser, const SnapshotOptions& options, const QStringList& inputs,
                   QString& message) {
  // The parser sees two different options here, so the repeat check in applyRows does not notice
  // "--halos --halos 3".
  if (parser.isSet(QStringLiteral("halos")) && parser.isSet(QStringLiteral("halos-width"))) {
    message = QStringLiteral("--halos given more than once");
    return false;
  }
  // Compared only when both bounds were typed, since otherwise one side is not the user's. Equal
  // bounds pass.
  if (options.lengthMinGiven && options.lengthMaxGiven && options.length.max < options.length.min) {
    message = QStringLiteral("--length-max is below --length-min");
    return false;
  }
  if (inputs.isEmpty()) {
    message = QStringLiteral("no curve file or group file given");
    return false;
  }
  // A group file counts as one input, so -o is accepted with it and names the grid image.
  if (parser.isSet(QStringLiteral("o")) && inputs.size() != 1) {
    message = QStringLiteral("-o names the image of a single input, but %1 inputs were given").arg(inputs.size());
    return false;
  }
  // A group is recognised by its extension alone, in upper or lower case; the file is not opened
  // here.
  if (parser.isSet(QStringLiteral("export")) &&
      (inputs.size() != 1 || inputs.front().endsWith(QStringLiteral(".grp"), Qt::CaseInsensitive))) {
    message = QStringLiteral("--export writes the shown curves of a single curve file, not of %1")
                  .arg(inputs.size() == 1 ? QStringLiteral("a group") : QStringLiteral("%1 inputs").arg(inputs.size()));
    return false;
  }
  for (const QString& input : inputs) {
    if (input.isEmpty()) {
      message = QStringLiteral("an empty file name");
      return false;
    }
  }
  // No volume or one volume fits any number of inputs; from two on, the counts must be equal. Two
  // volumes for three inputs are refused because the pairing by order would leave one input
  // without.
  if (options.volumes.size() > 1 && options.volumes.size() != std::size_t(inputs.size())) {
    message = QStringLiteral("--volume is given %1 times for %2 inputs: give it once, or once per input")
                  .arg(options.volumes.size())
                  .arg(inputs.size());
    return false;
  }
  return true;
}

}  // namespace

// Lays the command line over a dissection, which is taken by value, changed and returned, so the
// options stay as they are. Regions are added behind the saved ones, while the other settings
// replace theirs one by one: a saved minimum of 20 with --length-max 50 gives 20 to 50.
Dissection SnapshotOptions::dissectionOver(Dissection fromFile) const {
  fromFile.regions.insert(fromFile.regions.end(), regions.begin(), regions.end());
  if (lengthMinGiven) fromFile.length.min = length.min;
  if (lengthMaxGiven) fromFile.length.max = length.max;
  if (lengthMeasureGiven) fromFile.length.measure = length.measure;
  if (slabGiven) fromFile.slab = slab;
  // Named groups replace the saved choice as a whole; they are not joined to it as regions are.
  if (!groups.empty()) fromFile.groups = GroupChoice{true, groups, false};
  return fromFile;
}

// Expects the arguments without the program name, and raw holding the same arguments in the same
// order. The options should come in fresh, because regions, volumes, groups, inputs and the given
// list are appended to. After an error they may be partly filled, and the message says what was
// wrong.
ParseOutcome parseSnapshotArguments(const QStringList& arguments, const std::vector<std::string>& raw,
                                    SnapshotOptions& options, QString& message) {
  QCommandLineParser parser;
  // A single dash introduces one-letter options, so "-oout.png" is read as -o with the value
  // out.png and not as a long option named oout.png.
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
  for (const OptionRow& row : kOptions)
    if (row.names != nullptr) parser.addOption(optionOf(row));
  // The parser expects the program name first.
  if (!parser.parse(QStringList{QStringLiteral("wire-snapshot")} + withHaloWidths(arguments))) {
    message = parser.errorText();
    return ParseOutcome::error;
  }
  // Asked before the rows are applied, so --help works without inputs and beside a bad value such
  // as --size 0x0. An unknown option or a missing value has already failed in the parse above.
  if (parser.isSet(QStringLiteral("help"))) return ParseOutcome::help;
  if (parser.isSet(QStringLiteral("version"))) return ParseOutcome::version;
  const CommandLine line{arguments, raw};
  const QStringList inputs = parser.positionalArguments();
  // The rows have to run first: checkTogether reads the length flags and the volumes they store.
  if (!applyRows(parser, line, options, message) || !checkTogether(parser, options, inputs, message)) return ParseOutcome::error;
  // The settings a view file yields to, once for each time they were given.
  for (const QString& name : parser.optionNames()) {
    // The parser reports the name that was used for each occurrence, so it is looked up among all
    // names of a row. "--size 100x100 --halos 3" adds size and then halos, the second through the
    // halos-width row.
    for (const OptionRow& row : kOptions)
      if (row.names != nullptr && row.given != nullptr && namesOf(row).contains(name))
        options.given << QString::fromLatin1(row.given);
  }
  // The inputs in their order: an input equal to -o's value as text is the same bytes too,
  // unless neither is UTF-8.
  int from = 0;
  // One position is carried through all inputs, so each search begins behind the argument matched
  // last.
  for (const QString& input : inputs) options.inputs.push_back(bytesOf(input, arguments, raw, from));
  return ParseOutcome::run;
}

QString snapshotUsage() {
  QString text = QStringLiteral(
      "Usage: wire-snapshot [OPTION]... FILE...\n"
      "Draws curve files and curve groups as the wire viewer shows them and writes PNG images.\n"
      "\n"
      "  A curve file gives one image, named like the file with the extension .png.\n"
      "  A group file (.grp) gives one image per curve file it names, at that file's snapshot\n"
      "  name in the group's directory (in -o's folder with -o), and the grid, two viewers per\n"
      "  row, at the group's snapshot name (or -o): ten rows an image, NAME-2.png and on after.\n"
      "  No image replaces one the same run wrote: a name taken already gets a number.\n"
      "\n");
  for (const OptionRow& row : kOptions) {
    // The null test has to come first: nullptr means a left column built from the names, while an
    // empty string means no entry. Such a row prints its help with its own line breaks, or nothing
    // when it has none.
    if (row.left != nullptr && row.left[0] == '\0') {
      if (row.help != nullptr) text += QString::fromLatin1(row.help) + QLatin1Char('\n');
      continue;
    }
    // From here on the left column is either written out in the row or missing. A missing one is
    // built from the long name and the value, so size with WxH gives "--size WxH"; this needs the
    // row to have names.
    QString left = QString::fromLatin1(row.left != nullptr ? row.left : "");
    if (row.left == nullptr) {
      left = shownName(namesOf(row).constLast());
      if (row.value != nullptr) left += QLatin1Char(' ') + QString::fromLatin1(row.value);
    }
    text += usageEntry(left, QString::fromLatin1(row.help), kHelpColumn, 94);
  }
  // The exit statuses are plain text here and set by nothing in this code, so a change to the
  // program's return values has to be repeated in these lines.
  return text + QStringLiteral(
                    "\n"
                    "Standard output gets one line \"wrote PATH\" per image. It needs an X display with\n"
                    "OpenGL; on a machine without one run it under a virtual X server, for instance from the\n"
                    "source folder after a build:\n"
                    "  xvfb-run -a -s \"-screen 0 1600x1200x24\" build/snapshot/wire-snapshot FILE...\n"
                    "\n"
                    "Exit status: 0 when every image was written; 1 when an input could not be read or an\n"
                    "image not written; 2 for a usage error or when there is no display or OpenGL; 3 when\n"
                    "every image was written but something asked for is not available on the path a large\n"
                    "set takes (the compact store: swept tubes, values computed on the curves when even\n"
                    "their values at the points would not fit in memory), one line on standard error per\n"
                    "image saying what is missing.\n");
}

// The pieces are joined by the compiler as adjacent literals, so WIREVIEWER_VERSION must be
// defined as a quoted string.
QString snapshotVersion() { return QStringLiteral("wire-snapshot " WIREVIEWER_VERSION "\n"); }

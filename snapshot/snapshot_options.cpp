#include "snapshot_options.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QRegularExpression>

namespace {

// Larger than any framebuffer llvmpipe or a desktop driver will give a viewer.
constexpr int kMaxSide = 16384;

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

bool parseColour(const QString& name, QColor& colour) {
  if (!QColor::isValidColor(name)) return false;
  colour = QColor(name);
  return true;
}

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
  for (int i = from; i < arguments.size() && i < static_cast<int>(raw.size()); ++i) {
    if (arguments[i] == text) {
      from = i + 1;
      return raw[static_cast<std::size_t>(i)];
    }
  }
  return text.toStdString();
}

}  // namespace

ParseOutcome parseSnapshotArguments(const QStringList& arguments, const std::vector<std::string>& raw,
                                    SnapshotOptions& options, QString& message) {
  QCommandLineParser parser;
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
  const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
  const QCommandLineOption version(QStringLiteral("version"));
  const QCommandLineOption size(QStringLiteral("size"), QString(), QStringLiteral("WxH"));
  const QCommandLineOption wire(QStringLiteral("wire-color"), QString(), QStringLiteral("COLOR"));
  const QCommandLineOption back(QStringLiteral("background-color"), QString(), QStringLiteral("COLOR"));
  const QCommandLineOption fit(QStringLiteral("fit"));
  const QCommandLineOption output(QStringLiteral("o"), QString(), QStringLiteral("PATH"));
  const QCommandLineOption tubes(QStringLiteral("tubes"));
  const QCommandLineOption controlPoints(QStringLiteral("control-points"));
  const QCommandLineOption depthCue(QStringLiteral("depth-cue"));
  const QCommandLineOption colorBy(QStringLiteral("color-by"), QString(), QStringLiteral("MODE"));
  const QCommandLineOption labels(QStringLiteral("labels"));
  parser.addOptions({help, version, size, wire, back, fit, output, tubes, controlPoints, depthCue, colorBy, labels});

  // The parser expects the program name first.
  if (!parser.parse(QStringList{QStringLiteral("wire-snapshot")} + arguments)) {
    message = parser.errorText();
    return ParseOutcome::error;
  }
  if (parser.isSet(help)) return ParseOutcome::help;
  if (parser.isSet(version)) return ParseOutcome::version;

  for (const QCommandLineOption* once : {&size, &wire, &back, &output, &colorBy}) {
    if (parser.values(*once).size() > 1) {
      const QString name = once->names().constFirst();
      message = (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name + QStringLiteral(" given more than once");
      return ParseOutcome::error;
    }
  }
  if (parser.isSet(size) && !parseSize(parser.value(size), options.size)) {
    message = QStringLiteral("--size wants WIDTHxHEIGHT in pixels, each from 1 to %1, not '%2'")
                  .arg(kMaxSide)
                  .arg(parser.value(size));
    return ParseOutcome::error;
  }
  if (parser.isSet(wire) && !parseColour(parser.value(wire), options.wireColor)) {
    message = QStringLiteral("--wire-color: '%1' is not a colour name").arg(parser.value(wire));
    return ParseOutcome::error;
  }
  if (parser.isSet(back) && !parseColour(parser.value(back), options.backColor)) {
    message = QStringLiteral("--background-color: '%1' is not a colour name").arg(parser.value(back));
    return ParseOutcome::error;
  }
  if (parser.isSet(colorBy) && !parseColoring(parser.value(colorBy), options.style.coloring)) {
    message = QStringLiteral("--color-by wants curve, direction or wire, not '%1'").arg(parser.value(colorBy));
    return ParseOutcome::error;
  }
  options.fit = parser.isSet(fit);
  options.style.tubes = parser.isSet(tubes);
  options.style.controlPoints = parser.isSet(controlPoints);
  options.style.depthCue = parser.isSet(depthCue);
  options.style.labels = parser.isSet(labels);
  if (parser.isSet(output) && parser.value(output).isEmpty()) {
    message = QStringLiteral("-o wants a file name");
    return ParseOutcome::error;
  }
  const QStringList inputs = parser.positionalArguments();
  if (inputs.isEmpty()) {
    message = QStringLiteral("no curve file or group file given");
    return ParseOutcome::error;
  }
  if (parser.isSet(output) && inputs.size() != 1) {
    message = QStringLiteral("-o names the image of a single input, but %1 inputs were given").arg(inputs.size());
    return ParseOutcome::error;
  }
  for (const QString& input : inputs) {
    if (input.isEmpty()) {
      message = QStringLiteral("an empty file name");
      return ParseOutcome::error;
    }
  }
  // -o's value, then the inputs: the order in which they stand on the command line is not
  // known here, so each is looked up from the start.
  int from = 0;
  if (parser.isSet(output)) options.output = bytesOf(parser.value(output), arguments, raw, from);
  from = 0;
  for (const QString& input : inputs) {
    // An input equal to -o's value as text is the same bytes too, unless neither is UTF-8.
    options.inputs.push_back(bytesOf(input, arguments, raw, from));
  }
  return ParseOutcome::run;
}

QString snapshotUsage() {
  return QStringLiteral(
      "Usage: wire-snapshot [OPTION]... FILE...\n"
      "Draws curve files and curve groups as the wire viewer shows them and writes PNG images.\n"
      "\n"
      "  A curve file gives one image, named like the file with the extension .png.\n"
      "  A group file (.grp) gives one image per curve file it names, at that file's snapshot\n"
      "  name in the group's directory (in -o's folder with -o), and the grid, two viewers per\n"
      "  row, at the group's snapshot name (or -o): ten rows an image, NAME-2.png and on after.\n"
      "  No image replaces one the same run wrote: a name taken already gets a number.\n"
      "\n"
      "Options:\n"
      "  --size WxH                pixels per viewer (default 400x300)\n"
      "  --wire-color COLOR        wire colour: a colour name or #rrggbb (default black)\n"
      "  --background-color COLOR  background colour (default white)\n"
      "  --fit                     frame the camera on the wire's bounding box instead of the\n"
      "                            viewer's default camera; a group is framed on all its wires\n"
      "  -o PATH                   image file for a single input (for a group: the grid image)\n"
      "  --tubes                   draw the swept tubes, lit from the camera, instead of the lines\n"
      "  --control-points          draw the input points\n"
      "  --depth-cue               fade far lines towards the background\n"
      "  --color-by MODE           curve: one palette colour per curve; direction: the tangent's\n"
      "                            |x|, |y|, |z| as red, green, blue; wire: the wire colour (default)\n"
      "  --labels                  write the file name in the top left corner of each viewer\n"
      "  -h, --help                show this text\n"
      "  --version                 show the version\n"
      "\n"
      "Standard output gets one line \"wrote PATH\" per image. It needs an X display with\n"
      "OpenGL; on a machine without one run it under a virtual X server, for instance from the\n"
      "source folder after a build:\n"
      "  xvfb-run -a -s \"-screen 0 1600x1200x24\" build/snapshot/wire-snapshot FILE...\n"
      "\n"
      "Exit status: 0 when every image was written; 1 when an input could not be read or an\n"
      "image not written; 2 for a usage error or when there is no display or OpenGL.\n");
}

QString snapshotVersion() { return QStringLiteral("wire-snapshot " WIREVIEWER_VERSION "\n"); }

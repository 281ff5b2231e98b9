#include "snapshot_options.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QRegularExpression>

#include <cmath>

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

// The values modes: arc-length, curvature, scalar:NAME, distance:FILE.
bool parseValueColoring(const QString& name, ViewStyle& style) {
  const bool measure = name == QLatin1String("arc-length") || name == QLatin1String("curvature");
  const bool named = (name.startsWith(QLatin1String("scalar:")) && name.size() > 7) ||
                     (name.startsWith(QLatin1String("distance:")) && name.size() > 9);
  if (!measure && !named) return false;
  style.coloring = CurveColoring::value;
  style.scale.value = name.toStdString();
  return true;
}

bool parseRange(const QString& text, ColorScale& scale) {
  const QStringList parts = text.split(QLatin1Char(','));
  if (parts.size() != 2) return false;
  bool lowOk = false;
  bool highOk = false;
  const double low = parts[0].trimmed().toDouble(&lowOk);
  const double high = parts[1].trimmed().toDouble(&highOk);
  if (!lowOk || !highOk || !std::isfinite(low) || !std::isfinite(high) || !(low < high)) return false;
  scale.automatic = false;
  scale.low = low;
  scale.high = high;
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

// Comma-separated numbers, exactly `count` of them, each finite.
bool parseNumbers(const QString& text, int count, std::vector<double>& out) {
  const QStringList parts = text.split(QLatin1Char(','));
  if (parts.size() != count) return false;
  out.clear();
  for (const QString& part : parts) {
    bool ok = false;
    const double v = part.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v)) return false;
    out.push_back(v);
  }
  return true;
}

bool parseRegions(const QCommandLineParser& parser, const QCommandLineOption& option, Region::Kind kind, bool sphere,
                  std::vector<Region>& regions, QString& message) {
  for (const QString& value : parser.values(option)) {
    std::vector<double> v;
    const QString name = QStringLiteral("--") + option.names().constFirst();
    if (sphere) {
      if (!parseNumbers(value, 4, v) || !(v[3] > 0.0)) {
        message = name + QStringLiteral(" wants X,Y,Z,R with a positive radius R, not '%1'").arg(value);
        return false;
      }
      regions.push_back(Region::sphere(kind, {v[0], v[1], v[2]}, v[3]));
    } else {
      if (!parseNumbers(value, 6, v)) {
        message = name + QStringLiteral(" wants the corners X0,Y0,Z0,X1,Y1,Z1, not '%1'").arg(value);
        return false;
      }
      regions.push_back(Region::box(kind, {v[0], v[1], v[2]}, {v[3], v[4], v[5]}));
    }
  }
  return true;
}

}  // namespace

Dissection SnapshotOptions::dissectionOver(Dissection fromFile) const {
  fromFile.regions.insert(fromFile.regions.end(), regions.begin(), regions.end());
  if (lengthMinGiven) fromFile.length.min = length.min;
  if (lengthMaxGiven) fromFile.length.max = length.max;
  if (lengthMeasureGiven) fromFile.length.measure = length.measure;
  if (slabGiven) fromFile.slab = slab;
  if (!groups.empty()) fromFile.groups = GroupChoice{true, groups, false};
  return fromFile;
}

namespace {

// --volume-index, --slice, --volume-range and --volume-opacity into `options`; false with
// `message` for a value that is not one.
bool parseVolumeOptions(const QStringList& index, const QStringList& slices, const QStringList& range,
                        const QStringList& opacity, SnapshotOptions& options, QString& message) {
  bool ok = true;
  if (!index.isEmpty()) {
    options.volumeIndex = index.front().toLongLong(&ok);
    if (!ok || options.volumeIndex < 0) {
      message = QStringLiteral("--volume-index wants a whole number from 0, not '%1'").arg(index.front());
      return false;
    }
  }
  for (const QString& text : slices) {
    const int colon = text.indexOf(QLatin1Char(':'));
    SliceSettings::Plane plane;
    plane.position = colon > 0 ? text.mid(colon + 1).toDouble(&ok) : 0.0;
    if (colon <= 0 || !ok || !std::isfinite(plane.position) ||
        !slicePlaneNamed(text.left(colon).toStdString(), plane.plane)) {
      message = QStringLiteral("--slice wants PLANE:MM, PLANE axial, coronal or sagittal and MM a number, not '%1'").arg(text);
      return false;
    }
    options.slices.planes.push_back(plane);
  }
  if (!range.isEmpty()) {
    ColorScale scale;
    if (!parseRange(range.front(), scale)) {
      message = QStringLiteral("--volume-range wants LOW,HIGH, two numbers with LOW below HIGH, not '%1'").arg(range.front());
      return false;
    }
    options.slices.windowGiven = true;
    options.slices.low = scale.low;
    options.slices.high = scale.high;
  }
  if (!opacity.isEmpty()) {
    options.slices.opacity = opacity.front().toDouble(&ok);
    if (!ok || !(options.slices.opacity >= 0.0 && options.slices.opacity <= 1.0)) {
      message = QStringLiteral("--volume-opacity wants a number from 0 to 1, not '%1'").arg(opacity.front());
      return false;
    }
  }
  return true;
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
  const QCommandLineOption dissection(QStringLiteral("dissection"), QString(), QStringLiteral("FILE"));
  const QCommandLineOption includeSphere(QStringLiteral("include-sphere"), QString(), QStringLiteral("X,Y,Z,R"));
  const QCommandLineOption excludeSphere(QStringLiteral("exclude-sphere"), QString(), QStringLiteral("X,Y,Z,R"));
  const QCommandLineOption includeBox(QStringLiteral("include-box"), QString(), QStringLiteral("X0,Y0,Z0,X1,Y1,Z1"));
  const QCommandLineOption excludeBox(QStringLiteral("exclude-box"), QString(), QStringLiteral("X0,Y0,Z0,X1,Y1,Z1"));
  const QCommandLineOption lengthMin(QStringLiteral("length-min"), QString(), QStringLiteral("L"));
  const QCommandLineOption lengthMax(QStringLiteral("length-max"), QString(), QStringLiteral("L"));
  const QCommandLineOption lengthMeasure(QStringLiteral("length-measure"), QString(), QStringLiteral("MEASURE"));
  const QCommandLineOption slab(QStringLiteral("slab"), QString(), QStringLiteral("X,Y,Z,NX,NY,NZ,THICKNESS"));
  const QCommandLineOption exportTo(QStringLiteral("export"), QString(), QStringLiteral("PATH"));
  const QCommandLineOption colormap(QStringLiteral("colormap"), QString(), QStringLiteral("MAP"));
  const QCommandLineOption range(QStringLiteral("range"), QString(), QStringLiteral("LOW,HIGH"));
  const QCommandLineOption colorbar(QStringLiteral("colorbar"));
  const QCommandLineOption view(QStringLiteral("view"), QString(), QStringLiteral("FILE"));
  const QCommandLineOption scale(QStringLiteral("scale"), QString(), QStringLiteral("N"));
  const QCommandLineOption tileSize(QStringLiteral("tile-size"), QString(), QStringLiteral("PIXELS"));
  const QCommandLineOption orientation(QStringLiteral("orientation"), QString(), QStringLiteral("NAME"));
  const QCommandLineOption volume(QStringLiteral("volume"), QString(), QStringLiteral("FILE"));
  const QCommandLineOption volumeIndex(QStringLiteral("volume-index"), QString(), QStringLiteral("N"));
  const QCommandLineOption slice(QStringLiteral("slice"), QString(), QStringLiteral("PLANE:MM"));
  const QCommandLineOption volumeRange(QStringLiteral("volume-range"), QString(), QStringLiteral("LOW,HIGH"));
  const QCommandLineOption volumeOpacity(QStringLiteral("volume-opacity"), QString(), QStringLiteral("A"));
  parser.addOptions({help, version, size, wire, back, fit, output, tubes, controlPoints, depthCue, colorBy, labels,
                     colormap, range, colorbar, view, scale, tileSize, dissection, includeSphere, excludeSphere,
                     includeBox, excludeBox, lengthMin, lengthMax, lengthMeasure, slab, exportTo});
  parser.addOptions({orientation, volume, volumeIndex, slice, volumeRange, volumeOpacity});
  const QCommandLineOption antialias(QStringLiteral("antialias"), QString(), QStringLiteral("N"));
  const QCommandLineOption halos(QStringLiteral("halos"));
  const QCommandLineOption haloWidth(QStringLiteral("halos-width"), QString(), QStringLiteral("PIXELS"));
  const QCommandLineOption opacity(QStringLiteral("opacity"), QString(), QStringLiteral("A"));
  const QCommandLineOption occlusion(QStringLiteral("ambient-occlusion"));
  const QCommandLineOption shiny(QStringLiteral("shiny-tubes"));
  parser.addOptions({antialias, halos, haloWidth, opacity, occlusion, shiny});
  const QCommandLineOption group(QStringLiteral("group"), QString(), QStringLiteral("NAME"));
  parser.addOption(group);

  // The parser expects the program name first. --halos takes its width when a number follows
  // it (or after "="), and is a switch otherwise.
  QStringList parsed{QStringLiteral("wire-snapshot")};
  for (int i = 0; i < arguments.size(); ++i) {
    const QString& argument = arguments[i];
    bool number = false;
    if (argument == QLatin1String("--halos") && i + 1 < arguments.size()) arguments[i + 1].toDouble(&number);
    if (number) {
      parsed << QStringLiteral("--halos-width") << arguments[++i];
    } else if (argument.startsWith(QLatin1String("--halos="))) {
      parsed << QStringLiteral("--halos-width") << argument.mid(8);
    } else {
      parsed << argument;
    }
    if (argument == QLatin1String("--")) {
      parsed << arguments.mid(i + 1);
      break;
    }
  }
  if (!parser.parse(parsed)) {
    message = parser.errorText();
    return ParseOutcome::error;
  }
  if (parser.isSet(help)) return ParseOutcome::help;
  if (parser.isSet(version)) return ParseOutcome::version;

  for (const QCommandLineOption* once : {&size, &wire, &back, &output, &colorBy, &colormap, &range, &view, &scale,
                                         &tileSize, &dissection, &lengthMin, &lengthMax, &lengthMeasure, &slab,
                                         &exportTo, &orientation, &antialias, &haloWidth, &opacity, &volumeIndex,
                                         &volumeRange, &volumeOpacity}) {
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
  if (parser.isSet(colorBy) && !parseColoring(parser.value(colorBy), options.style.coloring) &&
      !parseValueColoring(parser.value(colorBy), options.style)) {
    message = QStringLiteral(
                  "--color-by wants curve, direction, wire, arc-length, curvature, scalar:NAME or distance:FILE, not '%1'")
                  .arg(parser.value(colorBy));
    return ParseOutcome::error;
  }
  if (parser.isSet(colormap) && !colormapFromName(parser.value(colormap).toStdString(), options.style.scale.map)) {
    message = QStringLiteral("--colormap wants viridis, diverging or grey, not '%1'").arg(parser.value(colormap));
    return ParseOutcome::error;
  }
  if (parser.isSet(range) && !parseRange(parser.value(range), options.style.scale)) {
    message = QStringLiteral("--range wants LOW,HIGH, two numbers with LOW below HIGH, not '%1'").arg(parser.value(range));
    return ParseOutcome::error;
  }
  if (parser.isSet(scale)) {
    bool ok = false;
    options.scale = parser.value(scale).toInt(&ok);
    if (!ok || options.scale < 1 || options.scale > 8) {
      message = QStringLiteral("--scale wants a whole number from 1 to 8, not '%1'").arg(parser.value(scale));
      return ParseOutcome::error;
    }
  }
  if (parser.isSet(tileSize)) {
    bool ok = false;
    options.tileSize = parser.value(tileSize).toInt(&ok);
    if (!ok || options.tileSize < 16 || options.tileSize > kMaxSide) {
      message = QStringLiteral("--tile-size wants a whole number of pixels from 16 to %1, not '%2'")
                    .arg(kMaxSide)
                    .arg(parser.value(tileSize));
      return ParseOutcome::error;
    }
  }
  options.oriented = parser.isSet(orientation);
  if (options.oriented && !standardViewNamed(parser.value(orientation).toStdString(), options.orientation)) {
    message = QStringLiteral("--orientation wants superior, inferior, anterior, posterior, left or right, not '%1'")
                  .arg(parser.value(orientation));
    return ParseOutcome::error;
  }
  if (parser.isSet(antialias)) {
    bool ok = false;
    options.style.antialias = parser.value(antialias).toInt(&ok);
    if (!ok || options.style.antialias < 1 || options.style.antialias > 8) {
      message = QStringLiteral("--antialias wants a whole number of samples across a pixel from 1 to 8, not '%1'")
                    .arg(parser.value(antialias));
      return ParseOutcome::error;
    }
  }
  if (parser.isSet(haloWidth) && parser.isSet(halos)) {
    message = QStringLiteral("--halos given more than once");
    return ParseOutcome::error;
  }
  if (parser.isSet(halos)) options.style.halos = kDefaultHaloPixels;
  if (parser.isSet(haloWidth)) {
    bool ok = false;
    options.style.halos = parser.value(haloWidth).toDouble(&ok);
    if (!ok || !(options.style.halos > 0.0) || options.style.halos > 32.0) {
      message = QStringLiteral("--halos wants a width in pixels above 0 and up to 32, not '%1'").arg(parser.value(haloWidth));
      return ParseOutcome::error;
    }
  }
  if (parser.isSet(opacity)) {
    bool ok = false;
    options.style.opacity = parser.value(opacity).toDouble(&ok);
    if (!ok || !(options.style.opacity >= 0.0 && options.style.opacity <= 1.0)) {
      message = QStringLiteral("--opacity wants a number from 0 to 1, not '%1'").arg(parser.value(opacity));
      return ParseOutcome::error;
    }
  }
  options.style.ambientOcclusion = parser.isSet(occlusion);
  options.style.shinyTubes = parser.isSet(shiny);
  if (!parseVolumeOptions(parser.values(volumeIndex), parser.values(slice), parser.values(volumeRange),
                          parser.values(volumeOpacity), options, message))
    return ParseOutcome::error;
  options.style.scale.colorBar = parser.isSet(colorbar);
  if (parser.isSet(view) && parser.value(view).isEmpty()) {
    message = QStringLiteral("--view wants a file name");
    return ParseOutcome::error;
  }
  for (const QString& name : parser.optionNames()) {
    const QCommandLineOption* const all[] = {&size,     &wire,      &back,      &fit,      &output,
                                             &tubes,    &controlPoints, &depthCue, &colorBy, &labels,
                                             &colormap, &range,     &colorbar,  &antialias, &halos,
                                             &opacity,  &occlusion, &shiny};
    for (const QCommandLineOption* o : all)
      if (o->names().contains(name)) options.given << o->names().constLast();
    if (name == QLatin1String("halos-width")) options.given << QStringLiteral("halos");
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
  if (parser.isSet(dissection) && parser.value(dissection).isEmpty()) {
    message = QStringLiteral("--dissection wants a file name");
    return ParseOutcome::error;
  }
  if (!parseRegions(parser, includeSphere, Region::Kind::include, true, options.regions, message) ||
      !parseRegions(parser, excludeSphere, Region::Kind::exclude, true, options.regions, message) ||
      !parseRegions(parser, includeBox, Region::Kind::include, false, options.regions, message) ||
      !parseRegions(parser, excludeBox, Region::Kind::exclude, false, options.regions, message)) {
    return ParseOutcome::error;
  }
  std::vector<double> v;
  if (parser.isSet(lengthMin)) {
    if (!parseNumbers(parser.value(lengthMin), 1, v) || v[0] < 0.0) {
      message = QStringLiteral("--length-min wants a length of 0 or more, not '%1'").arg(parser.value(lengthMin));
      return ParseOutcome::error;
    }
    options.lengthMinGiven = true;
    options.length.min = v[0];
  }
  if (parser.isSet(lengthMax)) {
    if (!parseNumbers(parser.value(lengthMax), 1, v) || v[0] < 0.0) {
      message = QStringLiteral("--length-max wants a length of 0 or more, not '%1'").arg(parser.value(lengthMax));
      return ParseOutcome::error;
    }
    options.lengthMaxGiven = true;
    options.length.max = v[0];
  }
  if (options.lengthMinGiven && options.lengthMaxGiven && options.length.max < options.length.min) {
    message = QStringLiteral("--length-max is below --length-min");
    return ParseOutcome::error;
  }
  if (parser.isSet(lengthMeasure)) {
    const QString measure = parser.value(lengthMeasure);
    if (measure == QLatin1String("smooth")) {
      options.length.measure = LengthMeasure::smoothCurve;
    } else if (measure == QLatin1String("polyline")) {
      options.length.measure = LengthMeasure::polyline;
    } else {
      message = QStringLiteral("--length-measure wants smooth or polyline, not '%1'").arg(measure);
      return ParseOutcome::error;
    }
    options.lengthMeasureGiven = true;
  }
  if (parser.isSet(slab)) {
    if (!parseNumbers(parser.value(slab), 7, v) || (v[3] == 0.0 && v[4] == 0.0 && v[5] == 0.0) || !(v[6] > 0.0)) {
      message = QStringLiteral("--slab wants X,Y,Z,NX,NY,NZ,THICKNESS with a normal that is not zero and a positive "
                               "thickness, not '%1'")
                    .arg(parser.value(slab));
      return ParseOutcome::error;
    }
    options.slabGiven = true;
    options.slab.on = true;
    options.slab.followsCamera = false;
    options.slab.centre = {v[0], v[1], v[2]};
    options.slab.normal = {v[3], v[4], v[5]};
    options.slab.thickness = v[6];
  }
  if (parser.isSet(exportTo) && parser.value(exportTo).isEmpty()) {
    message = QStringLiteral("--export wants a file name");
    return ParseOutcome::error;
  }
  for (const QString& name : parser.values(group)) {
    if (name.isEmpty()) {
      message = QStringLiteral("--group wants a group name");
      return ParseOutcome::error;
    }
    options.groups.push_back(name.toStdString());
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
  if (parser.isSet(exportTo)) {
    if (inputs.size() != 1 || inputs.front().endsWith(QStringLiteral(".grp"), Qt::CaseInsensitive)) {
      message = QStringLiteral("--export writes the shown curves of a single curve file, not of %1")
                    .arg(inputs.size() == 1 ? QStringLiteral("a group") : QStringLiteral("%1 inputs").arg(inputs.size()));
      return ParseOutcome::error;
    }
    const QString lower = parser.value(exportTo).toLower();
    if (!lower.endsWith(QStringLiteral(".tck")) && !lower.endsWith(QStringLiteral(".cve")) &&
        !lower.endsWith(QStringLiteral(".trx"))) {
      message = QStringLiteral("--export names a .tck or .cve file (or .trx), not '%1'").arg(parser.value(exportTo));
      return ParseOutcome::error;
    }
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
  if (parser.isSet(dissection)) options.dissectionFile = bytesOf(parser.value(dissection), arguments, raw, from);
  from = 0;
  if (parser.isSet(exportTo)) options.exportPath = bytesOf(parser.value(exportTo), arguments, raw, from);
  from = 0;
  if (parser.isSet(view)) options.view = bytesOf(parser.value(view), arguments, raw, from);
  from = 0;
  for (const QString& input : inputs) {
    // An input equal to -o's value as text is the same bytes too, unless neither is UTF-8.
    options.inputs.push_back(bytesOf(input, arguments, raw, from));
  }
  for (const QString& name : parser.values(volume)) {
    if (name.isEmpty()) {
      message = QStringLiteral("--volume wants a file name");
      return ParseOutcome::error;
    }
    from = 0;
    options.volumes.push_back(bytesOf(name, arguments, raw, from));
  }
  if (options.volumes.size() > 1 && options.volumes.size() != options.inputs.size()) {
    message = QStringLiteral("--volume is given %1 times for %2 inputs: give it once, or once per input")
                  .arg(options.volumes.size())
                  .arg(options.inputs.size());
    return ParseOutcome::error;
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
      "  --color-by VALUE          colour by a value along the curves, on one colour scale for all\n"
      "                            images: arc-length, curvature, scalar:NAME (a .trk scalar or\n"
      "                            property, or a .tsf beside a .tck) or distance:FILE (to the\n"
      "                            nearest sample of the curves in FILE)\n"
      "  --colormap MAP            viridis (default), diverging, or grey (black at the low end,\n"
      "                            white at the high end)\n"
      "  --range LOW,HIGH          the values at the two ends of the map (default: the 2nd and the\n"
      "                            98th percentile of the values shown)\n"
      "  --colorbar                draw the colour bar: map, range, value name and unit\n"
      "  --view FILE               draw with a view file saved by the viewer (File > Save View):\n"
      "                            its camera, choices, colours and viewer size; options given\n"
      "                            beside it take precedence\n"
      "  --scale N                 draw N times the size (1 to 8), lines and labels N times as wide;\n"
      "                            beyond the OpenGL maximum size, in tiles that meet exactly\n"
      "  --tile-size PIXELS        the largest tile drawn at once (default: the OpenGL maximum)\n"
      "  --volume FILE             a NIfTI volume (.nii, .nii.gz) drawn as slices under the curves,\n"
      "                            in scanner space; given once it goes under every input, given\n"
      "                            once per input it pairs with them in order\n"
      "  --volume-index N          the volume of a 4D file to show (default 0, the first)\n"
      "  --slice PLANE:MM          draw the PLANE (axial, coronal or sagittal) at MM millimetres\n"
      "                            along z, y or x (may repeat; default: the three planes through\n"
      "                            the volume's centre)\n"
      "  --volume-range LOW,HIGH   the intensities drawn black and white (default: the 2nd and\n"
      "                            the 98th percentile of the volume's values)\n"
      "  --volume-opacity A        the slices' opacity, 0 to 1 (default 1)\n"
      "  --orientation NAME        look from the subject's superior, inferior, anterior, posterior,\n"
      "                            left or right side (scanner space, RAS+), framed as --fit\n"
      "                            frames; superior has anterior at the top and the subject's\n"
      "                            right on the right\n"
      "\n"
      "Figures (each draws with the program's own rasteriser, as View > Smooth Lines, Halos,\n"
      "Transparency and Ambient Occlusion do in the viewer at rest):\n"
      "  --antialias N             N x N samples per pixel (1 to 8), lines as wide as without\n"
      "  --halos [PIXELS]          a curve in front cuts a gap of the background into the curves\n"
      "                            behind it, PIXELS wide (default 2, at most 32); the gap grows\n"
      "                            with the depth between them, so strands of a bundle keep whole\n"
      "  --opacity A               each curve covers the share A (0 to 1) of what lies behind it,\n"
      "                            front over back, whatever the order of the curves\n"
      "  --ambient-occlusion       strands with others near them and in front darken\n"
      "  --shiny-tubes             with --tubes: round caps, a bright highlight and direction\n"
      "                            colours at full strength\n"
      "\n"
      "Dissection (sizes in scene units; every input is drawn with it):\n"
      "  --dissection FILE         a dissection saved by the viewer (File > Save Dissection)\n"
      "  --include-sphere X,Y,Z,R  show only curves that pass through this sphere (may repeat)\n"
      "  --exclude-sphere X,Y,Z,R  hide curves that touch this sphere (may repeat)\n"
      "  --include-box X0,Y0,Z0,X1,Y1,Z1  show only curves that pass through this box (may repeat)\n"
      "  --exclude-box X0,Y0,Z0,X1,Y1,Z1  hide curves that touch this box (may repeat)\n"
      "  --length-min L, --length-max L  show only curves of this length or more, or less\n"
      "  --length-measure MEASURE  smooth: the drawn curve's length (default); polyline: the\n"
      "                            input points' polyline, as MRtrix3's tckedit measures\n"
      "  --slab X,Y,Z,NX,NY,NZ,THICKNESS  draw only what lies within THICKNESS / 2 of the\n"
      "                            plane through X,Y,Z with normal NX,NY,NZ\n"
      "  --export PATH             write the shown curves of the single input to PATH (.tck,\n"
      "                            .cve or .trx by its extension) with their input points\n"
      "                            unchanged (a .trx input's values and groups go to a .trx)\n"
      "                            and print \"exported N of M curves to PATH\"\n"
      "  --group NAME              show only the curves of the named groups of a TRX file\n"
      "                            (may repeat: their union)\n"
      "  Regions and lengths given here add to the file's (a length bound or a slab replaces\n"
      "  the file's). The slab clips the picture and selects no curve.\n"
      "  -h, --help                show this text\n"
      "  --version                 show the version\n"
      "\n"
      "Standard output gets one line \"wrote PATH\" per image. It needs an X display with\n"
      "OpenGL; on a machine without one run it under a virtual X server, for instance from the\n"
      "source folder after a build:\n"
      "  xvfb-run -a -s \"-screen 0 1600x1200x24\" build/snapshot/wire-snapshot FILE...\n"
      "\n"
      "Exit status: 0 when every image was written; 1 when an input could not be read or an\n"
      "image not written; 2 for a usage error or when there is no display or OpenGL; 3 when\n"
      "every image was written but something asked for is not available on the path a large\n"
      "set takes (the compact store: swept tubes, control points, values computed on the\n"
      "curves), one line on standard error per image saying what is missing.\n");
}

QString snapshotVersion() { return QStringLiteral("wire-snapshot " WIREVIEWER_VERSION "\n"); }

// wire-snapshot: draws curve files and curve groups with the viewer's own drawing code and
// writes PNG images, for batches and for machines without a person at the screen.
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QBuffer>
#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "color_scale.h"
#include "nifti_volume.h"
#include "computed_values.h"
#include "curve_export.h"
#include "curve_store.h"
#include "display_check.h"
#include "dissection_file.h"
#include "dissection_filter.h"
#include "format_support.h"
#include "group_file.h"
#include "image_paths.h"
#include "loaded_modules.h"
#include "memory_budget.h"
#include "opengl_check.h"
#include "printable_path.h"
#include "runtime_dir.h"
#include "snapshot_options.h"
#include "snapshot_render.h"
#include "thread_reserve.h"
#include "view_state.h"
#include "whole_file.h"
#include "wire_settings.h"
#include "wire_loading.h"
#include "wire_model.h"

namespace {

constexpr int kExitInputFailed = 1;
constexpr int kExitUsage = 2;
// Every image was written, but something asked for is not in one of them (one line each says
// what): an option the path its set took cannot draw.
constexpr int kExitNotAvailable = 3;

void printError(const QString& message) {
  std::cerr << "wire-snapshot: " << message.toUtf8().constData() << '\n' << std::flush;
}

QString fromUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<int>(std::min<std::size_t>(text.size(), 1u << 30)));
}

// How to run the program without a display, after the reason display_check gives: this
// program as it was started (it need not be on the PATH).
QString withoutDisplayHint(const QString& reason, const QString& program) {
  return reason + QStringLiteral(
                      "\nwire-snapshot draws with OpenGL on an X display; without one, run it under a virtual X server:\n"
                      "  xvfb-run -a -s \"-screen 0 1600x1200x24\" %1 FILE...")
                      .arg(program);
}

// What each load keeps back from its model for drawing it: one more GL context of the driver
// (as main measured it) and the frame and images of a view.
std::uint64_t drawingReserveBytes = 0;

// A path or a name as messages and output lines show it: control bytes escaped, so it stays
// one line, and a long one cut short.
QString shownPath(const std::string& path) { return fromUtf8(printablePath(path)); }

// The window's load of a curve file (the one load path), without its echo of the counts: the
// samples the viewer draws, and the tubes when they are drawn; or, for a set too large for
// that, its compact store, as the window's viewer of one of `viewers` coupled viewers would
// hold it. An image is drawn only of a file read whole: false, with the reason, otherwise.
bool loadForImage(const std::string& path, bool tubes, std::size_t viewers, bool values, LoadedWire& loaded) {
  LoadOptions options;
  options.echoCounts = false;
  options.reportErrors = false;
  options.buildTubes = tubes;
  options.readValues = values;
  options.viewersPerFrame = viewers;
  options.reserveBytes = drawingReserveBytes;
  loaded = loadWire(path, options);
  if (!loaded.message.empty()) {
    printError(shownPath(path) + QStringLiteral(": ") + fromUtf8(loaded.message));
    return false;
  }
  if (!loaded.valuesMessage.empty()) printError(shownPath(path) + QStringLiteral(": ") + fromUtf8(loaded.valuesMessage));
  return true;
}

// What the camera frames of a loaded wire.
WireBounds boundsOf(const LoadedWire& wire) { return shownBounds(wire.model ? &*wire.model : nullptr, *wire.store); }

// The curves that --color-by distance:FILE measures against, and their index, read and made
// once for the whole run.
struct DistanceReference {
  bool read = false;
  bool ok = false;
  std::shared_ptr<const CurveStore> curves;
  std::optional<SegmentIndex> index;
};

// Works out the values the scale shows for one file where it does not come with them; false
// (with a message) when they cannot be had. A file that lacks the value is drawn in the wire
// colour, as the window draws it: one line says so and `lacking` is set.
bool prepareValues(const std::string& path, const LoadedWire& wire, const ViewStyle& style,
                   DistanceReference& reference, std::vector<NamedValues>& values, bool& lacking) {
  if (style.coloring != CurveColoring::value) return true;
  const std::string& key = style.scale.value;
  for (const NamedValues& v : values)
    if (v.key == key) return true;
  std::string referencePath;
  // Arc length, curvature and distances on the store's curves, the model's own, whichever path
  // the set took: per sample, or, as in the window, at the points where those would not fit in
  // memory; unless even these would not (notAvailable says so).
  // Values are held and copied once more while they are used (the automatic range's
  // percentiles, the renderer's own), so twice their bytes must fit in half the memory left.
  const std::uint64_t spare = availableMemoryBytes() / 4;
  if (isMeasureKey(key)) {
    const bool perSample = wire.model || measureValuesBytes(*wire.store, kSamplesPerSegment) <= spare;
    if (perSample || pointValuesBytes(*wire.store) <= spare)
      values.push_back(measureValues(key, *wire.store, kSamplesPerSegment, lengthUnitOf(wire.format), !perSample));
    return true;
  }
  if (isDistanceKey(key, referencePath)) {
    if (!reference.read) {
      reference.read = true;
      LoadedWire curves;
      reference.ok = loadForImage(referencePath, false, 1, false, curves);
      // The store's points are the curves measured against, a large reference's too.
      reference.curves = curves.store;
    }
    if (!reference.ok) return false;
    const bool perSample =
        wire.model || distanceValuesBytes(*wire.store, *reference.curves, kSamplesPerSegment) <= spare;
    if (!perSample && distanceValuesBytes(*wire.store, *reference.curves, kSamplesPerSegment, true) > spare)
      return true;
    if (!reference.index) reference.index = SegmentIndex::build(*reference.curves, kSamplesPerSegment);
    NamedValues distances;
    distanceValues(*wire.store, *reference.index, kSamplesPerSegment, referencePath,
                   std::filesystem::path(referencePath).filename().string(), lengthUnitOf(wire.format), distances, {},
                   !perSample);
    values.push_back(std::move(distances));
    return true;
  }
  printError(shownPath(path) +
             QStringLiteral(": no values %1 (a .trk scalar or property, or a .tsf beside a .tck); drawn in the wire colour")
                 .arg(shownPath(key.substr(key.find(':') + 1))));
  lacking = true;
  return true;
}

// The one scale of every image of an input: the automatic range from all their values.
void resolveRange(ViewStyle& style, const std::vector<const std::vector<NamedValues>*>& all) {
  if (style.coloring != CurveColoring::value || !style.scale.automatic) return;
  std::vector<const std::vector<float>*> sets;
  for (const std::vector<NamedValues>* values : all)
    for (const NamedValues& v : *values)
      if (v.key == style.scale.value) sets.push_back(&v.held());
  // One set is ranked where it lies; several are joined first.
  if (sets.size() == 1) return automaticRange(*sets[0], style.scale.low, style.scale.high);
  std::vector<float> joined;
  for (const std::vector<float>* set : sets) joined.insert(joined.end(), set->begin(), set->end());
  automaticRange(joined, style.scale.low, style.scale.high);
}

std::string currentFolder() {
  return QFile::encodeName(QDir::currentPath()).toStdString();
}

bool samePath(const std::string& a, const std::string& b) {
  const std::string here = currentFolder();
  return absoluteCleanPath(a, here) == absoluteCleanPath(b, here);
}

// Written in full or not at all, at exactly these bytes: a new file beside it, renamed over
// it once complete, so an existing image is only replaced by a complete one.
bool writeFileWhole(const std::string& path, const QByteArray& bytes, std::string& error) {
  std::string temporary = path + ".XXXXXX";
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  ::fchmod(fd, 0644);
  const char* data = bytes.constData();
  std::size_t left = static_cast<std::size_t>(bytes.size());
  while (left > 0) {
    const ssize_t n = ::write(fd, data, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = std::strerror(errno);
      ::close(fd);
      ::unlink(temporary.c_str());
      return false;
    }
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0 || ::rename(temporary.c_str(), path.c_str()) != 0) {
    error = std::strerror(errno);
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

// The images of one run: none replaces another. An image whose name the run has written
// already is written under the next free number instead, and standard error says so.
class ImageWriter {
 public:
  ImageWriter() : names_(currentFolder()) {}

  bool write(const QImage& image, const std::string& path) {
    const std::string chosen = names_.claim(path);
    if (chosen != path) {
      printError(QStringLiteral("%1 was written already in this run; this image is %2").arg(shownPath(path), shownPath(chosen)));
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) {
      printError(QStringLiteral("cannot write %1: PNG encoding failed").arg(shownPath(chosen)));
      return false;
    }
    std::string error;
    if (!writeFileWhole(chosen, png, error)) {
      printError(QStringLiteral("cannot write %1: %2").arg(shownPath(chosen), fromUtf8(error)));
      return false;
    }
    std::cout << "wrote " << printablePath(chosen) << '\n' << std::flush;
    return true;
  }

 private:
  ImageNames names_;
};

// What `style` asks for that the path `wire` took cannot draw, as one line (empty when nothing
// is missing). A compact store is drawn by the rasteriser: lit pixel tubes instead of swept
// ones; values computed on its curves are had unless they would not fit
// in memory, and without them its lines keep the wire colour, as in the window.
QString notAvailable(const LoadedWire& wire, const ViewStyle& style, const std::vector<NamedValues>& values) {
  if (wire.model) return QString();
  QStringList missing;
  if (style.tubes) missing << QStringLiteral("swept tubes (--tubes; lit pixel tubes instead)");
  const auto named = [&](const NamedValues& v) { return v.key == style.scale.value; };
  // A value the file lacks is told where the values are prepared; here only those the store
  // cannot work out.
  std::string referencePath;
  const bool computed = isMeasureKey(style.scale.value) || isDistanceKey(style.scale.value, referencePath);
  if (style.coloring == CurveColoring::value && computed && std::none_of(values.begin(), values.end(), named))
    missing << QStringLiteral("values %1 (--color-by; they would not fit in memory; the wire colour instead)")
                   .arg(shownPath(style.scale.value));
  if (missing.isEmpty()) return QString();
  return QStringLiteral("not available for a compact store of %1 curves, so not drawn: %2")
      .arg(wire.store->curveCount())
      .arg(missing.join(QStringLiteral(", ")));
}

// Says on standard error what the image of `path` lacks; true when it lacks something.
bool reportNotAvailable(const std::string& path, const LoadedWire& wire, const ViewStyle& style,
                        const std::vector<NamedValues>& values) {
  const QString missing = notAvailable(wire, style, values);
  if (missing.isEmpty()) return false;
  printError(shownPath(path) + QStringLiteral(": ") + missing);
  return true;
}

RenderSettings settingsFor(const SnapshotOptions& options, const Dissection& dissection,
                           const std::shared_ptr<const NiftiVolume>& volume) {
  RenderSettings settings;
  settings.volume = volume;
  settings.slices = options.slices;
  settings.dissection = dissection;
  settings.size = options.size;
  settings.wireColor = options.wireColor;
  settings.backColor = options.backColor;
  settings.fit = options.fit;
  settings.oriented = options.oriented;
  settings.orientation = options.orientation;
  settings.style = options.style;
  settings.scale = options.scale;
  settings.tileSize = options.tileSize;
  settings.hasView = options.viewFile.hasCamera;
  settings.view = options.viewFile;
  return settings;
}

QImage renderOrReport(WireRenderer& renderer, LoadedWire wire, const RenderSettings& settings) {
  QImage image = renderer.render(std::move(wire.store), std::move(wire.model), settings);
  if (image.isNull()) {
    printError(QStringLiteral("cannot draw a %1x%2 view: no OpenGL framebuffer of that size")
                   .arg(settings.size.width())
                   .arg(settings.size.height()));
  }
  return image;
}

// Writes the curves the dissection shows, with their input points unchanged, and says how many.
bool exportShownCurves(const LoadedWire& wire, const Dissection& dissection, const std::string& inputPath,
                       const std::string& exportPath) {
  DissectionFilter filter(wire.store);
  filter.setGroups(wire.groups);
  filter.apply(dissection);
  const ShownExport result =
      exportShownCurves(*wire.store, &filter.shown(), inputPath, exportPath, printablePath(exportPath), wire.trx.get(),
                        wire.file.get());
  if (!result.ok) {
    printError(fromUtf8(result.line));
    return false;
  }
  std::cout << result.line << '\n' << std::flush;
  return true;
}

// Whether every group the dissection chooses is one of the wire's; one line naming the first
// that is not otherwise.
bool groupsKnown(const std::string& path, const LoadedWire& wire, const Dissection& dissection) {
  if (!dissection.groups.active) return true;
  for (const std::string& name : dissection.groups.shown) {
    if (wire.groups == nullptr || wire.groups->find(name) == wire.groups->names.size()) {
      printError(QStringLiteral("%1: no group named %2").arg(shownPath(path), fromUtf8(format_support::quoted(name))));
      return false;
    }
  }
  return true;
}

// Whether the file whose mapped pages were drawn is still as it was read: a file cut, grown
// or rewritten on disk meanwhile may have lost curves from the picture unseen, so its image
// is not written and the run fails, with one line saying so.
bool unchangedWhileRead(const std::string& path, const std::shared_ptr<MappedFile>& file, std::size_t curves) {
  if (file == nullptr) return true;
  file->recheck();
  const MappedFile::State state = file->state();
  QString what;
  switch (state.change) {
    case MappedFile::Change::none: return true;
    case MappedFile::Change::cut:
      what = QStringLiteral("it was cut to %1 bytes, and the curves beyond are not drawn").arg(std::min(state.size, state.backed));
      break;
    case MappedFile::Change::grew: what = QStringLiteral("it grew to %1 bytes").arg(state.size); break;
    case MappedFile::Change::rewritten:
      what = QStringLiteral("it was rewritten, and none of its %1 curves is drawn").arg(curves);
      break;
  }
  printError(shownPath(path) + QStringLiteral(": the file changed on disk while it was read (") + what +
             QStringLiteral("); no image of it is written"));
  return false;
}

// An export and an image of the same run at one path would leave one of them lost: refused
// before anything is written.
bool exportPathClashes(const SnapshotOptions& options, const std::string& imagePath) {
  if (options.exportPath.empty() || !samePath(options.exportPath, imagePath)) return false;
  printError(shownPath(options.exportPath) +
             QStringLiteral(": the export and the image would both be written to it; nothing is written"));
  return true;
}

bool snapshotCurveFile(const std::string& path, const SnapshotOptions& options, const Dissection& dissection,
                       const std::shared_ptr<const NiftiVolume>& volume, ImageWriter& images,
                       DistanceReference& reference, bool& incomplete) {
  const std::string imagePath = options.output.empty() ? imagePathForCurveFile(path) : options.output;
  if (samePath(imagePath, path)) {
    printError(QStringLiteral("%1: the image would replace the curve file itself; give -o").arg(shownPath(path)));
    return false;
  }
  if (exportPathClashes(options, imagePath)) return false;
  LoadedWire wire;
  RenderSettings settings = settingsFor(options, dissection, volume);
  if (!loadForImage(path, options.style.tubes, 1, true, wire)) return false;
  if (!groupsKnown(path, wire, dissection)) return false;
  settings.values = std::move(wire.values);
  if (!options.exportPath.empty() && !exportShownCurves(wire, dissection, path, options.exportPath)) return false;
  bool lacksValues = false;
  if (!prepareValues(path, wire, settings.style, reference, settings.values, lacksValues)) return false;
  resolveRange(settings.style, {&settings.values});
  settings.bounds = boundsOf(wire);
  settings.frameUnlessInView = framedOnLoad(wire.format);
  settings.sourcePath = QFile::decodeName(QByteArray::fromStdString(path));
  const bool lacking = reportNotAvailable(path, wire, settings.style, settings.values);
  settings.groups = wire.groups;
  const std::shared_ptr<MappedFile> file = wire.file;
  const std::size_t curves = wire.store->curveCount();
  WireRenderer renderer;
  const QImage image = renderOrReport(renderer, std::move(wire), settings);
  if (image.isNull() || !unchangedWhileRead(path, file, curves) || !images.write(image, imagePath)) return false;
  incomplete = incomplete || lacking || lacksValues;
  return true;
}

struct GroupMember {
  std::string curvePath;
  std::string imagePath;
  std::string volumePath;  // the volume the group names for it; empty for none
  LoadedWire wire;
};

// A grid image holds at most this many rows of two viewers; a larger group's grid continues
// in further images, NAME-2.png and on (a grid of 1000 viewers would be 150,000 pixels high).
constexpr std::size_t kGridRowsPerImage = 10;

// The members of a group, read as the window's group load reads them: the curve files it
// names, each with its image beside it (or beside the grid image of -o). A group whose names
// fail partway gives the members before the fault, as in the window, and `partial` with the
// reason on standard error; a group that cannot be read, none.
bool groupMembers(const std::string& groupPath, const SnapshotOptions& options, std::vector<GroupMember>& members,
                  bool& partial) {
  const GroupFile group = readGroupFile(groupPath);
  partial = !group.complete();
  if (!group.complete()) printError(QStringLiteral("%1: %2 (group file)").arg(shownPath(groupPath), fromUtf8(group.problem)));
  if (!group.opened) return false;
  const std::string imageFolder = options.output.empty() ? groupDirectory(groupPath) : folderOf(options.output);
  for (std::size_t i = 0; i < group.names.size(); ++i) {
    GroupMember member;
    member.curvePath = group.curvePaths[i];
    member.volumePath = group.volumePaths[i];
    member.imagePath = curvePathFor(imageFolder, snapshotNameFor(group.names[i]));
    members.push_back(std::move(member));
  }
  if (members.empty()) {
    printError(QStringLiteral("%1: the group names no curve file; nothing to draw").arg(shownPath(groupPath)));
    return false;
  }
  return true;
}

// Reads and checks every member before the first image is written: the images' names, the
// curves, the values of the scale; the group's bounds and framing into `settings`.
bool loadGroupMembers(const std::string& groupPath, const std::string& gridPath, const SnapshotOptions& options,
                      std::vector<GroupMember>& members, RenderSettings& settings, DistanceReference& reference,
                      bool& lacksValues) {
  for (GroupMember& member : members) {
    if (samePath(member.imagePath, gridPath)) {
      printError(QStringLiteral("%1: the image of %2 and the grid image are both %3")
                     .arg(shownPath(groupPath), shownPath(member.curvePath), shownPath(gridPath)));
      return false;
    }
    if (samePath(member.imagePath, member.curvePath)) {
      printError(QStringLiteral("%1: the image of %2 would replace the curve file itself")
                     .arg(shownPath(groupPath), shownPath(member.curvePath)));
      return false;
    }
    if (!loadForImage(member.curvePath, options.style.tubes, members.size(), true, member.wire)) return false;
    if (!groupsKnown(member.curvePath, member.wire, settings.dissection)) return false;
    if (!prepareValues(member.curvePath, member.wire, settings.style, reference, member.wire.values, lacksValues))
      return false;
    // The group's cameras are coupled, so with --fit they all frame the whole group, and
    // they are framed on load when one member is.
    settings.bounds.add(boundsOf(member.wire));
    settings.frameUnlessInView = settings.frameUnlessInView || framedOnLoad(member.wire.format);
  }
  // The group's viewers are coupled, so they share one colour scale.
  std::vector<const std::vector<NamedValues>*> all;
  for (const GroupMember& member : members) all.push_back(&member.wire.values);
  resolveRange(settings.style, all);
  return true;
}

bool snapshotGroup(const std::string& groupPath, const SnapshotOptions& options, const Dissection& dissection,
                   const std::shared_ptr<const NiftiVolume>& volume, ImageWriter& writer,
                   DistanceReference& reference, bool& incomplete) {
  const std::string gridPath = options.output.empty() ? groupSnapshotNameFor(groupPath) : options.output;
  std::vector<GroupMember> members;
  bool partial = false;
  if (!groupMembers(groupPath, options, members, partial)) return false;
  RenderSettings settings = settingsFor(options, dissection, volume);
  bool lacksValues = false;
  if (!loadGroupMembers(groupPath, gridPath, options, members, settings, reference, lacksValues)) return false;
  incomplete = incomplete || lacksValues;

  // Each member's image is written as it is drawn, and each grid image once its rows are
  // complete (at most kGridRowsPerImage): only one grid image's viewers are held at a time.
  const std::size_t perImage = 2 * kGridRowsPerImage;
  WireRenderer renderer;
  std::vector<QImage> cells;
  std::size_t gridImage = 1;
  bool ok = true;
  std::string volumeRead;  // the path of the group's volume read last
  for (std::size_t i = 0; i < members.size(); ++i) {
    // A volume the group names goes under the curve files after it; --volume's under all.
    if (!volume && members[i].volumePath != volumeRead) {
      volumeRead = members[i].volumePath;
      settings.volume = nullptr;
      std::string error;
      if (!volumeRead.empty()) settings.volume = NiftiVolume::open(volumeRead, error, options.volumeIndex);
      if (!volumeRead.empty() && !settings.volume) {
        printError(fromUtf8(error));
        return false;
      }
    }
    settings.sourcePath = QFile::decodeName(QByteArray::fromStdString(members[i].curvePath));
    settings.values = std::move(members[i].wire.values);
    incomplete = reportNotAvailable(members[i].curvePath, members[i].wire, settings.style, settings.values) || incomplete;
    settings.groups = members[i].wire.groups;
    const std::shared_ptr<MappedFile> file = members[i].wire.file;
    const std::size_t curves = members[i].wire.store->curveCount();
    QImage image = renderOrReport(renderer, std::move(members[i].wire), settings);
    if (image.isNull() || !unchangedWhileRead(members[i].curvePath, file, curves)) return false;
    ok = writer.write(image, members[i].imagePath) && ok;
    cells.push_back(std::move(image));
    if (cells.size() < perImage && i + 1 < members.size()) continue;
    const QImage grid = composeGrid(cells, options.size * options.scale, effectiveBackground(settings));
    if (grid.isNull()) {
      printError(QStringLiteral("%1: a grid of %2 viewers of %3x%4 pixels is too large for one image")
                     .arg(shownPath(groupPath))
                     .arg(cells.size())
                     .arg(options.size.width())
                     .arg(options.size.height()));
      return false;
    }
    ok = writer.write(grid, gridImage == 1 ? gridPath : numberedPath(gridPath, gridImage)) && ok;
    cells.clear();
    ++gridImage;
  }
  // A group whose names failed partway is drawn as far as it goes, and still told as failed.
  return ok && !partial;
}

// --view: the view's settings, then the options given beside it over them. The camera goes
// to every image through the render settings.
bool applyViewFile(SnapshotOptions& options) {
  std::string text;
  std::string problem;
  ViewFile view;
  if (!readWholeFile(options.view, text, problem) || !parseViewFile(text, view, problem)) {
    printError(shownPath(options.view) + QStringLiteral(": ") + fromUtf8(problem) + QStringLiteral(" (view file)"));
    return false;
  }
  const QStringList& given = options.given;
  ViewStyle style = styleWithView(view, ViewStyle());
  const ViewStyle& typed = options.style;
  if (given.contains(QLatin1String("tubes"))) style.tubes = typed.tubes;
  if (given.contains(QLatin1String("control-points"))) style.controlPoints = typed.controlPoints;
  if (given.contains(QLatin1String("depth-cue"))) style.depthCue = typed.depthCue;
  if (given.contains(QLatin1String("labels"))) style.labels = typed.labels;
  if (given.contains(QLatin1String("color-by"))) {
    style.coloring = typed.coloring;
    if (typed.coloring == CurveColoring::value) style.scale.value = typed.scale.value;
  }
  if (given.contains(QLatin1String("colormap"))) style.scale.map = typed.scale.map;
  if (given.contains(QLatin1String("range"))) {
    style.scale.automatic = false;
    style.scale.low = typed.scale.low;
    style.scale.high = typed.scale.high;
  }
  if (given.contains(QLatin1String("colorbar"))) style.scale.colorBar = true;
  if (given.contains(QLatin1String("antialias"))) style.antialias = typed.antialias;
  if (given.contains(QLatin1String("halos"))) style.halos = typed.halos;
  if (given.contains(QLatin1String("opacity"))) style.opacity = typed.opacity;
  if (given.contains(QLatin1String("ambient-occlusion"))) style.ambientOcclusion = true;
  if (given.contains(QLatin1String("shiny-tubes"))) style.shinyTubes = true;
  options.style = style;
  if (!given.contains(QLatin1String("size")) && view.hasViewerSize) options.size = QSize(view.viewerWidth, view.viewerHeight);
  if (!given.contains(QLatin1String("wire-color")) && view.hasWireColor) options.wireColor = viewWireColor(view);
  if (!given.contains(QLatin1String("background-color")) && view.hasBackgroundColor)
    options.backColor = viewBackgroundColor(view);
  // How the view shows a volume, where the command line says nothing of it.
  const SliceSettings slices = slicesWithView(view, SliceSettings());
  if (!given.contains(QLatin1String("slice"))) options.slices.planes = slices.planes;
  if (!given.contains(QLatin1String("volume-range"))) {
    options.slices.windowGiven = slices.windowGiven;
    options.slices.low = slices.low;
    options.slices.high = slices.high;
  }
  if (!given.contains(QLatin1String("volume-opacity"))) options.slices.opacity = slices.opacity;
  if (!given.contains(QLatin1String("volume-colormap"))) options.slices.map = slices.map;
  options.slices.interpolation = slices.interpolation;
  if (!given.contains(QLatin1String("volume-index")) && view.hasVolumeIndex) options.volumeIndex = view.volumeIndex;
  options.viewFile = view;
  return true;
}

// Sanitized builds keep every loaded module loaded for the leak check at exit.
void keepModulesForLeakCheck() {
#if defined(__SANITIZE_ADDRESS__)
  keepLoadedModules();
#endif
}

}  // namespace

// The dissection every input takes: the file's (read and checked before anything is drawn)
// with the options over it; false with a message when the file cannot be read.
static bool dissectionOfRun(const SnapshotOptions& options, Dissection& dissection) {
  Dissection fromFile;
  if (!options.dissectionFile.empty()) {
    std::string error;
    if (!readDissectionFile(options.dissectionFile, fromFile, error)) {
      printError(shownPath(options.dissectionFile) + QStringLiteral(": ") + fromUtf8(error));
      return false;
    }
  }
  dissection = options.dissectionOver(fromFile);
  return true;
}

// Draws every input; the exit status of the run.
static int drawInputs(const SnapshotOptions& options, const Dissection& dissection) {
  bool failed = false;
  bool incomplete = false;
  ImageWriter images;
  DistanceReference reference;
  std::shared_ptr<const NiftiVolume> volume;
  for (std::size_t i = 0; i < options.inputs.size(); ++i) {
    const std::string& input = options.inputs[i];
    // One volume under every input is read once; paired ones each for their input.
    if (!options.volumes.empty() && (i == 0 || options.volumes.size() > 1)) {
      std::string error;
      volume = NiftiVolume::open(options.volumes[options.volumes.size() > 1 ? i : 0], error, options.volumeIndex);
      if (!volume) printError(fromUtf8(error));
    }
    if (!options.volumes.empty() && !volume) {
      failed = true;
      continue;
    }
    const bool ok = isGroupFile(input)
                        ? snapshotGroup(input, options, dissection, volume, images, reference, incomplete)
                        : snapshotCurveFile(input, options, dissection, volume, images, reference, incomplete);
    if (!ok) failed = true;
  }
  return failed ? kExitInputFailed : incomplete ? kExitNotAvailable : 0;
}

int main(int argc, char** argv) {
  // Before any thread starts: under an address-space limit, threads share the malloc arenas.
  fitMallocArenasToAddressSpace();
  QStringList arguments;
  std::vector<std::string> raw;
  for (int i = 1; i < argc; ++i) {
    raw.emplace_back(argv[i]);
    arguments << QFile::decodeName(argv[i]);
  }
  SnapshotOptions options;
  QString message;
  switch (parseSnapshotArguments(arguments, raw, options, message)) {
    case ParseOutcome::help:
      std::cout << snapshotUsage().toUtf8().constData() << std::flush;
      return 0;
    case ParseOutcome::version:
      std::cout << snapshotVersion().toUtf8().constData() << std::flush;
      return 0;
    case ParseOutcome::error:
      printError(message + QStringLiteral("\nTry 'wire-snapshot --help'."));
      return kExitUsage;
    case ParseOutcome::run:
      break;
  }
  if (!displayReachable(message)) {
    printError(withoutDisplayHint(message, QFile::decodeName(argv[0])));
    return kExitUsage;
  }
  const std::unique_ptr<QTemporaryDir> runtimeDir = providePrivateRuntimeDir("wire-snapshot");

  // Images have exactly the requested size, whatever scaling the desktop asks for.
  QCoreApplication::setAttribute(Qt::AA_DisableHighDpiScaling);
  // The toolkit sees no arguments: file names are never taken for its own options.
  int toolkitArgc = 1;
  char* toolkitArgv[] = {argv[0], nullptr};
  QApplication application(toolkitArgc, toolkitArgv);
  std::uint64_t contextBytes = 0;
  if (!openGlUsable(message, &contextBytes)) {
    printError(message);
    keepModulesForLeakCheck();
    return kExitUsage;
  }
  drawingReserveBytes = kDriverFrameBytes + contextBytes + viewFrameBytes(options.size.width(), options.size.height());

  if (!options.view.empty() && !applyViewFile(options)) {
    keepModulesForLeakCheck();
    return kExitInputFailed;
  }

  Dissection dissection;
  if (!dissectionOfRun(options, dissection)) {
    keepModulesForLeakCheck();
    return kExitInputFailed;
  }
  const int status = drawInputs(options, dissection);
  keepModulesForLeakCheck();
  return status;
}

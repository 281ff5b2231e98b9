// wire-snapshot: draws curve files and curve groups with the viewer's own drawing code and
// writes PNG images, for batches and for machines without a person at the screen.
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QSaveFile>
#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "display_check.h"
#include "group_file.h"
#include "loaded_modules.h"
#include "runtime_dir.h"
#include "snapshot_options.h"
#include "snapshot_render.h"
#include "wire_loading.h"
#include "wire_model.h"

namespace {

constexpr int kExitInputFailed = 1;
constexpr int kExitUsage = 2;

void printError(const QString& message) {
  std::cerr << "wire-snapshot: " << message.toUtf8().constData() << '\n' << std::flush;
}

void printWrote(const QString& path) {
  std::cout << "wrote " << path.toUtf8().constData() << '\n' << std::flush;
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

bool openGlAvailable(QString& message) {
  QOpenGLContext context;
  if (!context.create()) {
    message = QStringLiteral("no OpenGL context on platform '%1'").arg(QGuiApplication::platformName());
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
      message += QStringLiteral("; run it on an X display, or under xvfb-run -a");
    return false;
  }
  if (context.isOpenGLES()) {
    message = QStringLiteral("the OpenGL context is OpenGL ES; drawing needs desktop OpenGL");
    return false;
  }
  // Made current once: creating a context alone does not show that the driver can draw.
  // (A context that is created and destroyed without ever being current also leaves Mesa's
  // libLLVM in a state that crashes the leak checker of sanitized builds now and then.)
  QOffscreenSurface surface;
  surface.setFormat(context.format());
  surface.create();
  if (!context.makeCurrent(&surface)) {
    message = QStringLiteral("cannot make an OpenGL context current on platform '%1'").arg(QGuiApplication::platformName());
    return false;
  }
  context.doneCurrent();
  return true;
}

// Reads a curve file through the program's one load path, without its echo of the counts,
// and builds the samples the viewer draws, and the tubes when they are drawn.
bool loadCurveFile(const QString& path, bool tubes, WireModel& model) {
  LoadOptions options;
  options.echoCounts = false;
  options.reportErrors = false;
  options.buildTubes = tubes;
  LoadedWire loaded = loadWire(path.toStdString(), options);
  if (!loaded.message.empty()) {
    printError(path + QStringLiteral(": ") + fromUtf8(loaded.message));
    return false;
  }
  model = std::move(loaded.model);
  return true;
}

bool samePath(const QString& a, const QString& b) {
  return QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath();
}

// Written in full or not at all: an existing image is only replaced by a complete one.
bool writeImage(const QImage& image, const QString& path) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) {
    printError(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    return false;
  }
  if (!image.save(&file, "PNG")) {
    file.cancelWriting();
    printError(QStringLiteral("cannot write %1: PNG encoding failed").arg(path));
    return false;
  }
  if (!file.commit()) {
    printError(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    return false;
  }
  printWrote(path);
  return true;
}

RenderSettings settingsFor(const SnapshotOptions& options) {
  RenderSettings settings;
  settings.size = options.size;
  settings.wireColor = options.wireColor;
  settings.backColor = options.backColor;
  settings.fit = options.fit;
  settings.style = options.style;
  return settings;
}

// The curve file's path with the extension of its file name replaced by .png.
QString imagePathForCurveFile(const QString& path) {
  const int slash = path.lastIndexOf(QLatin1Char('/'));
  const int dot = path.lastIndexOf(QLatin1Char('.'));
  return (dot > slash + 1 ? path.left(dot) : path) + QStringLiteral(".png");
}

QImage renderOrReport(WireRenderer& renderer, WireModel model, const RenderSettings& settings) {
  QImage image = renderer.render(std::move(model), settings);
  if (image.isNull()) {
    printError(QStringLiteral("cannot draw a %1x%2 view: no OpenGL framebuffer of that size")
                   .arg(settings.size.width())
                   .arg(settings.size.height()));
  }
  return image;
}

bool snapshotCurveFile(const QString& path, const SnapshotOptions& options) {
  const QString imagePath = options.output.isEmpty() ? imagePathForCurveFile(path) : options.output;
  if (samePath(imagePath, path)) {
    printError(QStringLiteral("%1: the image would replace the curve file itself; give -o").arg(path));
    return false;
  }
  WireModel model;
  if (!loadCurveFile(path, options.style.tubes, model)) return false;
  RenderSettings settings = settingsFor(options);
  settings.bounds.add(model);
  settings.sourcePath = path;
  WireRenderer renderer;
  const QImage image = renderOrReport(renderer, std::move(model), settings);
  return !image.isNull() && writeImage(image, imagePath);
}

struct GroupMember {
  QString curvePath;
  QString imagePath;
  WireModel model;
};

bool snapshotGroup(const QString& path, const SnapshotOptions& options) {
  // The group is read and its names derived as the window's group load does it.
  const std::string groupPath = path.toStdString();
  const std::string directory = groupDirectory(groupPath);
  const QString gridPath = options.output.isEmpty() ? fromUtf8(groupSnapshotNameFor(groupPath)) : options.output;
  const GroupFile group = readGroupFile(groupPath);
  // A group whose names fail partway is refused, as a curve file that ends early is.
  if (!group.complete()) {
    printError(QStringLiteral("%1: %2 (group file)").arg(path, fromUtf8(group.problem)));
    return false;
  }
  std::vector<GroupMember> members;
  for (const std::string& name : group.names) {
    GroupMember member;
    member.curvePath = fromUtf8(curvePathFor(directory, name));
    member.imagePath = fromUtf8(curvePathFor(directory, snapshotNameFor(name)));
    members.push_back(std::move(member));
  }
  if (members.empty()) {
    printError(QStringLiteral("%1: the group names no curve file; nothing to draw").arg(path));
    return false;
  }

  // Everything is read and checked before the first image is written.
  RenderSettings settings = settingsFor(options);
  for (GroupMember& member : members) {
    if (samePath(member.imagePath, gridPath)) {
      printError(QStringLiteral("%1: the image of %2 and the grid image are both %3")
                     .arg(path, member.curvePath, gridPath));
      return false;
    }
    if (samePath(member.imagePath, member.curvePath)) {
      printError(QStringLiteral("%1: the image of %2 would replace the curve file itself").arg(path, member.curvePath));
      return false;
    }
    if (!loadCurveFile(member.curvePath, options.style.tubes, member.model)) return false;
    // The group's cameras are coupled, so with --fit they all frame the whole group.
    settings.bounds.add(member.model);
  }

  std::vector<QImage> images;
  WireRenderer renderer;
  for (GroupMember& member : members) {
    settings.sourcePath = member.curvePath;
    QImage image = renderOrReport(renderer, std::move(member.model), settings);
    if (image.isNull()) return false;
    images.push_back(std::move(image));
  }
  const QImage grid = composeGrid(images, options.size, effectiveBackground(settings));
  if (grid.isNull()) {
    printError(QStringLiteral("%1: a grid of %2 viewers of %3x%4 pixels is too large for one image")
                   .arg(path)
                   .arg(members.size())
                   .arg(options.size.width())
                   .arg(options.size.height()));
    return false;
  }
  bool ok = true;
  for (std::size_t i = 0; i < members.size(); ++i) ok = writeImage(images[i], members[i].imagePath) && ok;
  return writeImage(grid, gridPath) && ok;
}

// Sanitized builds keep every loaded module loaded for the leak check at exit.
void keepModulesForLeakCheck() {
#if defined(__SANITIZE_ADDRESS__)
  keepLoadedModules();
#endif
}

}  // namespace

int main(int argc, char** argv) {
  QStringList arguments;
  for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  SnapshotOptions options;
  QString message;
  switch (parseSnapshotArguments(arguments, options, message)) {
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
  if (!openGlAvailable(message)) {
    printError(message);
    keepModulesForLeakCheck();
    return kExitUsage;
  }

  int status = 0;
  for (const QString& input : options.inputs) {
    const bool ok = isGroupFile(input.toStdString()) ? snapshotGroup(input, options) : snapshotCurveFile(input, options);
    if (!ok) status = kExitInputFailed;
  }
  keepModulesForLeakCheck();
  return status;
}

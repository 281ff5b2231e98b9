#include <QApplication>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>

#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "command_line.h"
#include "display_check.h"
#include "group_viewer.h"
#include "loaded_modules.h"
#include "opengl_check.h"
#include "runtime_dir.h"
#include "sub_viewer.h"
#include "thread_reserve.h"
#include "volume_menu.h"

namespace {

constexpr int kExitUsage = 2;

void printError(const QString& message) {
  std::cerr << "wire-viewer: " << message.toUtf8().constData() << '\n' << std::flush;
}

// With WIREVIEWER_GRAB_WINDOW set to a file name, the window writes a PNG of itself (its
// title and status line as the image's texts "Title" and "Status") once every viewer has
// drawn, and closes: how the program's own pixels are checked as a person would see them.
void grabWhenDrawn(groupViewer& window, const QString& path, const bool& loaded) {
  auto* timer = new QTimer(&window);
  QObject::connect(timer, &QTimer::timeout, &window, [&window, timer, path, &loaded] {
    // The whole load: a large grid's later files too, so its status line is the load's.
    if (!loaded || !window.isVisible() || window.readingMembers()) return;
    for (SubViewer* viewer : window.viewers) {
      if (viewer->isHidden()) continue;  // on another page of the grid
      if (!viewer->isVisible() || !viewer->wireColor.isValid()) return;  // init has not run yet
    }
    timer->stop();
    QImage image = window.grab().toImage();
    image.setText(QStringLiteral("Title"), window.windowTitle());
    image.setText(QStringLiteral("Status"), window.statusText());
    if (!image.save(path, "PNG")) printError(QStringLiteral("cannot write %1").arg(path));
    window.close();
  });
  timer->start(100);
}

// How to run the viewer without a display: the source folder's command, and this program
// as it was started (it need not be on the PATH).
QString noDisplayHint(const QString& program) {
  return QStringLiteral("; the viewer needs an X display, or a virtual X server: in the source folder "
                        "xvfb-run -a bash scripts/run.sh FILE..., or xvfb-run -a %1 FILE...")
      .arg(program);
}

// --help, --version and a wrong command line are answered without a window.
int answerWithoutWindow(const ViewerArguments& parsed) {
  switch (parsed.outcome) {
    case ViewerArguments::Outcome::help:
      std::cout << viewerUsage().toUtf8().constData() << std::flush;
      return 0;
    case ViewerArguments::Outcome::version:
      std::cout << viewerVersion().toUtf8().constData() << std::flush;
      return 0;
    case ViewerArguments::Outcome::error:
    case ViewerArguments::Outcome::run:
      break;
  }
  printError(parsed.message);
  return kExitUsage;
}

// The modules the GL driver loaded stay mapped for the leak check at exit.
int exitAfterDrawing(int status) {
#if defined(__SANITIZE_ADDRESS__)
  keepLoadedModules();
#endif
  return status;
}

// The GL driver is loaded, and its threads started, before anything is read: the models then
// leave it the room it took. A driver that cannot load (none, or a memory limit too low for
// it) would leave a window that never draws; false, with the reason, tells of it at once.
bool drawingPossible(QString& reason, std::uint64_t& contextBytes) {
  if (!openGlUsable(reason, &contextBytes)) {
    reason += QStringLiteral("; the viewer draws with OpenGL");
    return false;
  }
  reason = tooLittleMemoryFor(QStringLiteral("the window"), kWindowBytes);
  return reason.isEmpty();
}

// The arguments after the program name, as text.
QStringList argumentsOf(int argc, char* argv[]) {
  QStringList arguments;
  for (int i = 1; i < argc; ++i) arguments << QFile::decodeName(argv[i]);
  return arguments;
}

// The files of the command line as the file system's bytes: a name that is not UTF-8 would
// not survive the text.
std::vector<std::string> fileBytes(const ViewerArguments& parsed, char* argv[]) {
  std::vector<std::string> files;
  for (const int index : parsed.fileArguments) files.emplace_back(argv[index + 1]);
  return files;
}

// The --volume files as their bytes; one given as --volume=FILE keeps those after the "=".
std::vector<std::string> volumeBytes(const ViewerArguments& parsed, char* argv[]) {
  std::vector<std::string> volumes;
  for (const int index : parsed.volumeArguments) {
    const std::string argument = argv[index + 1];
    volumes.push_back(argument.rfind("--volume=", 0) == 0 ? argument.substr(9) : argument);
  }
  return volumes;
}

// Loaded from the event loop, with the window already up to show the wait cursor, the
// volumes under them; `loaded` holds once they are.
void loadFromTheEventLoop(groupViewer& window, std::vector<std::string> files, std::vector<std::string> volumes,
                          const SliceSettings& slices, std::int64_t volumeIndex, bool& loaded) {
  window.volumeMenu()->startWith(slices);
  loaded = files.empty();
  if (loaded) return;
  QTimer::singleShot(0, &window, [&window, files = std::move(files), volumes = std::move(volumes), volumeIndex, &loaded] {
    window.loadFilePaths(files);
    if (!volumes.empty()) window.volumeMenu()->openVolumes(volumes, volumeIndex);
    loaded = true;
  });
}

}  // namespace

int main(int argc, char* argv[]) {
  // Before any thread starts: under an address-space limit, threads share the malloc arenas.
  fitMallocArenasToAddressSpace();
  const ViewerArguments parsed = parseViewerArguments(argumentsOf(argc, argv));
  if (parsed.outcome != ViewerArguments::Outcome::run) return answerWithoutWindow(parsed);
  QString reason;
  if (!displayReachable(reason)) {
    printError(reason + noDisplayHint(QFile::decodeName(argv[0])));
    return kExitUsage;
  }
  const std::unique_ptr<QTemporaryDir> runtimeDir = providePrivateRuntimeDir("wire-viewer");

  // The toolkit sees no arguments: file names are never taken for its own options.
  int toolkitArgc = 1;
  char* toolkitArgv[] = {argv[0], nullptr};
  QApplication app(toolkitArgc, toolkitArgv);
  std::uint64_t contextBytes = 0;
  if (!drawingPossible(reason, contextBytes)) {
    printError(reason);
    return exitAfterDrawing(kExitUsage);
  }
  groupViewer window;
  window.viewerReserveBytes = contextBytes + viewFrameBytes(window.width(), window.height());
  window.show();
  bool loaded = false;
  loadFromTheEventLoop(window, fileBytes(parsed, argv), volumeBytes(parsed, argv), parsed.slices, parsed.volumeIndex,
                       loaded);
  const QString grabPath = qEnvironmentVariable("WIREVIEWER_GRAB_WINDOW");
  if (!grabPath.isEmpty()) grabWhenDrawn(window, grabPath, loaded);
  return exitAfterDrawing(app.exec());
}

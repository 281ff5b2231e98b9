// The main window's loading slots: one curve file into one viewer, or a curve group into a
// grid of viewers whose cameras follow each other; and the same for files named on the
// command line, dropped on the window or chosen in "Open Files…".
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLayoutItem>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "curve_formats.h"
#include "group_file.h"
#include "group_viewer.h"
#include "load_progress.h"
#include "load_summary.h"
#include "mapped_file_watch.h"
#include "opengl_check.h"
#include "printable_path.h"
#include "scene_bounds.h"
#include "sub_viewer.h"
#include "volume_menu.h"
#include "wire_loading.h"
#include "wire_model.h"

namespace {

void writeLine(const std::string& text) {
  std::cout << text << '\n' << std::flush;
}

std::string utf8(const QString& text) { return text.toUtf8().toStdString(); }


// Empties the grid and deletes the viewers of the previous load. Taking an item out of
// the layout leaves its widget alone; the viewers go with the list.
void clearViewers(QGridLayout* grid, std::vector<SubViewer*>& viewers) {
  while (QLayoutItem* item = grid->takeAt(0)) delete item;
  for (SubViewer* viewer : viewers) delete viewer;
  viewers.clear();
}

// Viewer i sits in row i / 2, column i % 2.
void placeViewer(QGridLayout* grid, SubViewer* viewer, std::size_t index) {
  const int i = static_cast<int>(index);
  grid->addWidget(viewer, i / 2, i % 2);
}

// Reading and building can take a while; the cursor says so until the load is done.
class WaitCursor {
 public:
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

// The width / height ratio a viewer of a grid of `count` will have: the grid's area split
// into its cells. A square while the window is not on screen yet and has no size of its own.
double cellAspectRatio(const QGridLayout* grid, std::size_t count) {
  const QWidget* area = grid->parentWidget();
  if (area == nullptr || !area->isVisible() || count == 0) return 1.0;
  const int columns = count > 1 ? 2 : 1;
  const int rows = static_cast<int>((count + 1) / 2);
  const QRect inside = area->contentsRect().marginsRemoved(grid->contentsMargins());
  const double width = double(inside.width() - (columns - 1) * std::max(0, grid->horizontalSpacing())) / columns;
  const double height = double(inside.height() - (rows - 1) * std::max(0, grid->verticalSpacing())) / rows;
  return width > 0.0 && height > 0.0 ? width / height : 1.0;
}

// Paths travel as the file system's bytes, so a name that is not UTF-8 opens as it is; they
// become text only to be shown.
std::string pathBytes(const QString& path) { return QFile::encodeName(path).toStdString(); }

QString shownPath(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

// The file name part, after the last "/".
std::string fileNameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

QString shownName(const std::string& path) { return shownPath(fileNameOf(path)); }

// What one load brought, for the status line: the curves its viewer shows (the model's or the
// store's) and which form they took.
void addToTotals(LoadTotals& totals, const LoadedWire& loaded, const SubViewer& viewer) {
  totals.curves += viewer.curveCount();
  totals.points += loaded.points;
  totals.samples += loaded.samples;
  totals.seconds += loaded.seconds;
  if (loaded.model) {
    ++totals.modelFiles;
  } else {
    ++totals.storeFiles;
    if (loaded.mapped) ++totals.mappedFiles;
    if (!loaded.mapped && totals.copied == nullptr) totals.copied = loaded.copied;
  }
}

// The status of a load that gave several viewers: its totals and its first problem.
struct GridStatus {
  LoadTotals totals;
  std::string problem;
  bool frame = false;  // a member is framed on load, and with it the coupled grid

  void add(const std::string& name, const LoadedWire& loaded, const SubViewer& viewer) {
    ++totals.files;
    frame = frame || framedOnLoad(loaded.format);
    addToTotals(totals, loaded, viewer);
    if (problem.empty() && !loaded.message.empty()) problem = name + ": " + loaded.message;
  }
};

// What each model of a load of `viewers` viewers leaves for drawing them: the driver's working
// memory for a frame, and a GL context and a frame for each viewer drawn at once and for the
// window's own drawing. The viewers are drawn after the load, so even the last model leaves
// room for all of them.
std::uint64_t drawingReserve(const groupViewer& window, std::size_t viewers) {
  if (window.viewerReserveBytes == 0) return 0;
  return kDriverFrameBytes + window.viewerReserveBytes * (window.viewersShownAtOnce(viewers) + 1);
}

// How a load of one of several viewers shares the window with the others.
struct LoadShare {
  std::size_t viewersPerFrame = 1;  // the viewers of the load that draw together
  std::uint64_t reserveBytes = 0;   // kept back from each model for drawing (drawingReserve)
};

// Reads `path` through the one load path into a new viewer at the next grid place: its model,
// or its compact store, whose mapped file `watch` then watches.
SubViewer* addLoadedViewer(groupViewer& window, const std::string& path, const LoadShare& share,
                           MappedFileWatch* watch, LoadedWire& loaded) {
  {
    LoadProgress progress(&window, shownName(path));
    LoadOptions options = progress.options();
    options.viewersPerFrame = share.viewersPerFrame;
    options.reserveBytes = share.reserveBytes;
    loaded = loadWire(path, options);
  }
  auto* viewer = new SubViewer();
  viewer->hide();
  window.viewers.push_back(viewer);
  // The load's model is discarded right after, so it moves on instead of being copied.
  viewer->setCurves(loaded.store, std::move(loaded.model));
  viewer->replaceValues(std::move(loaded.values));
  viewer->setLengthUnit(lengthUnitOf(loaded.format));
  if (!loaded.valuesMessage.empty()) {
    std::cerr << printablePath(path) << ": " << loaded.valuesMessage << '\n' << std::flush;
    if (loaded.message.empty()) loaded.message = loaded.valuesMessage;
  }
  viewer->sourcePath = shownPath(path);
  viewer->trxArrays = loaded.trx;
  viewer->curveGroups = loaded.groups;
  viewer->style = window.viewStyle();  // the View menu's choices hold for new viewers too
  window.adoptViewer(viewer);          // and so does the dissection
  placeViewer(window.grid, viewer, window.viewers.size() - 1);
  if (loaded.file != nullptr) {
    // A TRX folder's points are a file of the folder: that file is the one watched.
    const bool folder = loaded.trx != nullptr && QFileInfo(shownPath(path)).isDir();
    const std::string inside = folder ? "/" + loaded.trx->positions.entry : std::string();
    watch->watch(viewer, shownPath(path + inside), shownName(path) + shownPath(inside), loaded.file);
  }
  return viewer;
}

// A viewer of a grid, sharing it as `share` says: its name line and snapshot name line, then
// its file read into the next grid place, counted in `status` under `statusName`.
void addGridMember(groupViewer& window, const std::string& nameLine, const std::string& path,
                   const std::string& statusName, const LoadShare& share, MappedFileWatch* watch,
                   GridStatus& status) {
  const std::string snapshot = snapshotNameFor(nameLine);
  // A curve file's lines are echoed as they always were; the names of the streamline and mesh
  // formats are shown as messages show names, one line each.
  const bool curveFile = detectCurveFormat(nameLine, {}) == CurveFormat::cve;
  writeLine(curveFile ? nameLine : printableText(nameLine));
  writeLine("png file : " + (curveFile ? snapshot : printableText(snapshot)));
  LoadedWire loaded;
  SubViewer* viewer = addLoadedViewer(window, path, share, watch, loaded);
  viewer->setSnapshotName(QString::fromStdString(snapshot));
  status.add(statusName, loaded, *viewer);
}

// A group file that cannot be read shows no viewer; one whose names fail partway shows the
// viewers of the names before the fault, as a curve file that ends early shows its leading
// curves. Either way the reason is one line on standard error; returns it for the status line.
std::string reportGroupProblem(const std::string& path, const GroupFile& group) {
  if (group.complete()) return std::string();
  const std::string what = group.opened ? group.problem : group.problem + " (curve group file; no viewer shown)";
  std::cerr << printablePath(path) << ": " << what << '\n' << std::flush;
  return what;
}

}  // namespace

void groupViewer::callLoadWire() {
  clearViewers(grid, viewers);
  layOutPages(0);
  // An empty window names nothing and tells of no load.
  setWindowTitle(QString());
  showStatus(QString());
  showCurveCounts();

  const QString path = QFileDialog::getOpenFileName(nullptr, tr("load wire"), "", "*.cve");
  if (path.isEmpty()) return;
  // Whatever its name, the chosen file is read as a curve file.
  loadCurveFile(pathBytes(path));
}

void groupViewer::callLoadGroups() {
  clearViewers(grid, viewers);
  layOutPages(0);
  setWindowTitle(QString());
  showStatus(QString());
  showCurveCounts();

  // The ".//user marker" start folder is the window's given interface, kept for callers.
  const QString path =
      QFileDialog::getOpenFileName(nullptr, tr("load curve group"), ".//user marker", "*.grp");
  if (path.isEmpty()) return;
  loadGroupFile(pathBytes(path));
}

void groupViewer::callOpenFiles() {
  const QString filter = QString::fromLatin1(curveFileDialogFilter()) + QStringLiteral(";;All files (*)");
  const QStringList paths = QFileDialog::getOpenFileNames(this, tr("Open Files"), QString(), filter);
  // A cancelled choice keeps what the window shows.
  if (paths.isEmpty()) return;
  loadFiles(paths);
}

void groupViewer::loadFiles(const QStringList& paths) {
  std::vector<std::string> bytes;
  for (const QString& path : paths) bytes.push_back(pathBytes(path));
  loadFilePaths(bytes);
}

void groupViewer::loadFilePaths(const std::vector<std::string>& paths) {
  if (paths.empty()) return;
  if (paths.size() > 1) {
    loadSeveralFiles(paths);
    return;
  }
  const std::string& path = paths.front();
  if (isGroupFile(path)) {
    loadGroupFile(path);
  } else {
    loadCurveFile(path);
  }
}

void groupViewer::loadCurveFile(const std::string& path) {
  clearViewers(grid, viewers);
  mappedFiles_->clear();
  WaitCursor wait;
  LoadedWire loaded;
  const SubViewer* viewer = addLoadedViewer(*this, path, LoadShare{1, drawingReserve(*this, 1)}, mappedFiles_, loaded);
  settleCameras(false, framedOnLoad(loaded.format));
  if (viewStyle().coloring == CurveColoring::value) callViewStyle();

  const QString name = shownName(path);
  setWindowTitle(name);
  LoadTotals totals;
  addToTotals(totals, loaded, *viewer);
  showStatus(QString::fromStdString(loadStatusLine(utf8(name), totals, loaded.opened, loaded.message)));
  showCurveCounts();
}

void groupViewer::loadGroupFile(const std::string& path) {
  clearViewers(grid, viewers);
  mappedFiles_->clear();
  WaitCursor wait;
  const std::string& groupPath = path;
  const GroupFile group = readGroupFile(groupPath);

  const QString title = shownName(path);
  setWindowTitle(title);
  const std::string snapshotName = groupSnapshotNameFor(groupPath);
  groupSnapshotName = shownPath(snapshotName);
  writeLine("png_file : " + snapshotName);
  GridStatus status;
  const std::string problem = reportGroupProblem(groupPath, group);
  if (!problem.empty()) status.problem = utf8(title) + ": " + problem;
  if (!group.opened) {
    showStatus(QString::fromStdString(status.problem));
    return;
  }

  // Unlinked cameras leave each viewer its own scene, and its own frame to draw in.
  const bool linked = linkCamerasAction->isChecked();
  const LoadShare share{linked ? group.names.size() : 1, drawingReserve(*this, group.names.size())};
  for (std::size_t i = 0; i < group.names.size(); ++i) {
    addGridMember(*this, group.names[i], group.curvePaths[i], group.names[i], share, mappedFiles_, status);
  }
  if (linked) coupleViewers();
  settleCameras(linked, status.frame);
  // The volumes the group names, each under the curve files after it.
  const QString volumeProblem = volumes_->openVolumesOf(group.volumePaths);
  if (status.problem.empty()) status.problem = utf8(volumeProblem);
  status.totals.files = group.names.size();
  if (viewStyle().coloring == CurveColoring::value) callViewStyle();
  showStatus(QString::fromStdString(loadStatusLine(utf8(title), status.totals, true, status.problem)));
  showCurveCounts();
}

void groupViewer::loadSeveralFiles(const std::vector<std::string>& paths) {
  clearViewers(grid, viewers);
  mappedFiles_->clear();
  WaitCursor wait;
  // A group among the files brings the curve files it names, in its order. All of them draw
  // together, so they are counted before the first is read.
  struct Entry {
    std::string path;
    bool group = false;
    GroupFile names;  // of a group
    std::vector<std::string> members;
    std::vector<std::string> volumes;  // of each member: the volume a group names for it
  };
  std::vector<Entry> entries;
  std::size_t members = 0;
  for (const std::string& path : paths) {
    Entry entry{path, isGroupFile(path), {}, {path}, {}};
    if (entry.group) {
      entry.names = readGroupFile(path);
      entry.members = entry.names.curvePaths;
      entry.volumes = entry.names.volumePaths;
    }
    entry.volumes.resize(entry.members.size());
    members += entry.members.size();
    entries.push_back(std::move(entry));
  }
  const bool linked = linkCamerasAction->isChecked();
  const LoadShare share{linked ? members : 1, drawingReserve(*this, members)};
  GridStatus status;
  std::vector<std::string> volumes;  // of each viewer
  for (const Entry& entry : entries) {
    if (entry.group) {
      const std::string problem = reportGroupProblem(entry.path, entry.names);
      if (!problem.empty() && status.problem.empty()) status.problem = utf8(shownName(entry.path)) + ": " + problem;
    }
    for (const std::string& member : entry.members) {
      addGridMember(*this, member, member, fileNameOf(member), share, mappedFiles_, status);
    }
    volumes.insert(volumes.end(), entry.volumes.begin(), entry.volumes.end());
  }
  if (linked) coupleViewers();
  settleCameras(linked, status.frame);
  const QString volumeProblem = volumes_->openVolumesOf(volumes);
  if (status.problem.empty()) status.problem = utf8(volumeProblem);
  if (viewStyle().coloring == CurveColoring::value) callViewStyle();

  const QString title = QStringLiteral("%1 files").arg(viewers.size());
  setWindowTitle(title);
  status.totals.files = 0;  // the title counts them already
  showStatus(QString::fromStdString(loadStatusLine(utf8(title), status.totals, true, status.problem)));
  showCurveCounts();
}

void groupViewer::coupleViewers() {
  for (std::size_t i = 0; i < viewers.size(); ++i) {
    for (std::size_t j = 0; j < viewers.size(); ++j) {
      if (j == i) continue;
      connect(viewers[i], SIGNAL(Viewer_Frame(qglviewer::ManipulatedCameraFrame*)), viewers[j],
              SLOT(updateFrame(qglviewer::ManipulatedCameraFrame*)));
    }
  }
}

void groupViewer::settleCameras(bool coupled, bool frame) {
  // The first page of a grid too large for the window; its cells give the viewers' shape.
  layOutPages(0);
  // Asked first: the starting camera answers with the scene the base class gave it.
  bool outOfSight = frame;
  WireBounds all;
  std::vector<WireBounds> own(viewers.size());
  const double aspect = cellAspectRatio(grid, pages_.endViewer(0, viewers.size()));
  for (std::size_t i = 0; i < viewers.size(); ++i) {
    own[i] = viewers[i]->sceneBox();
    all.add(own[i]);
    if (!own[i].empty && !viewers[i]->wireInDefaultView()) outOfSight = true;
  }
  for (std::size_t i = 0; i < viewers.size(); ++i) {
    // Coupled cameras share one scene, so they turn, zoom and frame alike. A camera that is
    // not framed keeps its place and direction; its clipping planes follow the scene.
    const bool set = viewers[i]->setSceneBounds(coupled ? all : own[i]);
    // The viewers are not laid out yet; their cells tell the shape they will have.
    if (set && outOfSight) viewers[i]->frameScene(aspect);
  }
}

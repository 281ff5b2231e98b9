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

#include <QGLViewer/camera.h>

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
#include "member_reader.h"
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

// Gives `viewer` what the load of `path` brought: its model or its compact store, whose mapped
// file `watch` then watches, and the values and names that came with it.
void fillViewer(SubViewer* viewer, const std::string& path, LoadedWire& loaded, MappedFileWatch* watch) {
  // The load's model is discarded right after, so it moves on instead of being copied.
  viewer->setCurves(loaded.store, std::move(loaded.model));
  viewer->replaceValues(std::move(loaded.values));
  viewer->setLengthUnit(lengthUnitOf(loaded.format));
  viewer->trxArrays = loaded.trx;
  viewer->curveGroups = loaded.groups;
  if (loaded.file != nullptr) {
    // A TRX folder's points are a file of the folder: that file is the one watched.
    const bool folder = loaded.trx != nullptr && QFileInfo(shownPath(path)).isDir();
    const std::string inside = folder ? "/" + loaded.trx->positions.entry : std::string();
    watch->watch(viewer, shownPath(path + inside), shownName(path) + shownPath(inside), loaded.file);
  }
}

// The values' own message, after the load's: one line on standard error, and the load's
// message when it has none.
void reportValuesMessage(const std::string& path, LoadedWire& loaded) {
  if (loaded.valuesMessage.empty()) return;
  std::cerr << printablePath(path) << ": " << loaded.valuesMessage << '\n' << std::flush;
  if (loaded.message.empty()) loaded.message = loaded.valuesMessage;
}

// A new viewer at the next grid place, with the View menu's choices, named after `path`; its
// curves come later (fillViewer), and the window's dissection with adoptViewer.
SubViewer* addViewer(groupViewer& window, const std::string& path) {
  auto* viewer = new SubViewer();
  viewer->hide();
  window.viewers.push_back(viewer);
  viewer->sourcePath = shownPath(path);
  viewer->style = window.viewStyle();  // the View menu's choices hold for new viewers too
  placeViewer(window.grid, viewer, window.viewers.size() - 1);
  return viewer;
}

// Reads `path` through the one load path, with its progress dialog, for a viewer that
// shares the window as `share` says.
LoadedWire loadShared(groupViewer& window, const std::string& path, const LoadShare& share) {
  LoadProgress progress(&window, shownName(path));
  LoadOptions options = progress.options();
  options.viewersPerFrame = share.viewersPerFrame;
  options.reserveBytes = share.reserveBytes;
  return loadWire(path, options);
}

// Reads `path` into a new viewer at the next grid place.
SubViewer* addLoadedViewer(groupViewer& window, const std::string& path, const LoadShare& share,
                           MappedFileWatch* watch, LoadedWire& loaded) {
  loaded = loadShared(window, path, share);
  SubViewer* viewer = addViewer(window, path);
  fillViewer(viewer, path, loaded, watch);
  window.adoptViewer(viewer);  // the window's dissection, for its curves and their groups
  reportValuesMessage(path, loaded);
  return viewer;
}

// A member's name line and snapshot name line. A curve file's lines are echoed as they always
// were; the names of the streamline and mesh formats are shown as messages show names, one
// line each.
void writeMemberLines(const std::string& nameLine) {
  const std::string snapshot = snapshotNameFor(nameLine);
  const bool curveFile = detectCurveFormat(nameLine, {}) == CurveFormat::cve;
  writeLine(curveFile ? nameLine : printableText(nameLine));
  writeLine("png file : " + (curveFile ? snapshot : printableText(snapshot)));
}

// A group file that cannot be read shows no viewer; one whose names fail partway shows the
// viewers of the names before the fault, as a curve file that ends early shows its leading
// curves. Either way the reason is one line on standard error (`report`); returns it for the
// status line.
std::string groupProblem(const GroupFile& group) {
  if (group.complete()) return std::string();
  return group.opened ? group.problem : group.problem + " (curve group file; no viewer shown)";
}

void reportGroupProblem(const std::string& path, const std::string& problem) {
  if (!problem.empty()) std::cerr << printablePath(path) << ": " << problem << '\n' << std::flush;
}

// The same camera: where a coupled grid's first viewer still is.
bool sameCamera(const qglviewer::Camera& camera, const qglviewer::Vec& position, const qglviewer::Quaternion& orientation) {
  const qglviewer::Vec p = camera.position();
  const qglviewer::Quaternion q = camera.orientation();
  return p.x == position.x && p.y == position.y && p.z == position.z && q[0] == orientation[0] &&
         q[1] == orientation[1] && q[2] == orientation[2] && q[3] == orientation[3];
}

}  // namespace

// One member of a grid: its name line as given, its curve file, and the name its problem is
// told under in the status line.
struct GridMember {
  std::string nameLine;
  std::string path;
  std::string statusName;
};

// A group file's problem among several files: told before the member at `before` (the end
// when there is none after it).
struct GridProblem {
  std::size_t before = 0;
  std::string path;
  std::string what;
};

// The load of a grid: every member gets its viewer at once, the members of the first page are
// read and shown, and a grid of several pages in a window on screen reads the others after,
// on a thread of its own (the page shown first), so the window is drawn and answers meanwhile.
// Whatever the order of the reads, the members' lines go to standard output, their messages
// to standard error and their counts into the status line in the grid's order, as a load of
// every member at once gives them.
class GridLoad : public QObject {
 public:
  GridLoad(groupViewer& window, std::vector<GridMember> members, std::vector<GridProblem> problems, GridStatus status,
           std::string title, std::size_t filesInLine)
      : QObject(&window), window_(window), members_(std::move(members)), problems_(std::move(problems)),
        status_(std::move(status)), title_(std::move(title)), filesInLine_(filesInLine),
        loaded_(members_.size()), echo_(members_.size()), arrived_(members_.size(), false) {}

  void start(const std::vector<std::string>& volumes);
  bool reading() const { return drained_ < members_.size(); }
  bool pending(std::size_t member) const { return member < arrived_.size() && !arrived_[member]; }
  void prefer(std::size_t first, std::size_t end) {
    if (reader_ != nullptr) reader_->prefer(first, end);
  }

 private:
  void arrive(std::size_t member, LoadedWire loaded, std::string echo);
  void arrived(std::vector<MemberReader::Read>& reads);
  void takeBatch(std::vector<MemberReader::Read>& reads);
  void drain();
  void tellProblems(std::size_t before);
  void showProgress();
  void finish();

  groupViewer& window_;
  std::vector<GridMember> members_;
  std::vector<GridProblem> problems_;
  GridStatus status_;
  std::string title_;
  std::size_t filesInLine_ = 0;
  std::vector<LoadedWire> loaded_;  // arrived, not yet told
  std::vector<std::string> echo_;
  std::vector<bool> arrived_;
  std::size_t drained_ = 0;  // members told, in the grid's order
  std::size_t readFirst_ = 0;  // the leading members, read before the others, their lines told as read
  std::string volumeProblem_;
  WireBounds all_;  // of the members arrived, for coupled cameras
  bool outOfSight_ = false;  // some member's wire: then the coupled grid is framed
  bool finished_ = false;    // the load's status line is shown
  bool arriving_ = false;    // a batch of reads is being taken
  std::vector<MemberReader::Read> waiting_;  // handed over meanwhile
  // The coupled camera as the load left it: a member arriving later frames the grid only
  // while nobody has moved it since.
  qglviewer::Vec position_;
  qglviewer::Quaternion orientation_;
  std::unique_ptr<MemberReader> reader_;
};

void GridLoad::start(const std::vector<std::string>& volumes) {
  groupViewer& window = window_;
  const std::size_t count = members_.size();
  // Unlinked cameras leave each viewer its own scene, and its own frame to draw in.
  const bool linked = window.linkCamerasAction->isChecked();
  const LoadShare share{linked ? count : 1, drawingReserve(window, count)};
  window.viewers.reserve(count);
  for (const GridMember& member : members_) {
    SubViewer* viewer = addViewer(window, member.path);
    viewer->setSnapshotName(QString::fromStdString(snapshotNameFor(member.nameLine)));
    // The window's dissection from the start: curves that arrive later find their share of it
    // as a viewer's new curves do.
    window.adoptViewer(viewer);
  }
  window.layOutPages(0);
  // Off screen there is no first page to show early: every member is read now.
  const bool later = window.readMembersLater && window.isVisible() && window.pageCount() > 1;
  const std::size_t now = later ? window.pages_.endViewer(0, count) : count;
  readFirst_ = now;
  for (std::size_t i = 0; i < now; ++i) {
    tellProblems(i);
    writeMemberLines(members_[i].nameLine);
    arrive(i, loadShared(window, members_[i].path, share), std::string());
    drain();
  }
  // The members read couple now (every member, when all are read), each later one as it arrives.
  if (linked) window.coupleViewers();
  // As settleCameras finds it: a wire out of sight of the starting camera frames the grid.
  outOfSight_ = status_.frame;
  for (std::size_t i = 0; i < now; ++i) {
    const WireBounds own = window.viewers[i]->sceneBox();
    all_.add(own);
    if (!own.empty && !window.viewers[i]->wireInDefaultView()) outOfSight_ = true;
  }
  window.settleCameras(linked, status_.frame);
  if (!window.viewers.empty()) {
    position_ = window.viewers.front()->camera()->position();
    orientation_ = window.viewers.front()->camera()->orientation();
  }
  // The volumes the files name, each under the curve files after it.
  volumeProblem_ = utf8(window.volumes_->openVolumesOf(volumes));
  if (!later) {
    finish();
    return;
  }
  std::vector<std::string> paths;
  for (const GridMember& member : members_) paths.push_back(member.path);
  std::vector<bool> wanted(count, true);
  std::fill(wanted.begin(), wanted.begin() + static_cast<std::ptrdiff_t>(now), false);
  LoadOptions options;
  options.viewersPerFrame = share.viewersPerFrame;
  options.reserveBytes = share.reserveBytes;
  reader_ = std::make_unique<MemberReader>(std::move(paths), wanted, options,
                                           [this](std::vector<MemberReader::Read>& reads) { arrived(reads); });
  reader_->prefer(window.pages_.firstViewer(window.page_), window.pages_.endViewer(window.page_, count));
  showProgress();
}

// The member's viewer gets its curves; its lines and counts wait for the members before it.
void GridLoad::arrive(std::size_t member, LoadedWire loaded, std::string echo) {
  SubViewer* viewer = window_.viewers[member];
  fillViewer(viewer, members_[member].path, loaded, window_.mappedFiles_);
  // Named groups (a TRX file's) join the Dissection menu's list as they arrive.
  if (viewer->curveGroups != nullptr) window_.adoptViewer(viewer);
  loaded_[member] = std::move(loaded);
  echo_[member] = std::move(echo);
  arrived_[member] = true;
  // A member read later joins the coupled cameras where they are now.
  if (member >= readFirst_ && window_.linkCamerasAction->isChecked()) {
    window_.coupleViewer(member);
    viewer->updateFrame(window_.viewers.front()->camera()->frame());
  }
}

void GridLoad::arrived(std::vector<MemberReader::Read>& reads) {
  // Reads handed over inside a batch (its values worked out with their progress let events in)
  // wait for the batch to end: a viewer's curves do not change under the batch's work.
  for (MemberReader::Read& read : reads) waiting_.push_back(std::move(read));
  if (arriving_) return;
  arriving_ = true;
  while (!waiting_.empty()) {
    std::vector<MemberReader::Read> batch;
    batch.swap(waiting_);
    takeBatch(batch);
  }
  arriving_ = false;
}

void GridLoad::takeBatch(std::vector<MemberReader::Read>& reads) {
  groupViewer& window = window_;
  const double aspect = cellAspectRatio(window.grid, window.pages_.endViewer(0, window.viewers.size()));
  // Framed as the load of every member at once frames them, as long as nobody moved the camera.
  const bool untouched = !window.viewers.empty() && sameCamera(*window.viewers.front()->camera(), position_, orientation_);
  const WireBounds before = all_;
  // As the cameras are linked now: Link Cameras may have changed since the load began.
  const bool linked = window.linkCamerasAction->isChecked();
  for (MemberReader::Read& read : reads) {
    SubViewer* viewer = window.viewers[read.member];
    const bool frame = framedOnLoad(read.loaded.format);
    arrive(read.member, std::move(read.loaded), std::move(read.echo));
    const WireBounds own = viewer->sceneBox();
    const bool hidden = !own.empty && !viewer->wireInDefaultView();
    all_.add(own);
    if (linked) {
      // Seen with the camera the load left, which is the starting one unless it framed.
      outOfSight_ = outOfSight_ || frame || hidden;
    } else if (viewer->setSceneBounds(own) && (frame || hidden)) {
      viewer->frameScene(aspect);
    }
    viewer->update();
  }
  if (linked && !(all_.empty || (!before.empty && all_.min == before.min && all_.max == before.max))) {
    for (SubViewer* viewer : window.viewers) {
      if (viewer->setSceneBounds(all_) && outOfSight_ && untouched) viewer->frameScene(aspect);
      viewer->update();
    }
    position_ = window.viewers.front()->camera()->position();
    orientation_ = window.viewers.front()->camera()->orientation();
  }
  if (window.viewStyle().coloring == CurveColoring::value) window.callViewStyle();
  drain();
  if (reading()) showProgress();
}

// The members arrived in the grid's order: their lines, messages and counts.
void GridLoad::drain() {
  for (; drained_ < members_.size() && arrived_[drained_]; ++drained_) {
    const GridMember& member = members_[drained_];
    LoadedWire& loaded = loaded_[drained_];
    if (drained_ >= readFirst_) {
      tellProblems(drained_);
      writeMemberLines(member.nameLine);
      std::cout << echo_[drained_] << std::flush;
      if (!loaded.message.empty()) std::cerr << printablePath(member.path) << ": " << loaded.message << '\n' << std::flush;
    }
    reportValuesMessage(member.path, loaded);
    status_.add(member.statusName, loaded, *window_.viewers[drained_]);
    loaded = LoadedWire();
    std::string().swap(echo_[drained_]);
  }
  // Once: a drain inside another (the values worked out for the members arrived can let the
  // next reads in) finishes the load for both.
  if (drained_ == members_.size() && reader_ != nullptr && !finished_) finish();
}

void GridLoad::tellProblems(std::size_t before) {
  for (const GridProblem& problem : problems_) {
    if (problem.before != before) continue;
    reportGroupProblem(problem.path, problem.what);
    if (status_.problem.empty()) status_.problem = utf8(shownName(problem.path)) + ": " + problem.what;
  }
}

// "name: 12 of 200 files read" while the others are read.
void GridLoad::showProgress() {
  std::size_t read = 0;
  for (const bool member : arrived_) read += member ? 1 : 0;
  window_.showStatus(QStringLiteral("%1: %2 of %3 files read")
                         .arg(QString::fromStdString(title_))
                         .arg(read)
                         .arg(members_.size()));
}

void GridLoad::finish() {
  finished_ = true;
  tellProblems(members_.size());
  if (status_.problem.empty()) status_.problem = volumeProblem_;
  status_.totals.files = filesInLine_;
  if (window_.viewStyle().coloring == CurveColoring::value) window_.callViewStyle();
  window_.showStatus(QString::fromStdString(loadStatusLine(title_, status_.totals, true, status_.problem)));
  window_.showCurveCounts();
}

namespace {

}  // namespace

void groupViewer::callLoadWire() {
  stopReadingMembers();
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
  stopReadingMembers();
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
  stopReadingMembers();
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
  stopReadingMembers();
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
  const std::string problem = groupProblem(group);
  reportGroupProblem(groupPath, problem);
  if (!problem.empty()) status.problem = utf8(title) + ": " + problem;
  if (!group.opened) {
    showStatus(QString::fromStdString(status.problem));
    return;
  }
  std::vector<GridMember> members;
  for (std::size_t i = 0; i < group.names.size(); ++i) members.push_back({group.names[i], group.curvePaths[i], group.names[i]});
  gridLoad_ = new GridLoad(*this, std::move(members), {}, std::move(status), utf8(title), group.names.size());
  gridLoad_->start(group.volumePaths);
}

void groupViewer::loadSeveralFiles(const std::vector<std::string>& paths) {
  stopReadingMembers();
  clearViewers(grid, viewers);
  mappedFiles_->clear();
  WaitCursor wait;
  // A group among the files brings the curve files it names, in its order, and the volume it
  // names for each; its problem is told before them.
  std::vector<GridMember> members;
  std::vector<GridProblem> problems;
  std::vector<std::string> volumes;  // of each viewer
  for (const std::string& path : paths) {
    if (!isGroupFile(path)) {
      members.push_back({path, path, fileNameOf(path)});
      volumes.emplace_back();
      continue;
    }
    const GroupFile group = readGroupFile(path);
    const std::string problem = groupProblem(group);
    if (!problem.empty()) problems.push_back({members.size(), path, problem});
    for (const std::string& member : group.curvePaths) members.push_back({member, member, fileNameOf(member)});
    std::vector<std::string> named = group.volumePaths;
    named.resize(group.curvePaths.size());
    volumes.insert(volumes.end(), named.begin(), named.end());
  }
  const QString title = QStringLiteral("%1 files").arg(members.size());
  setWindowTitle(title);
  // The title counts the files already.
  gridLoad_ = new GridLoad(*this, std::move(members), std::move(problems), GridStatus(), utf8(title), 0);
  gridLoad_->start(volumes);
}

bool groupViewer::readingMembers() const { return gridLoad_ != nullptr && gridLoad_->reading(); }

bool groupViewer::memberPending(std::size_t index) const { return gridLoad_ != nullptr && gridLoad_->pending(index); }

void groupViewer::preferShownMembers(std::size_t first, std::size_t end) {
  if (gridLoad_ != nullptr) gridLoad_->prefer(first, end);
}

void groupViewer::stopReadingMembers() {
  delete gridLoad_;
  gridLoad_ = nullptr;
}

namespace {

void connectCameras(SubViewer* from, SubViewer* to) {
  QObject::connect(from, SIGNAL(Viewer_Frame(qglviewer::ManipulatedCameraFrame*)), to,
                   SLOT(updateFrame(qglviewer::ManipulatedCameraFrame*)));
}

}  // namespace

// A viewer still waiting for its file couples once it is read (coupleViewer): a page's
// viewers are not kept waiting for a million connections of the others.
void groupViewer::coupleViewers() {
  for (std::size_t i = 0; i < viewers.size(); ++i) {
    if (memberPending(i)) continue;
    for (std::size_t j = 0; j < viewers.size(); ++j) {
      if (j != i && !memberPending(j)) connectCameras(viewers[i], viewers[j]);
    }
  }
}

void groupViewer::coupleViewer(std::size_t index) {
  for (std::size_t j = 0; j < viewers.size(); ++j) {
    if (j == index || memberPending(j)) continue;
    connectCameras(viewers[index], viewers[j]);
    connectCameras(viewers[j], viewers[index]);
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

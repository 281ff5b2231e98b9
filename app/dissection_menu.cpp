#include "dissection_menu.h"

#include <QAction>
#include <QActionGroup>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGLViewer/camera.h>
#include <QInputDialog>
#include <QKeySequence>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <utility>

#include "curve_export.h"
#include "dissection_file.h"
#include "dissection_filter.h"
#include "dissection_work.h"
#include "groups_menu.h"
#include "length_window_dialog.h"
#include "region_list_dialog.h"
#include "region_placement.h"
#include "sub_viewer.h"
#include "utf8_text.h"

namespace {

// A new region's radius (a box's half side) is this share of half the height the viewer
// shows at the focus: small enough to pick out a bundle, large enough to see and grab, at any
// zoom.
constexpr double kRegionShareOfView = 0.1;
// Undo goes back this many changes at most.
constexpr std::size_t kUndoSteps = 100;
// A slab turned on for the first time is this share of the scene radius thick.
constexpr double kSlabShareOfScene = 0.2;

// Tells which viewer the person works in: the one last clicked or given the focus.
class ActiveViewerWatcher : public QObject {
 public:
  ActiveViewerWatcher(QObject* parent, std::function<void(SubViewer*)> onActive)
      : QObject(parent), onActive_(std::move(onActive)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::FocusIn) {
      onActive_(static_cast<SubViewer*>(watched));
    }
    return false;
  }

 private:
  std::function<void(SubViewer*)> onActive_;
};

enum SlabFacing { facingCamera = 0, acrossX = 1, acrossY = 2, acrossZ = 3 };

double sceneRadiusOf(const SubViewer* viewer) {
  const double radius = viewer != nullptr ? viewer->camera()->sceneRadius() : 1.0;
  return radius > 0.0 && std::isfinite(radius) ? radius : 1.0;
}

// Half the height of what the viewer shows, in scene units, at the depth of `at`; the scene
// radius where the view tells none (no viewer yet, or one not laid out).
double visibleHalfHeight(const SubViewer* viewer, const Vec3d& at) {
  if (viewer == nullptr || viewer->height() <= 0) return sceneRadiusOf(viewer);
  const double half = 0.5 * viewer->height() * viewer->camera()->pixelGLRatio(qglviewer::Vec(at.x, at.y, at.z));
  return half > 0.0 && std::isfinite(half) ? half : sceneRadiusOf(viewer);
}

// What the status bar says of a slab: "slab 5 mm thick, facing the camera", "slab 5 mm thick
// across Z, at z = 12 mm", or across any other direction; empty while it is off.
QString slabStatus(const Slab& slab, const QString& unit) {
  if (!slab.on) return QString();
  const QString u = unit.isEmpty() ? QString() : QStringLiteral(" ") + unit;
  const QString thick = QStringLiteral("slab %1%2 thick").arg(QString::number(slab.thickness, 'g', 4), u);
  if (slab.followsCamera) return thick + QStringLiteral(", facing the camera");
  const Vec3d& n = slab.normal;
  const struct {
    bool along;
    const char* axis;
    double at;
  } axes[] = {{n.y == 0 && n.z == 0 && n.x != 0, "x", slab.centre.x},
              {n.x == 0 && n.z == 0 && n.y != 0, "y", slab.centre.y},
              {n.x == 0 && n.y == 0 && n.z != 0, "z", slab.centre.z}};
  for (const auto& a : axes) {
    if (a.along) {
      return thick + QStringLiteral(" across %1, at %2 = %3%4")
                         .arg(QString::fromLatin1(a.axis).toUpper(), QLatin1String(a.axis), QString::number(a.at, 'g', 6), u);
    }
  }
  return thick + QStringLiteral(" across (%1, %2, %3)")
                     .arg(QString::number(n.x, 'g', 3), QString::number(n.y, 'g', 3), QString::number(n.z, 'g', 3));
}

}  // namespace

DissectionMenu::DissectionMenu(MenuHost host, QMenu* fileMenu, QMenuBar* menuBar, QAction* before)
    : QObject(host.window), host_(std::move(host)) {
  addFileEntries(fileMenu);
  addDissectionEntries(menuBar, before);
  connectEntries();
  activeWatcher_ = new ActiveViewerWatcher(this, [this](SubViewer* viewer) { active_ = viewer; });
  curveCounts_ = new QLabel;
  curveCounts_->setObjectName(QStringLiteral("curveCounts"));
  host_.window->statusBar()->addPermanentWidget(curveCounts_);
  slabLabel_ = new QLabel;
  slabLabel_->setObjectName(QStringLiteral("slab"));
  host_.window->statusBar()->addPermanentWidget(slabLabel_);
  groups_ = new GroupsMenu(
      actions_.menu, [this] { return dissection(); }, [this](const Dissection& d) { useDissection(d); }, host_.viewers,
      this);
}

DissectionMenu::~DissectionMenu() = default;

void DissectionMenu::addFileEntries(QMenu* fileMenu) {
  actions_.save = new QAction(QString::fromUtf8("Save Dissection\u2026"), this);
  actions_.load = new QAction(QString::fromUtf8("Load Dissection\u2026"), this);
  actions_.exportShown = new QAction(QString::fromUtf8("Export Shown Curves\u2026"), this);
  fileMenu->addSeparator();
  fileMenu->addAction(actions_.save);
  fileMenu->addAction(actions_.load);
  fileMenu->addAction(actions_.exportShown);
}

void DissectionMenu::addDissectionEntries(QMenuBar* menuBar, QAction* before) {
  actions_.menu = new QMenu(tr("&Dissection"), host_.window);
  menuBar->insertMenu(before, actions_.menu);
  const auto entry = [this](const char* text) {
    auto* action = new QAction(QString::fromUtf8(text), this);
    actions_.menu->addAction(action);
    return action;
  };
  actions_.includeSphere = entry("Include Sphere");
  actions_.includeBox = entry("Include Box");
  actions_.excludeSphere = entry("Exclude Sphere");
  actions_.excludeBox = entry("Exclude Box");
  actions_.menu->addSeparator();
  actions_.slab = entry("Slab");
  actions_.slab->setCheckable(true);
  actions_.slabThickness = entry("Slab Thickness\u2026");
  actions_.slabFacingCamera = entry("Slab Facing the Camera");
  actions_.slabAcrossX = entry("Slab Across X");
  actions_.slabAcrossY = entry("Slab Across Y");
  actions_.slabAcrossZ = entry("Slab Across Z");
  auto* facing = new QActionGroup(this);
  for (QAction* a : {actions_.slabFacingCamera, actions_.slabAcrossX, actions_.slabAcrossY, actions_.slabAcrossZ}) {
    a->setCheckable(true);
    facing->addAction(a);
  }
  actions_.slabFacingCamera->setChecked(true);
  actions_.menu->addSeparator();
  actions_.lengthWindow = entry("Length Window\u2026");
  actions_.clear = entry("Clear");
  actions_.menu->addSeparator();
  actions_.link = entry("Link Dissection");
  actions_.link->setCheckable(true);
  actions_.link->setChecked(true);
  actions_.menu->addSeparator();
  actions_.regions = entry("Regions\u2026");
  actions_.undo = entry("Undo");
  actions_.undo->setShortcut(QKeySequence::Undo);
}

void DissectionMenu::connectEntries() {
  const Actions& a = actions_;
  const auto on = [this](QAction* action, std::function<void()> run) {
    connect(action, &QAction::triggered, this, [run = std::move(run)] { run(); });
  };
  on(a.includeSphere, [this] { addRegionAtFocus(Region::Shape::sphere, Region::Kind::include); });
  on(a.includeBox, [this] { addRegionAtFocus(Region::Shape::box, Region::Kind::include); });
  on(a.excludeSphere, [this] { addRegionAtFocus(Region::Shape::sphere, Region::Kind::exclude); });
  on(a.excludeBox, [this] { addRegionAtFocus(Region::Shape::box, Region::Kind::exclude); });
  connect(a.slab, &QAction::triggered, this, [this](bool checked) { editSlab(checked, -1); });
  on(a.slabThickness, [this] { chooseSlabThickness(); });
  on(a.slabFacingCamera, [this] { editSlab(true, facingCamera); });
  on(a.slabAcrossX, [this] { editSlab(true, acrossX); });
  on(a.slabAcrossY, [this] { editSlab(true, acrossY); });
  on(a.slabAcrossZ, [this] { editSlab(true, acrossZ); });
  on(a.lengthWindow, [this] { chooseLengthWindow(); });
  on(a.regions, [this] { editRegions(); });
  on(a.undo, [this] { undo(); });
  on(a.clear, [this] { useDissection(Dissection{}); });
  connect(a.link, &QAction::toggled, this, [this](bool checked) { link(checked); });
  on(a.save, [this] { chooseSaveFile(); });
  on(a.load, [this] {
    const QString path = QFileDialog::getOpenFileName(host_.window, tr("Load Dissection"), QString(),
                                                      tr("Dissections (*.json);;All files (*)"));
    if (!path.isEmpty()) loadFile(path);
  });
  on(a.exportShown, [this] { chooseExportFile(); });
}

// A name without a suffix gets ".json", so the Load dialog's filter shows the file.
void DissectionMenu::chooseSaveFile() {
  QFileDialog dialog(host_.window, tr("Save Dissection"), QString(), tr("Dissections (*.json)"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setDefaultSuffix(QStringLiteral("json"));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  const QString path = dialog.selectedFiles().constFirst();
  if (!path.isEmpty()) saveFile(path);
}

void DissectionMenu::chooseExportFile() {
  if (activeViewer() == nullptr) {
    host_.showStatus(tr("no wire to export"));
    return;
  }
  QString chosenFilter;
  const QString tck = tr("MRtrix tracks (*.tck)");
  const QString cve = tr("Curve files (*.cve)");
  const QString trx = tr("TRX tractograms (*.trx)");
  QString path = QFileDialog::getSaveFileName(host_.window, tr("Export Shown Curves"), QString(),
                                              tck + ";;" + cve + ";;" + trx, &chosenFilter);
  if (path.isEmpty()) return;
  // A name without the extension takes the one of the chosen filter.
  if (!exportableExtension(utf8(path))) {
    path += chosenFilter == cve ? QStringLiteral(".cve") : chosenFilter == trx ? QStringLiteral(".trx") : QStringLiteral(".tck");
  }
  exportShownCurves(path);
}

SubViewer* DissectionMenu::activeViewer() const {
  if (active_ != nullptr && std::find(viewers().begin(), viewers().end(), active_.data()) != viewers().end()) {
    return active_.data();
  }
  return viewers().empty() ? nullptr : viewers().front();
}

Dissection DissectionMenu::dissection() const {
  if (actions_.link->isChecked() || activeViewer() == nullptr) return shared_;
  return activeViewer()->dissection();
}

void DissectionMenu::useDissection(const Dissection& dissection) { changeDissection(dissection); }

void DissectionMenu::changeDissection(const Dissection& dissection, std::function<void()> applied, const QString& cancelledLine) {
  mouseEditing_ = false;
  applyDissection(
      dissection,
      [this, dissection, applied = std::move(applied)](const Dissection& before) {
        if (!(before == dissection)) {
          undo_.push_back(before);
          if (undo_.size() > kUndoSteps) undo_.erase(undo_.begin());
        }
        if (applied) applied();
      },
      cancelledLine);
}

void DissectionMenu::undo() {
  if (undo_.empty()) {
    host_.showStatus(tr("nothing to undo in the dissection"));
    return;
  }
  mouseEditing_ = false;
  const std::size_t steps = undo_.size();
  applyDissection(undo_.back(), [this, steps](const Dissection&) {
    if (undo_.size() == steps) undo_.pop_back();
  });
}

void DissectionMenu::editRegions() {
  SubViewer* viewer = activeViewer();
  const QString unit = viewer != nullptr ? QString::fromStdString(viewer->lengthUnit()) : QString();
  Dissection d = dissection();
  RegionListDialog dialog(d.regions, unit, host_.window);
  if (dialog.exec() != QDialog::Accepted) return;
  QString problem;
  d.regions = dialog.regions(problem);
  useDissection(d);
  if (!problem.isEmpty()) host_.reportProblem(problem);
}

namespace {

// Work an apply leaves to another thread: this many regions to look up, or on a set of this
// many curves the index to build or every length to measure. Below that, it takes a moment on
// the GUI thread and is done at once (a drag of one region always is).
constexpr std::size_t kRegionsOffThread = 64;

}  // namespace

std::size_t& DissectionMenu::curvesOffThread() {
  static std::size_t curves = 100000;
  return curves;
}

std::vector<SubViewer*> DissectionMenu::editedViewers() const {
  if (actions_.link->isChecked()) return viewers();
  SubViewer* viewer = activeViewer();
  return viewer != nullptr ? std::vector<SubViewer*>{viewer} : std::vector<SubViewer*>{};
}

bool DissectionMenu::workOffThread(const std::vector<SubViewer*>& targets, const Dissection& dissection) {
  std::size_t regions = 0;
  for (SubViewer* viewer : targets) {
    const std::shared_ptr<DissectionFilter> filter = viewer->dissectionFilter();
    const DissectionFilter::Work work = filter->pendingWork(dissection);
    regions += work.regions;
    if ((work.index || work.lengths) && filter->curveCount() >= curvesOffThread()) return true;
  }
  return regions >= kRegionsOffThread;
}

void DissectionMenu::applyDissection(const Dissection& dissection, std::function<void(const Dissection& before)> applied,
                           const QString& cancelledLine) {
  if (work_ != nullptr) {
    // One at a time: the newest request stops the one under way and runs after it.
    pending_ = [this, dissection, applied, cancelledLine] { applyDissection(dissection, applied, cancelledLine); };
    work_->cancel();
    return;
  }
  auto commit = [this, dissection, applied = std::move(applied)] {
    const Dissection before = this->dissection();
    applyNow(dissection);
    if (applied) applied(before);
  };
  const std::vector<SubViewer*> targets = editedViewers();
  if (dissection.selects() && workOffThread(targets, dissection)) {
    runOffThread(targets, dissection, std::move(commit), cancelledLine);
  } else {
    commit();
  }
}

void DissectionMenu::runOffThread(const std::vector<SubViewer*>& targets, const Dissection& dissection,
                                  std::function<void()> commit, const QString& cancelledLine, const QString& label) {
  std::vector<std::shared_ptr<DissectionFilter>> filters;
  for (SubViewer* viewer : targets) filters.push_back(viewer->dissectionFilter());
  work_ = std::make_unique<DissectionWork>(host_.window, std::move(filters), dissection, host_.showStatus);
  if (!label.isEmpty()) work_->setLabel(label);
  connect(work_.get(), &DissectionWork::finished, this, [this, commit = std::move(commit), cancelledLine](bool ready) {
    const QString failure = work_->failure();
    ended_ = std::move(work_);  // it is emitting this signal: kept until the next one ends
    // The viewers this run found curves for, if any: stopped by a newer request, they wait again.
    std::vector<QPointer<SubViewer>> joining = std::move(joining_);
    joining_.clear();
    if (pending_) {
      for (const QPointer<SubViewer>& viewer : joining)
        if (viewer != nullptr) queueWaiting(viewer.data());
      const std::function<void()> next = std::move(pending_);
      pending_ = nullptr;
      next();
      return;
    }
    if (ready) {
      host_.showStatus(QString());  // the progress is over
      commit();
    } else if (!failure.isEmpty()) {
      host_.reportProblem(tr("dissection not applied: %1; the curves shown before stay").arg(failure));
    } else {
      host_.showStatus(cancelledLine.isEmpty() ? tr("dissection not applied (cancelled): the curves shown before stay")
                                               : cancelledLine);
    }
    if (!waiting_.empty()) queueWaiting(nullptr);
  });
  work_->start();
}

void DissectionMenu::giveDissection(SubViewer* viewer, const Dissection& dissection) {
  if (!dissection.selects() ||
      (!viewer->dissectionPending() && work_ == nullptr && !workOffThread({viewer}, dissection))) {
    viewer->setDissection(dissection);
    return;
  }
  viewer->holdDissection(dissection);
  queueWaiting(viewer);
}

void DissectionMenu::queueWaiting(SubViewer* viewer) {
  if (viewer != nullptr && std::find(waiting_.begin(), waiting_.end(), viewer) == waiting_.end())
    waiting_.emplace_back(viewer);
  if (waitingAsked_) return;
  waitingAsked_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        waitingAsked_ = false;
        runWaiting();
      },
      Qt::QueuedConnection);
}

void DissectionMenu::runWaiting() {
  if (work_ != nullptr) return;  // again when the work under way ends
  std::vector<SubViewer*> batch;
  std::vector<QPointer<SubViewer>> later;
  Dissection d;
  for (const QPointer<SubViewer>& viewer : waiting_) {
    if (viewer == nullptr || !viewer->dissectionPending() ||
        std::find(viewers().begin(), viewers().end(), viewer.data()) == viewers().end())
      continue;
    if (batch.empty()) d = viewer->dissection();
    if (viewer->dissection() == d) {
      batch.push_back(viewer.data());
    } else {
      later.push_back(viewer);
    }
  }
  waiting_ = std::move(later);
  if (batch.empty()) return;
  std::vector<QPointer<SubViewer>> held(batch.begin(), batch.end());
  auto commit = [this, held, d] {
    for (const QPointer<SubViewer>& viewer : held) {
      if (viewer == nullptr || !viewer->dissectionPending()) continue;
      // A viewer given another dissection meanwhile waits for a run of that one.
      if (viewer->dissection() == d) {
        viewer->setDissection(d);
      } else {
        queueWaiting(viewer.data());
      }
    }
    showCurveCounts();
    if (!waiting_.empty()) queueWaiting(nullptr);
  };
  if (!workOffThread(batch, d)) {
    commit();
    return;
  }
  QStringList names;
  for (SubViewer* viewer : batch) names << QFileInfo(viewer->sourcePath).fileName();
  const QString cancelled =
      tr("%1: dissection not applied to its curves (cancelled): none of them shown until the dissection changes")
          .arg(names.join(QStringLiteral(", ")));
  runOffThread(batch, d, std::move(commit), cancelled);
  joining_ = std::move(held);
}

void DissectionMenu::applyNow(const Dissection& dissection) {
  // A viewer whose curves were replaced while the work ran holds it until a run of its own.
  if (actions_.link->isChecked()) {
    shared_ = dissection;
    for (SubViewer* viewer : viewers()) giveDissection(viewer, dissection);
  } else if (SubViewer* viewer = activeViewer()) {
    giveDissection(viewer, dissection);
  } else {
    shared_ = dissection;
  }
  // The menu shows the slab of the dissection it edits.
  actions_.slab->setChecked(this->dissection().slab.on);
  lastSeen_ = this->dissection();
  showCurveCounts();
}

void DissectionMenu::adoptViewer(SubViewer* viewer) {
  viewer->installEventFilter(activeWatcher_);
  // Long work for the new viewer, or any while other work runs, is done off the GUI thread:
  // it shows none of its curves until its share of the dissection is found.
  giveDissection(viewer, shared_);
  // New curves of the viewer (a file read again, or read after it joined) likewise.
  viewer->onCurvesReplaced = [this](SubViewer& replaced) {
    queueWaiting(&replaced);
    return true;
  };
  if (viewer->curveGroups != nullptr) groups_->refresh();
  viewer->onDissectionEdited = [this](SubViewer& edited) {
    // A run of mouse edits is one step of Undo: the dissection before its first.
    if (!mouseEditing_) {
      undo_.push_back(lastSeen_);
      if (undo_.size() > kUndoSteps) undo_.erase(undo_.begin());
      mouseEditing_ = true;
    }
    lastSeen_ = edited.dissection();
    if (actions_.link->isChecked()) {
      shared_ = edited.dissection();
      for (SubViewer* other : viewers()) {
        if (other != &edited) giveDissection(other, shared_);
      }
    }
    showCurveCounts();
  };
}

void DissectionMenu::addRegionAtFocus(Region::Shape shape, Region::Kind kind) {
  SubViewer* viewer = activeViewer();
  const Vec3d focus = viewer != nullptr ? viewer->focus() : Vec3d{};
  const double size = kRegionShareOfView * visibleHalfHeight(viewer, focus);
  Dissection d = dissection();
  // Beside the regions at the focus already, along the camera's right, so that a new region
  // never lands on another one.
  Vec3d right{1.0, 0.0, 0.0};
  if (viewer != nullptr) {
    const qglviewer::Vec r = viewer->camera()->rightVector();
    right = {r.x, r.y, r.z};
  }
  const Vec3d at = placeNewRegion(shape, focus, size, right, d.regions);
  if (shape == Region::Shape::sphere) {
    d.regions.push_back(Region::sphere(kind, at, size));
  } else {
    d.regions.push_back(Region::box(kind, {at.x - size, at.y - size, at.z - size}, {at.x + size, at.y + size, at.z + size}));
  }
  useDissection(d);
}

void DissectionMenu::editSlab(bool on, int facing) {
  SubViewer* viewer = activeViewer();
  Dissection d = dissection();
  const bool wasOn = d.slab.on;
  if (on && !wasOn && d.slab == Slab{}) d.slab.thickness = kSlabShareOfScene * sceneRadiusOf(viewer);
  d.slab.on = on;
  if (facing < 0) {
    facing = actions_.slabFacingCamera->isChecked() ? facingCamera
             : actions_.slabAcrossX->isChecked()    ? acrossX
             : actions_.slabAcrossY->isChecked()    ? acrossY
                                                    : acrossZ;
  }
  if (on) {
    // An axis slab stays where it was put, through the focus of the moment.
    d.slab.followsCamera = facing == facingCamera;
    if (viewer != nullptr) d.slab.centre = viewer->focus();
    if (facing == acrossX) d.slab.normal = {1, 0, 0};
    if (facing == acrossY) d.slab.normal = {0, 1, 0};
    if (facing == acrossZ) d.slab.normal = {0, 0, 1};
  }
  useDissection(d);
}

void DissectionMenu::chooseSlabThickness() {
  Dissection d = dissection();
  bool ok = false;
  const double thickness = QInputDialog::getDouble(host_.window, tr("Slab Thickness"), tr("Thickness in scene units:"),
                                                   d.slab.thickness, 1e-9, 1e12, 6, &ok);
  if (!ok) return;
  d.slab.thickness = thickness;
  useDissection(d);
}

void DissectionMenu::chooseLengthWindow(int measured) {
  // The dialog shows the lengths present of either measure, as the person picks it: on a large
  // set, both are measured off the GUI thread first, the chosen one first.
  SubViewer* viewer = activeViewer();
  if (work_ != nullptr) {
    // Its filter may be the work's: the lengths are measured once that is done.
    host_.showStatus(tr("Length Window: the dissection is still being applied; open it again once it is done"));
    return;
  }
  const LengthMeasure chosen = dissection().length.measure;
  const LengthMeasure other = chosen == LengthMeasure::polyline ? LengthMeasure::smoothCurve : LengthMeasure::polyline;
  // At most one run a measure, whatever a run leaves.
  const LengthMeasure measure = measured == 0 ? chosen : other;
  if (measured < 2 && viewer != nullptr && viewer->curveCount() >= curvesOffThread()) {
    if (viewer->dissectionFilter()->lengths(measure).size() == viewer->curveCount()) {
      chooseLengthWindow(measured + 1);
      return;
    }
    Dissection measuring = viewer->dissection();
    measuring.length = LengthWindow{0.0, std::numeric_limits<double>::max(), measure};
    const QPointer<SubViewer> measuredViewer(viewer);
    // Taken up again from the event loop, not inside the end of the work.
    const auto next = [this, measuredViewer, measured] {
      QMetaObject::invokeMethod(
          this,
          [this, measuredViewer, measured] {
            if (measuredViewer != nullptr && measuredViewer == activeViewer()) chooseLengthWindow(measured + 1);
          },
          Qt::QueuedConnection);
    };
    runOffThread({viewer}, measuring, next, tr("Length Window not opened (cancelled): the curves' lengths were not measured"),
                 tr("Measuring the lengths of %1 curves").arg(viewer->curveCount()));
    return;
  }
  openLengthWindow();
}

void DissectionMenu::openLengthWindow() {
  Dissection d = dissection();
  SubViewer* viewer = activeViewer();
  const QString unit = viewer != nullptr ? QString::fromStdString(viewer->lengthUnit()) : QString();
  LengthWindowDialog dialog(d.length, host_.window, unit,
                            [viewer = QPointer<SubViewer>(viewer)](LengthMeasure measure, double& shortest, double& longest) {
                              return viewer != nullptr && viewer->lengthsPresent(measure, shortest, longest);
                            });
  if (dialog.exec() != QDialog::Accepted) return;
  d.length = dialog.window();
  useDissection(d);
}

void DissectionMenu::link(bool on) {
  // Linking again shares the active viewer's dissection; unlinking leaves each viewer the
  // copy it has, to be edited on its own from now on.
  if (on && activeViewer() != nullptr) useDissection(activeViewer()->dissection());
  showCurveCounts();
}

QString DissectionMenu::curveCountsText() const {
  bool hides = false;
  for (const SubViewer* viewer : viewers()) hides = hides || viewer->dissection().selects();
  if (!hides) return QString();
  QStringList parts;
  for (const SubViewer* viewer : viewers()) {
    QString text = QStringLiteral("%1 of %2 curves").arg(viewer->shownCurveCount()).arg(viewer->curveCount());
    if (viewers().size() > 1) text = QFileInfo(viewer->sourcePath).fileName() + QStringLiteral(": ") + text;
    parts << text;
  }
  return parts.join(QStringLiteral(", "));
}

void DissectionMenu::showCurveCounts() {
  curveCounts_->setText(curveCountsText());
  const SubViewer* viewer = activeViewer();
  const QString unit = viewer != nullptr ? QString::fromStdString(viewer->lengthUnit()) : QString();
  slabLabel_->setText(slabStatus(dissection().slab, unit));
}

bool DissectionMenu::loadFile(const QString& path) {
  Dissection d;
  std::string error;
  if (!readDissectionFile(utf8(path), d, error)) {
    host_.reportProblem(QFileInfo(path).fileName() + QStringLiteral(": ") + QString::fromStdString(error) +
                        QStringLiteral(" (dissection file; nothing changed)"));
    return false;
  }
  const QString name = QFileInfo(path).fileName();
  changeDissection(
      d, [this, name] { host_.showStatus(QStringLiteral("%1: dissection loaded").arg(name)); },
      tr("%1: dissection not loaded (cancelled): the curves shown before stay").arg(name));
  return true;
}

bool DissectionMenu::saveFile(const QString& path) {
  std::string error;
  if (!writeDissectionFile(utf8(path), dissection(), error)) {
    host_.reportProblem(QStringLiteral("%1: cannot save the dissection: %2").arg(path, QString::fromStdString(error)));
    return false;
  }
  host_.showStatus(QStringLiteral("dissection saved to %1").arg(path));
  return true;
}

bool DissectionMenu::exportShownCurves(const QString& path) {
  SubViewer* viewer = activeViewer();
  if (viewer == nullptr) {
    host_.reportProblem(tr("no wire to export"));
    return false;
  }
  const ShownExport result =
      ::exportShownCurves(*viewer->dissectedStore(), viewer->shownCurves(), QFile::encodeName(viewer->sourcePath).toStdString(),
                          utf8(path), utf8(path), viewer->trxArrays.get(),
                          host_.mappedFileOf ? host_.mappedFileOf(viewer).get() : nullptr);
  if (!result.ok) {
    host_.reportProblem(QString::fromStdString(result.line));
    return false;
  }
  host_.showStatus(QString::fromStdString(result.line));
  return true;
}

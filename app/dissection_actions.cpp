// The window's dissection: the Dissection menu, its file entries in the File menu, Link
// Cameras in the View menu, and the "N of M curves" in the status bar.
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QGLViewer/camera.h>
#include <QGLViewer/manipulatedCameraFrame.h>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>

#include <algorithm>
#include <functional>
#include <iostream>
#include <utility>

#include "curve_export.h"
#include "dissection_file.h"
#include "group_viewer.h"
#include "length_window_dialog.h"
#include "scene_bounds.h"
#include "sub_viewer.h"

namespace {

// A new region is this share of the viewer's scene radius: small enough to pick out a
// bundle, large enough to see and grab.
constexpr double kRegionShareOfScene = 0.1;
// A slab turned on for the first time is this share of the scene radius thick.
constexpr double kSlabShareOfScene = 0.2;

// Tells which viewer the person works in: the one last clicked or given the focus.
class ActiveViewerWatcher : public QObject {
 public:
  ActiveViewerWatcher(QObject* parent, std::function<void(SubViewer*)> onActive)
      : QObject(parent), onActive_(std::move(onActive)) {}

 protected:
  // The cast holds because adoptViewer installs this filter on SubViewers only; do not install it
  // on another kind of object. Returning false lets the viewer handle the click or focus change as
  // usual.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::FocusIn) {
      onActive_(static_cast<SubViewer*>(watched));
    }
    return false;
  }

 private:
  std::function<void(SubViewer*)> onActive_;
};

// Passed to editSlab as an int, where a negative number means the facing checked in the menu.
enum SlabFacing { facingCamera = 0, acrossX = 1, acrossY = 2, acrossZ = 3 };

std::string utf8(const QString& text) { return text.toUtf8().toStdString(); }

// The sizes of new regions and slabs are multiplied from this, so it has to be a usable length: no
// viewer, or a radius that is zero, negative, infinite or not a number, gives 1.
double sceneRadiusOf(const SubViewer* viewer) {
  const double radius = viewer != nullptr ? viewer->camera()->sceneRadius() : 1.0;
  return radius > 0.0 && std::isfinite(radius) ? radius : 1.0;
}

}  // namespace

void groupViewer::addDissectionFileEntries(QMenu* fileMenu) {
  saveDissectionAction = new QAction(QString::fromUtf8("Save Dissection\u2026"));
  loadDissectionAction = new QAction(QString::fromUtf8("Load Dissection\u2026"));
  exportShownAction = new QAction(QString::fromUtf8("Export Shown Curves\u2026"));
  fileMenu->addSeparator();
  fileMenu->addAction(saveDissectionAction);
  fileMenu->addAction(loadDissectionAction);
  fileMenu->addAction(exportShownAction);
  connect(saveDissectionAction, &QAction::triggered, this, [this] {
    const QString path =
        QFileDialog::getSaveFileName(this, tr("Save Dissection"), QString(), tr("Dissections (*.json)"));
    if (!path.isEmpty()) saveDissectionFile(path);
  });
  connect(loadDissectionAction, &QAction::triggered, this, [this] {
    const QString path = QFileDialog::getOpenFileName(this, tr("Load Dissection"), QString(),
                                                      tr("Dissections (*.json);;All files (*)"));
    if (!path.isEmpty()) loadDissectionFile(path);
  });
  connect(exportShownAction, &QAction::triggered, this, [this] {
    // Asked before the file dialog opens, so that nobody picks a name for nothing.
    // exportShownCurves checks again, since it does not rely on coming through this entry.
    if (activeViewer() == nullptr) {
      showStatus(tr("no wire to export"));
      return;
    }
    QString chosenFilter;
    const QString tck = tr("MRtrix tracks (*.tck)");
    const QString cve = tr("Curve files (*.cve)");
    const QString trx = tr("TRX tractograms (*.trx)");
    QString path = QFileDialog::getSaveFileName(this, tr("Export Shown Curves"), QString(), tck + ";;" + cve + ";;" + trx,
                                                &chosenFilter);
    if (path.isEmpty()) return;
    // A name without the extension takes the one of the chosen filter.
    if (!exportableExtension(utf8(path))) {
      // "bundle" with the TRX filter chosen becomes "bundle.trx". Any filter other than the .cve
      // and .trx ones, or none reported, gives ".tck". An extension that exportableExtension
      // accepts wins over the filter.
      path += chosenFilter == cve ? QStringLiteral(".cve") : chosenFilter == trx ? QStringLiteral(".trx") : QStringLiteral(".tck");
    }
    exportShownCurves(path);
  });
}

void groupViewer::addDissectionMenu() {
  viewMenu->addSeparator();
  linkCamerasAction = new QAction("Link Cameras");
  linkCamerasAction->setCheckable(true);
  // Checked before the signal is connected, so building the menu does not run linkCameras. Link
  // Dissection below is set up in the same order.
  linkCamerasAction->setChecked(true);
  viewMenu->addAction(linkCamerasAction);
  connect(linkCamerasAction, &QAction::toggled, this, [this](bool on) { linkCameras(on); });

  dissectionMenu = new QMenu(tr("&Dissection"), this);
  // Inserted before the Help menu, which therefore has to exist by now, as does the View menu used
  // above.
  menuBar()->insertMenu(helpMenu->menuAction(), dissectionMenu);
  const auto entry = [this](const char* text) {
    auto* action = new QAction(QString::fromUtf8(text));
    dissectionMenu->addAction(action);
    return action;
  };
  includeSphereAction = entry("Include Sphere");
  includeBoxAction = entry("Include Box");
  excludeSphereAction = entry("Exclude Sphere");
  excludeBoxAction = entry("Exclude Box");
  dissectionMenu->addSeparator();
  slabAction = entry("Slab");
  slabAction->setCheckable(true);
  slabThicknessAction = entry("Slab Thickness\u2026");
  slabFacingCameraAction = entry("Slab Facing the Camera");
  slabAcrossXAction = entry("Slab Across X");
  slabAcrossYAction = entry("Slab Across Y");
  slabAcrossZAction = entry("Slab Across Z");
  // An action group is exclusive by default, so exactly one facing is checked at a time. editSlab
  // reads it when the Slab entry itself is used.
  auto* facing = new QActionGroup(this);
  for (QAction* a : {slabFacingCameraAction, slabAcrossXAction, slabAcrossYAction, slabAcrossZAction}) {
    a->setCheckable(true);
    facing->addAction(a);
  }
  slabFacingCameraAction->setChecked(true);
  dissectionMenu->addSeparator();
  lengthWindowAction = entry("Length Window\u2026");
  clearDissectionAction = entry("Clear");
  dissectionMenu->addSeparator();
  linkDissectionAction = entry("Link Dissection");
  linkDissectionAction->setCheckable(true);
  linkDissectionAction->setChecked(true);

  connect(includeSphereAction, &QAction::triggered, this,
          [this] { addRegionAtFocus(Region::Shape::sphere, Region::Kind::include); });
  connect(includeBoxAction, &QAction::triggered, this,
          [this] { addRegionAtFocus(Region::Shape::box, Region::Kind::include); });
  connect(excludeSphereAction, &QAction::triggered, this,
          [this] { addRegionAtFocus(Region::Shape::sphere, Region::Kind::exclude); });
  connect(excludeBoxAction, &QAction::triggered, this,
          [this] { addRegionAtFocus(Region::Shape::box, Region::Kind::exclude); });
  // The signal carries the new state of the check mark. -1 keeps the facing checked below, while
  // the four facing entries also turn the slab on.
  connect(slabAction, &QAction::triggered, this, [this](bool on) { editSlab(on, -1); });
  connect(slabThicknessAction, &QAction::triggered, this, [this] { chooseSlabThickness(); });
  connect(slabFacingCameraAction, &QAction::triggered, this, [this] { editSlab(true, facingCamera); });
  connect(slabAcrossXAction, &QAction::triggered, this, [this] { editSlab(true, acrossX); });
  connect(slabAcrossYAction, &QAction::triggered, this, [this] { editSlab(true, acrossY); });
  connect(slabAcrossZAction, &QAction::triggered, this, [this] { editSlab(true, acrossZ); });
  connect(lengthWindowAction, &QAction::triggered, this, [this] { chooseLengthWindow(); });
  // An empty dissection goes the same way as any other change, so with linking off only the active
  // viewer is cleared.
  connect(clearDissectionAction, &QAction::triggered, this, [this] { setDissection(Dissection{}); });
  connect(linkDissectionAction, &QAction::toggled, this, [this](bool on) { linkDissections(on); });

  // Has to exist before adoptViewer is called, which installs it on each viewer.
  activeViewerWatcher_ = new ActiveViewerWatcher(this, [this](SubViewer* viewer) { activeViewer_ = viewer; });
  curveCounts_ = new QLabel;
  curveCounts_->setObjectName(QStringLiteral("curveCounts"));
  statusBar()->addPermanentWidget(curveCounts_);
}

// The list mixes the actions of addDissectionMenu with those of addDissectionFileEntries, so it is
// complete only after both have run.
std::vector<QAction*> groupViewer::dissectionActions() const {
  return {linkCamerasAction,      includeSphereAction,   includeBoxAction,       excludeSphereAction,
          excludeBoxAction,       slabAction,            slabThicknessAction,    slabFacingCameraAction,
          slabAcrossXAction,      slabAcrossYAction,     slabAcrossZAction,      lengthWindowAction,
          clearDissectionAction,  linkDissectionAction,  saveDissectionAction,   loadDissectionAction,
          exportShownAction};
}

// The viewer last worked in counts only while it is still among `viewers`; after it has gone, or
// before any was clicked, the first viewer stands in. The result is nullptr only when there are no
// viewers.
SubViewer* groupViewer::activeViewer() const {
  if (activeViewer_ != nullptr && std::find(viewers.begin(), viewers.end(), activeViewer_.data()) != viewers.end()) {
    return activeViewer_.data();
  }
  return viewers.empty() ? nullptr : viewers.front();
}

// Gives the dissection that the menu edits: the shared one while linked or without a viewer,
// otherwise the active viewer's own. The edits in this class take this copy, change it and pass it
// whole to setDissection.
Dissection groupViewer::dissection() const {
  if (linkDissectionAction->isChecked() || activeViewer() == nullptr) return sharedDissection_;
  return activeViewer()->dissection();
}

// Every change made from the menu or a file ends here. Linked, it is stored as shared and given to
// all viewers; unlinked, only the active viewer gets it and the shared one stays as it was.
// Without viewers it is kept as shared, for adoptViewer to hand to the next one.
void groupViewer::setDissection(const Dissection& dissection) {
  if (linkDissectionAction->isChecked()) {
    sharedDissection_ = dissection;
    for (SubViewer* viewer : viewers) viewer->setDissection(dissection);
  } else if (SubViewer* viewer = activeViewer()) {
    viewer->setDissection(dissection);
  } else {
    sharedDissection_ = dissection;
  }
  // The menu shows the slab of the dissection it edits.
  const Slab& slab = this->dissection().slab;
  // setChecked emits toggled but not triggered, and this action is connected through triggered, so
  // updating the mark does not call editSlab again.
  slabAction->setChecked(slab.on);
  showCurveCounts();
}

void groupViewer::adoptViewer(SubViewer* viewer) {
  viewer->installEventFilter(activeViewerWatcher_);
  // A new viewer starts from the shared dissection even while linking is off.
  viewer->setDissection(sharedDissection_);
  // Edits made inside a viewer arrive here rather than through setDissection. Linked, the result
  // becomes the shared dissection and goes to the other viewers; the edited one already holds it.
  // Unlinked, only the counts change.
  viewer->onDissectionEdited = [this](SubViewer& edited) {
    if (linkDissectionAction->isChecked()) {
      sharedDissection_ = edited.dissection();
      for (SubViewer* other : viewers) {
        if (other != &edited) other->setDissection(sharedDissection_);
      }
    }
    showCurveCounts();
  };
}

// In a scene of radius 50 the size is 0.1 * 50 = 5: a sphere of size 5, or a box reaching 5 to
// each side of the focus and so 10 wide. Without a viewer the scene radius counts as 1, which
// gives 0.1. The region is appended, so those already there stay.
void groupViewer::addRegionAtFocus(Region::Shape shape, Region::Kind kind) {
  SubViewer* viewer = activeViewer();
  const Vec3d at = viewer != nullptr ? viewer->focus() : Vec3d{};
  const double size = kRegionShareOfScene * sceneRadiusOf(viewer);
  Dissection d = dissection();
  if (shape == Region::Shape::sphere) {
    d.regions.push_back(Region::sphere(kind, at, size));
  } else {
    d.regions.push_back(Region::box(kind, {at.x - size, at.y - size, at.z - size}, {at.x + size, at.y + size, at.z + size}));
  }
  setDissection(d);
}

// `on` is the wanted state and `facing` a SlabFacing, or negative for the one checked in the menu.
// Turning the slab off changes only its `on` mark, so the thickness is still there when it is
// turned on again.
void groupViewer::editSlab(bool on, int facing) {
  SubViewer* viewer = activeViewer();
  Dissection d = dissection();
  const bool wasOn = d.slab.on;
  // Only a slab still equal to a default one gets a thickness from the scene, 0.2 * 50 = 10 for a
  // radius of 50. One whose thickness was chosen beforehand differs from the default and keeps it.
  if (on && !wasOn && d.slab == Slab{}) d.slab.thickness = kSlabShareOfScene * sceneRadiusOf(viewer);
  d.slab.on = on;
  // The group always has one entry checked, so when the first three are not, it is Across Z.
  if (facing < 0) {
    facing = slabFacingCameraAction->isChecked() ? facingCamera
             : slabAcrossXAction->isChecked()    ? acrossX
             : slabAcrossYAction->isChecked()    ? acrossY
                                                 : acrossZ;
  }
  if (on) {
    // An axis slab stays where it was put, through the focus of the moment.
    d.slab.followsCamera = facing == facingCamera;
    // Each call with `on` set moves the slab to the present focus, also when it was on already.
    // Without a viewer the centre stays.
    if (viewer != nullptr) d.slab.centre = viewer->focus();
    // Facing the camera matches none of these three tests, so the stored normal is left alone and
    // followsCamera alone marks the choice.
    if (facing == acrossX) d.slab.normal = {1, 0, 0};
    if (facing == acrossY) d.slab.normal = {0, 1, 0};
    if (facing == acrossZ) d.slab.normal = {0, 0, 1};
  }
  setDissection(d);
}

void groupViewer::chooseSlabThickness() {
  Dissection d = dissection();
  bool ok = false;
  const double thickness = QInputDialog::getDouble(this, tr("Slab Thickness"), tr("Thickness in scene units:"),
                                                   d.slab.thickness, 1e-9, 1e12, 6, &ok);
  if (!ok) return;
  // Only the thickness changes: a slab that is off stays off, and editSlab later finds it
  // different from a default one.
  d.slab.thickness = thickness;
  setDissection(d);
}

void groupViewer::chooseLengthWindow() {
  Dissection d = dissection();
  LengthWindowDialog dialog(d.length, this);
  // Cancelling returns before setDissection, so nothing is applied; `d` is only a copy.
  if (dialog.exec() != QDialog::Accepted) return;
  d.length = dialog.window();
  setDissection(d);
}

// Runs from toggled, when the action already reads its new state, so the setDissection call below
// takes the linked branch and reaches all viewers. Linking with no viewer leaves the shared
// dissection as it is.
void groupViewer::linkDissections(bool on) {
  // Linking again shares the active viewer's dissection; unlinking leaves each viewer the
  // copy it has, to be edited on its own from now on.
  if (on && activeViewer() != nullptr) setDissection(activeViewer()->dissection());
  showCurveCounts();
}

void groupViewer::linkCameras(bool on) {
  if (on) {
    // The active viewer's frame is copied to the others after these two calls, so it is the last
    // thing applied to their cameras.
    coupleViewers();
    settleCameras(true, false);
    // The others take the active viewer's camera, as after a mouse event in it.
    if (SubViewer* viewer = activeViewer()) {
      for (SubViewer* other : viewers) {
        if (other != viewer) other->updateFrame(viewer->camera()->frame());
      }
    }
    return;
  }
  // The connection runs each way between two viewers, so every ordered pair is taken apart: 6
  // disconnects for 3 viewers. A pair that was not connected is simply passed over.
  for (SubViewer* from : viewers) {
    for (SubViewer* to : viewers) {
      if (from == to) continue;
      disconnect(from, SIGNAL(Viewer_Frame(qglviewer::ManipulatedCameraFrame*)), to,
                 SLOT(updateFrame(qglviewer::ManipulatedCameraFrame*)));
    }
  }
  // Each camera keeps its place; its scene becomes its own wire, which Fit View then frames.
  for (SubViewer* viewer : viewers) viewer->setSceneBounds(viewer->sceneBox());
}

QString groupViewer::curveCountsText() const {
  bool hides = false;
  for (const SubViewer* viewer : viewers) hides = hides || viewer->dissection().selects();
  // With nothing selected anywhere the label stays empty. As soon as one viewer's dissection
  // selects, all viewers are listed, also those that show everything.
  if (!hides) return QString();
  QStringList parts;
  for (const SubViewer* viewer : viewers) {
    QString text = QStringLiteral("%1 of %2 curves").arg(viewer->shownCurveCount()).arg(viewer->curveCount());
    // Names are added only to tell several viewers apart: "12 of 300 curves" for one, "a.cve: 12
    // of 300 curves, b.cve: 80 of 80 curves" for two.
    if (viewers.size() > 1) text = QFileInfo(viewer->sourcePath).fileName() + QStringLiteral(": ") + text;
    parts << text;
  }
  return parts.join(QStringLiteral(", "));
}

void groupViewer::showCurveCounts() { curveCounts_->setText(curveCountsText()); }

// Failures go to the standard error stream as well as the status bar, flushed at once; messages of
// success in this class use showStatus alone.
void groupViewer::reportProblem(const QString& text) {
  std::cerr << text.toUtf8().constData() << '\n' << std::flush;
  showStatus(text);
}

bool groupViewer::loadDissectionFile(const QString& path) {
  Dissection d;
  std::string error;
  // Read into a local dissection, so a file that fails halfway leaves the viewers and the shared
  // dissection untouched.
  if (!readDissectionFile(utf8(path), d, error)) {
    reportProblem(QFileInfo(path).fileName() + QStringLiteral(": ") + QString::fromStdString(error) +
                  QStringLiteral(" (dissection file; nothing changed)"));
    return false;
  }
  // Follows the link state like any edit: a loaded file reaches all viewers while linked,
  // otherwise the active one.
  setDissection(d);
  showStatus(QStringLiteral("%1: dissection loaded").arg(QFileInfo(path).fileName()));
  return true;
}

bool groupViewer::saveDissectionFile(const QString& path) {
  std::string error;
  // One dissection is written, the one the menu edits. With linking off that is the active
  // viewer's, and the others' are not in the file.
  if (!writeDissectionFile(utf8(path), dissection(), error)) {
    reportProblem(QStringLiteral("%1: cannot save the dissection: %2").arg(path, QString::fromStdString(error)));
    return false;
  }
  showStatus(QStringLiteral("dissection saved to %1").arg(path));
  return true;
}

bool groupViewer::exportShownCurves(const QString& path) {
  SubViewer* viewer = activeViewer();
  if (viewer == nullptr) {
    reportProblem(tr("no wire to export"));
    return false;
  }
  if (!viewer->sourcePath.isEmpty() && QFileInfo(viewer->sourcePath).absoluteFilePath() == QFileInfo(path).absoluteFilePath()) {
    reportProblem(QStringLiteral("%1: the export would replace the curve file itself").arg(path));
    return false;
  }
  // Holding the shared pointer keeps the curves alive until the export and its message are done.
  const std::shared_ptr<const CurveStore> store = viewer->dissectedStore();
  const std::vector<std::uint8_t>* shown = viewer->shownCurves();
  const std::vector<std::uint8_t> every(store->curveCount(), 1);
  const ExportResult result = exportCurves(*store, shown != nullptr ? *shown : every, utf8(path), viewer->trxArrays.get());
  if (!result.ok) {
    reportProblem(path + QStringLiteral(": ") + QString::fromStdString(result.error));
    return false;
  }
  showStatus(QStringLiteral("exported %1 of %2 curves to %3").arg(result.written).arg(store->curveCount()).arg(path));
  return true;
}

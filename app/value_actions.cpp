// The main window's values and view files: Color by Value and its one scale for every viewer,
// File > Open Values…, Save View… and Load View….
#include <QAction>
#include <QActionGroup>
#include <QKeySequence>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QSaveFile>

#include <cmath>
#include <iostream>
#include <string>
#include <vector>

#include "color_scale_dialog.h"
#include "computed_values.h"
#include "group_viewer.h"
#include "printable_path.h"
#include "sub_viewer.h"
#include "value_files.h"
#include "view_state.h"
#include "whole_file.h"
#include "wire_loading.h"
#include "wire_settings.h"

namespace {

std::string utf8(const QString& text) { return text.toUtf8().toStdString(); }

void reportFileProblem(const QString& path, const std::string& problem) {
  std::cerr << printablePath(utf8(path)) << ": " << problem << '\n' << std::flush;
}

// The curves of `path` as a reference for distances, when no viewer shows it.
std::vector<Polyline> referenceCurves(const std::string& path) {
  // Only the polylines are returned, so the tubes and the values are not asked for.
  LoadOptions options;
  options.echoCounts = false;
  options.buildTubes = false;
  options.readValues = false;
  return loadWire(path, options).model.polylines;
}

}  // namespace

// The slots are connected by name at run time: a renamed slot still compiles, but its entry then
// does nothing.
void groupViewer::addValueAndViewActions(QMenu* fileMenu) {
  openValuesAction = new QAction(QString::fromUtf8("Open Values\u2026"));
  saveViewAction = new QAction(QString::fromUtf8("Save View\u2026"));
  loadViewAction = new QAction(QString::fromUtf8("Load View\u2026"));
  fileMenu->addSeparator();
  fileMenu->addAction(openValuesAction);
  fileMenu->addSeparator();
  fileMenu->addAction(saveViewAction);
  fileMenu->addAction(loadViewAction);
  connect(openValuesAction, SIGNAL(triggered()), this, SLOT(callOpenValues()));
  connect(saveViewAction, SIGNAL(triggered()), this, SLOT(callSaveView()));
  connect(loadViewAction, SIGNAL(triggered()), this, SLOT(callLoadView()));
}

// wireColoringAction, already in its action group, and linkCamerasAction must exist before this
// runs, since both are used here.
void groupViewer::addValueColoring() {
  viewMenu->addSeparator();
  valueColoringAction = new QAction(QString::fromUtf8("Color by Value\u2026"));
  valueColoringAction->setCheckable(true);
  valueColoringAction->setShortcut(QKeySequence(Qt::Key_4));
  viewMenu->addAction(valueColoringAction);
  addAction(valueColoringAction);  // the key works in whichever viewer has the focus
  wireColoringAction->actionGroup()->addAction(valueColoringAction);
  // toggled comes with each change of the check mark, also one made by code, and restyles the
  // viewers. triggered comes from the user's choice and opens the dialog, so setChecked elsewhere
  // never brings the dialog up.
  connect(valueColoringAction, SIGNAL(toggled(bool)), this, SLOT(callViewStyle()));
  connect(valueColoringAction, SIGNAL(triggered()), this, SLOT(callColorByValue()));
  // Linked viewers share one scale, unlinked ones have their own.
  connect(linkCamerasAction, &QAction::toggled, this, [this] {
    if (valueColoringAction->isChecked()) callViewStyle();
  });
}

// Fills two parallel lists, keys[i] belonging to names[i]: the two measures, then other values the
// viewers hold, then the distance to each file shown.
void groupViewer::valueChoices(QStringList& keys, QStringList& names) const {
  keys.clear();
  names.clear();
  const auto add = [&](const std::string& key, const std::string& name) {
    // The first name given for a key stays, so two viewers of one file bring a single distance
    // entry.
    if (keys.contains(QString::fromStdString(key))) return;
    keys << QString::fromStdString(key);
    names << QString::fromStdString(name);
  };
  add("arc-length", "arc length");
  add("curvature", "curvature");
  // Measures are already listed and distances follow from the files shown, so both are passed over
  // here. A held distance to a file that no viewer shows any more is therefore not offered.
  for (const SubViewer* viewer : viewers)
    for (const NamedValues& v : viewer->values())
      if (!isMeasureKey(v.key) && v.key.rfind("distance:", 0) != 0) add(v.key, v.name);
  for (const SubViewer* viewer : viewers) {
    if (viewer->sourcePath.isEmpty()) continue;
    // The key holds the whole path, so files of one name in two folders stay apart although their
    // entries read alike.
    add("distance:" + utf8(viewer->sourcePath), "distance to " + utf8(QFileInfo(viewer->sourcePath).fileName()));
  }
}

// Sees to it that each viewer that can have the values of scale.value holds them, and adds the
// file names of the others to missing. For an automatic scale it then sets low and high, so run it
// before the scale is used for drawing.
void groupViewer::prepareValues(ColorScale& scale, QStringList& missing) {
  if (scale.value.empty()) return;
  std::string referencePath;
  const bool distance = isDistanceKey(scale.value, referencePath);
  std::vector<Polyline> loadedReference;
  bool referenceLoaded = false;
  // Paired with the restore after the loop; a return put between the two would leave the wait
  // cursor on.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  for (SubViewer* viewer : viewers) {
    // Values a viewer already holds are not computed again.
    if (viewer->valuesFor(scale.value) != nullptr) continue;
    // Values computed on the curves need a model's samples; a compact store has file values only.
    if (!viewer->showsModel() && (isMeasureKey(scale.value) || distance)) {
      missing << QFileInfo(viewer->sourcePath).fileName();
    } else if (isMeasureKey(scale.value)) {
      viewer->setValues(measureValues(scale.value, viewer->wire.polylines, kSamplesPerSegment, viewer->lengthUnit()));
    } else if (distance) {
      // A viewer that shows the reference file as a model lends its curves, which saves loading
      // the file. The pointer borrows from that viewer or from loadedReference and is used for
      // this one call only.
      const std::vector<Polyline>* reference = nullptr;
      for (const SubViewer* other : viewers)
        if (utf8(other->sourcePath) == referencePath && other->showsModel()) reference = &other->wire.polylines;
      if (reference == nullptr) {
        // Loaded at most once for all viewers. The flag records it, not the vector's size, so a
        // file that gives no curves is not read again for the next viewer.
        if (!referenceLoaded) loadedReference = referenceCurves(referencePath);
        referenceLoaded = true;
        reference = &loadedReference;
      }
      viewer->setValues(distanceValues(viewer->wire.polylines, *reference, kSamplesPerSegment, referencePath,
                                       utf8(QFileInfo(QString::fromStdString(referencePath)).fileName()),
                                       viewer->lengthUnit()));
    } else {
      // Neither a measure nor a distance: such values cannot be computed here and have to be set
      // on the viewer beforehand, as callOpenValues does.
      missing << QFileInfo(viewer->sourcePath).fileName();
    }
  }
  QApplication::restoreOverrideCursor();
  // A scale that is not automatic keeps the low and high it came with.
  if (!scale.automatic) return;
  // One scale for all: the percentiles of every viewer's values together.
  std::vector<float> all;
  for (const SubViewer* viewer : viewers) {
    if (const NamedValues* v = viewer->valuesFor(scale.value)) all.insert(all.end(), v->held().begin(), v->held().end());
  }
  automaticRange(std::move(all), scale.low, scale.high);
}

void groupViewer::callColorByValue() {
  QStringList keys;
  QStringList names;
  valueChoices(keys, names);
  ColorScaleDialog dialog(keys, names, valueScale, this);
  if (dialog.exec() != QDialog::Accepted) {
    // Cancelled before any value was chosen: the wire colour, as before.
    if (valueScale.value.empty()) wireColoringAction->setChecked(true);
    // If a value was chosen earlier, value colouring stays on with that scale.
    return;
  }
  valueScale = dialog.scale();
  // setChecked on an action already checked emits no toggled, so that case has to call
  // callViewStyle itself.
  if (!valueColoringAction->isChecked()) {
    valueColoringAction->setChecked(true);  // runs callViewStyle
  } else {
    callViewStyle();
  }
}

// The viewer with the keyboard focus, else the last one; nullptr when there is none.
SubViewer* groupViewer::viewerForValues() const {
  for (SubViewer* viewer : viewers)
    if (viewer->hasFocus()) return viewer;
  return viewers.empty() ? nullptr : viewers.back();
}

void groupViewer::callOpenValues() {
  // Chosen before the file dialog opens, as the dialog takes the keyboard focus that
  // viewerForValues looks for.
  SubViewer* viewer = viewerForValues();
  const QString path = QFileDialog::getOpenFileName(this, tr("open values"), QString(),
                                                    QStringLiteral("Track scalar files (*.tsf);;All files (*)"));
  if (path.isEmpty() || viewer == nullptr) return;
  // Only the last suffix goes: "fa.mean.tsf" gives the name "fa.mean".
  const std::string name = utf8(QFileInfo(path).completeBaseName());
  NamedValues values;
  std::string problem;
  // The store is dereferenced only for a viewer that shows no model.
  const ValueTarget target =
      viewer->showsModel() ? modelTarget(viewer->wire.polylines, kSamplesPerSegment) : storeTarget(*viewer->store());
  if (!readTsfValues(utf8(path), name, target, values, problem)) {
    reportFileProblem(path, problem);
    showStatus(QFileInfo(path).fileName() + QStringLiteral(": ") + QString::fromStdString(problem));
    return;
  }
  viewer->setValues(std::move(values));
  showStatus(QStringLiteral("%1: values \"%2\" for %3")
                 .arg(QFileInfo(path).fileName(), QString::fromStdString(name), QFileInfo(viewer->sourcePath).fileName()));
  // With another colouring on, the new values are only held, ready for Color by Value.
  if (valueColoringAction->isChecked()) callViewStyle();
}

// Describes the window through its first viewer; the other viewers count only towards the grid.
ViewFile groupViewer::currentView() const {
  const int columns = viewers.size() > 1 ? 2 : 1;
  // Rounded up: five viewers make two columns and three rows, the last one half filled.
  const int rows = static_cast<int>((viewers.size() + 1) / 2);
  if (!viewers.empty()) {
    ViewFile view = viewFileOf(*viewers.front(), columns, rows);
    view.hasGrid = true;
    return view;
  }
  // No viewer: the View menu's choices alone.
  SubViewer probe;
  // A viewer made only for viewFileOf to read. Its style is the window's; its camera, size and
  // colours are mere defaults, so their flags are cleared below.
  probe.style = viewStyle();
  ViewFile view = viewFileOf(probe, 1, 1);
  view.hasCamera = view.hasViewerSize = view.hasWireColor = view.hasBackgroundColor = view.hasGrid = false;
  return view;
}

void groupViewer::callSaveView() {
  const QString path = QFileDialog::getSaveFileName(this, tr("save view"), QString(),
                                                    QStringLiteral("View files (*.view);;All files (*)"));
  if (path.isEmpty()) return;
  const std::string text = formatViewFile(currentView());
  // QSaveFile writes to a temporary file and replaces the target only in commit(), so a failed
  // save leaves an earlier view file as it was.
  QSaveFile file(path);
  // Stops at the first step that fails; a short write counts as a failure and is not committed.
  const bool ok = file.open(QIODevice::WriteOnly) &&
                  file.write(text.data(), static_cast<qint64>(text.size())) == static_cast<qint64>(text.size()) &&
                  file.commit();
  if (!ok) {
    reportFileProblem(path, utf8(file.errorString()));
    showStatus(QStringLiteral("cannot write %1: %2").arg(QFileInfo(path).fileName(), file.errorString()));
    return;
  }
  showStatus(QStringLiteral("view saved to %1").arg(QFileInfo(path).fileName()));
}

void groupViewer::setViewToggles(const ViewStyle& style) {
  // Signals are held back so that setting the actions one by one does not run their slots on a
  // half-set menu. Nothing is restyled here: the caller has to call callViewStyle afterwards, as
  // applyView does.
  for (QAction* action : viewToggles()) action->blockSignals(true);
  tubesAction->setChecked(style.tubes);
  controlPointsAction->setChecked(style.controlPoints);
  depthCueAction->setChecked(style.depthCue);
  labelsAction->setChecked(style.labels);
  // Indexed by the value of style.coloring, so the order must be that of its enumerators.
  QAction* coloring[] = {wireColoringAction, curveColoringAction, directionColoringAction, valueColoringAction};
  coloring[static_cast<int>(style.coloring)]->setChecked(true);
  for (QAction* action : viewToggles()) action->blockSignals(false);
}

// Puts the scale, the menu and each viewer's colours and camera in place first, and restyles once
// at the end.
void groupViewer::applyView(const ViewFile& view) {
  const ViewStyle style = styleWithView(view, viewStyle());
  valueScale = style.scale;
  setViewToggles(style);
  const QColor wire = viewWireColor(view);
  const QColor background = viewBackgroundColor(view);
  for (SubViewer* viewer : viewers) {
    // An invalid colour leaves the viewer the one it has.
    if (wire.isValid()) viewer->wireColor = wire;
    if (background.isValid()) viewer->backColor = background;
    applyViewCamera(view, *viewer->camera());
  }
  // Needed because setViewToggles kept the signals back that would otherwise have led here.
  callViewStyle();
}

void groupViewer::callLoadView() {
  const QString path = QFileDialog::getOpenFileName(this, tr("load view"), QString(),
                                                    QStringLiteral("View files (*.view);;All files (*)"));
  if (path.isEmpty()) return;
  std::string text;
  std::string problem;
  ViewFile view;
  // Parsing runs only after a complete read, and both steps report through the same problem. The
  // view is a local until both succeed, so a bad file changes nothing in the window.
  if (!readWholeFile(utf8(path), text, problem) || !parseViewFile(text, view, problem)) {
    reportFileProblem(path, problem);
    showStatus(QFileInfo(path).fileName() + QStringLiteral(": ") + QString::fromStdString(problem));
    return;
  }
  applyView(view);
  showStatus(QStringLiteral("view %1 applied").arg(QFileInfo(path).fileName()));
}

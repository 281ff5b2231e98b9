/*
 * Offers colouring by a value through two menu actions, one choosing the scale and one loading
 * values from a file. Values live in the viewers, where they are looked up by key, and only those
 * missing are worked out. Choosing a scale computes first and writes the shared scale afterwards,
 * while prepareValues takes the scale as it stands, fills the gaps and sets the automatic range.
 * Both go through workOut, which runs the long computations behind a progress dialog. The drawing
 * is not touched here: styleChanged tells whoever holds the style to follow.
 */
#include "value_menu.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>

#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "color_scale_dialog.h"
#include "computed_values.h"
#include "memory_budget.h"
#include "printable_path.h"
#include "sub_viewer.h"
#include "utf8_text.h"
#include "value_progress.h"
#include "value_files.h"
#include "wire_loading.h"
#include "wire_settings.h"

namespace {

// The curves of `path` as a reference for distances, when no viewer shows it; null, with the
// reason, when they cannot be read.
std::shared_ptr<const CurveStore> referenceCurves(const std::string& path, std::string& problem) {
  // Only the curves are needed to measure distances, so tubes and values are left out, and the
  // loader's own error report is off because referenceSet prints the reason itself.
  LoadOptions options;
  options.echoCounts = false;
  options.buildTubes = false;
  options.readValues = false;
  options.reportErrors = false;
  LoadedWire loaded = loadWire(path, options);
  problem = loaded.message;
  if (!problem.empty()) return nullptr;
  return std::move(loaded.store);
}

}  // namespace

ValueMenu::ValueMenu(MenuHost host, QMenu* fileMenu, QMenu* viewMenu, QAction* wireColoring, ColorScale& scale)
    : QObject(host.window), host_(std::move(host)), wireColoring_(wireColoring), scale_(scale) {
  openValues_ = new QAction(QString::fromUtf8("Open Values\u2026"), this);
  fileMenu->addSeparator();
  fileMenu->addAction(openValues_);
  connect(openValues_, &QAction::triggered, this, [this] { openValues(); });

  viewMenu->addSeparator();
  colorByValue_ = new QAction(QString::fromUtf8("Color by Value\u2026"), this);
  colorByValue_->setCheckable(true);
  colorByValue_->setShortcut(QKeySequence(Qt::Key_4));
  viewMenu->addAction(colorByValue_);
  host_.window->addAction(colorByValue_);  // the key works in whichever viewer has the focus
  // The action joins the group that wireColoring is already in, so that action must have been put
  // into its group before this constructor runs.
  wireColoring->actionGroup()->addAction(colorByValue_);
  // Toggled, the drawing follows; triggered, the dialog then asks for the scale.
  connect(colorByValue_, &QAction::toggled, this, &ValueMenu::styleChanged);
  // Checking the action from code emits toggled but not triggered, which lets chooseScale switch
  // the mode on without opening its dialog a second time.
  connect(colorByValue_, &QAction::triggered, this, [this] { chooseScale(); });
}

void ValueMenu::valueChoices(QStringList& keys, QStringList& names) const {
  keys.clear();
  names.clear();
  const auto add = [&](const std::string& key, const std::string& name) {
    // The key decides what counts as a duplicate and the first name given for it stays. Both lists
    // grow together, so the same index gives a key and its name.
    if (keys.contains(QString::fromStdString(key))) return;
    keys << QString::fromStdString(key);
    names << QString::fromStdString(name);
  };
  add("arc-length", "arc length");
  add("curvature", "curvature");
  // Measures and distances are skipped here because the fixed entries above and the loop below
  // list them. An rfind from position 0 is a test for the prefix.
  for (const SubViewer* viewer : viewers())
    for (const NamedValues& v : viewer->values())
      if (!isMeasureKey(v.key) && v.key.rfind("distance:", 0) != 0) add(v.key, v.name);
  for (const SubViewer* viewer : viewers()) {
    if (viewer->sourcePath.isEmpty()) continue;
    // The key holds the whole path and the name only the file: "/a/x.tck" gives the key
    // "distance:/a/x.tck" and the name "distance to x.tck". Files of the same name in different
    // folders therefore stay separate entries.
    add("distance:" + utf8(viewer->sourcePath), "distance to " + utf8(QFileInfo(viewer->sourcePath).fileName()));
  }
}

// Sharing a viewer's store saves reading the file again. The file is read only when no viewer's
// path matches, and only then can `problem` be filled.
std::shared_ptr<const CurveStore> ValueMenu::referenceSet(const std::string& referencePath, std::string& problem) {
  std::shared_ptr<const CurveStore> reference;
  for (const SubViewer* other : viewers())
    if (utf8(other->sourcePath) == referencePath) reference = other->store();
  if (reference == nullptr) reference = referenceCurves(referencePath, problem);
  if (reference == nullptr) {
    const QString referenceName = QFileInfo(QString::fromStdString(referencePath)).fileName();
    std::cerr << printablePath(referencePath) << ": " << problem << '\n' << std::flush;
    host_.showStatus(printableName(referenceName) + QStringLiteral(": ") + QString::fromStdString(problem));
  }
  return reference;
}

// Viewers that already hold the key are skipped. After a cancel the viewers finished so far keep
// their new values, and those not reached are not added to `missing`; prepareValues does that
// itself.
bool ValueMenu::workOut(const std::string& key, QStringList& missing) {
  if (key.empty()) return true;
  std::string referencePath;
  const bool distance = isDistanceKey(key, referencePath);
  const bool measure = isMeasureKey(key);
  const QString referenceName = QFileInfo(QString::fromStdString(referencePath)).fileName();
  // The other set's curves, and their index, made once for every viewer that needs them.
  std::shared_ptr<const CurveStore> reference;
  // Serves as a marker too: once it holds a reason, the loop does not try to read the unreadable
  // reference again for the next viewer.
  std::string referenceProblem;
  std::optional<SegmentIndex> index;
  // Made at the first viewer that needs work, so no dialog exists when every viewer already has
  // its values.
  std::unique_ptr<ValueProgress> progress;
  QStringList atPoints;
  // The loop below leaves by break and not by return, so that the matching restore is reached
  // after a cancel as well.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  bool finished = true;
  for (SubViewer* viewer : viewers()) {
    if (viewer->valuesFor(key) != nullptr) continue;
    const QString name = printableName(QFileInfo(viewer->sourcePath).fileName());
    const CurveStore& store = *viewer->store();
    // Values on the viewer's store, the model's own, whichever path the set took: per sample,
    // or, where those would not fit in memory, at the points (the same values there).
    // Values are held and copied once more while they are used (the automatic range's
    // percentiles), so twice their bytes must fit in half the memory left.
    const std::uint64_t spare = availableMemoryBytes() / 4;
    if (measure) {
      // With 8 GiB available `spare` is 2 GiB. It is asked for again at each viewer, so values
      // given to earlier ones are taken into account. A viewer that shows the model gets values
      // per sample without this test.
      const bool perSample = viewer->showsModel() || measureValuesBytes(store, kSamplesPerSegment) <= spare;
      if (!perSample && pointValuesBytes(store) > spare) {
        missing << name;
        continue;
      }
      if (!progress) {
        progress = std::make_unique<ValueProgress>(host_.window,
                                                   key == "curvature" ? tr("the curvature") : tr("the arc length"));
      }
      NamedValues values;
      if (!measureValues(key, store, kSamplesPerSegment, viewer->lengthUnit(), !perSample, values, progress->run(name))) {
        finished = false;
        break;
      }
      viewer->setValues(std::move(values));
      if (!perSample) atPoints << name;
      continue;
    }
    // A key that is neither a measure nor a distance, such as values read from a file, cannot be
    // computed for a viewer that lacks it.
    if (!distance) {
      missing << name;
      continue;
    }
    if (reference == nullptr && referenceProblem.empty()) reference = referenceSet(referencePath, referenceProblem);
    if (reference == nullptr) {
      missing << name;
      continue;
    }
    const bool perSample =
        viewer->showsModel() || distanceValuesBytes(store, *reference, kSamplesPerSegment) <= spare;
    // The last argument asks for the size of the values at the points, the smaller form that
    // distanceValues is told to make by !perSample.
    if (!perSample && distanceValuesBytes(store, *reference, kSamplesPerSegment, true) > spare) {
      missing << name;
      continue;
    }
    if (!progress) progress = std::make_unique<ValueProgress>(host_.window, tr("the distance to %1").arg(referenceName));
    // Built from the reference alone, so one index serves every viewer. It comes after the
    // progress dialog is made, whose clock thus includes the time spent on the index.
    if (!index) index = SegmentIndex::build(*reference, kSamplesPerSegment);
    NamedValues values;
    if (!distanceValues(store, *index, kSamplesPerSegment, referencePath, utf8(referenceName), viewer->lengthUnit(),
                        values, progress->run(name), !perSample)) {
      finished = false;
      break;
    }
    viewer->setValues(std::move(values));
    if (!perSample) atPoints << name;
  }
  QApplication::restoreOverrideCursor();
  if (!atPoints.isEmpty()) {
    host_.showStatus(tr("%1 at the points of %2: the values of every sample would not fit in memory")
                         .arg(QString::fromStdString(printableText(key)), atPoints.join(QStringLiteral(", "))));
  }
  return finished;
}

void ValueMenu::prepareValues(QStringList& missing) {
  ColorScale& scale = scale_;
  if (scale.value.empty()) return;
  if (!workOut(scale.value, missing)) {
    // Cancelled: whoever has no values yet keeps the wire colour.
    for (const SubViewer* viewer : viewers())
      if (viewer->valuesFor(scale.value) == nullptr) missing << printableName(QFileInfo(viewer->sourcePath).fileName());
  }
  if (!scale.automatic) return;
  // One scale for all: the percentiles of every viewer's values together.
  std::vector<float> all;
  // Values are pooled, not averaged per viewer: 900 values in one viewer and 100 in another are
  // ranked as 1000, so the larger set weighs more.
  for (const SubViewer* viewer : viewers()) {
    if (const NamedValues* v = viewer->valuesFor(scale.value)) all.insert(all.end(), v->held().begin(), v->held().end());
  }
  automaticRange(std::move(all), scale.low, scale.high);
}

// The function handed to the dialog only looks at values already held. For a key that no viewer
// holds it returns false and leaves low and high alone, so browsing the list never starts a
// computation.
void ValueMenu::chooseScale() {
  QStringList keys;
  QStringList names;
  valueChoices(keys, names);
  ColorScaleDialog dialog(keys, names, scale_, host_.window, [this](const std::string& key, double& low, double& high) {
    // One scale for all: the percentiles of every viewer's values together, as prepareValues.
    std::vector<float> all;
    bool held = false;
    for (const SubViewer* viewer : viewers()) {
      if (const NamedValues* v = viewer->valuesFor(key)) {
        held = true;
        all.insert(all.end(), v->held().begin(), v->held().end());
      }
    }
    if (held) automaticRange(std::move(all), low, high);
    return held;
  });
  if (dialog.exec() != QDialog::Accepted) {
    // Cancelled before any value was chosen: the wire colour, as before.
    if (scale_.value.empty()) wireColoring_->setChecked(true);
    return;
  }
  // The values are worked out before the scale changes: cancelled, the colouring stays as it was.
  QStringList missing;
  if (!workOut(dialog.scale().value, missing)) {
    host_.showStatus(tr("Color by Value cancelled; the colouring stays as it was"));
    // The click has already checked this action, so without a value to colour by the mode must be
    // handed back to the wire colour.
    if (scale_.value.empty()) wireColoring_->setChecked(true);
    return;
  }
  scale_ = dialog.scale();
  // setChecked emits nothing when the action is already checked, so in that case the signal is
  // sent by hand.
  if (!colorByValue_->isChecked()) {
    colorByValue_->setChecked(true);  // tells styleChanged
  } else {
    emit styleChanged();
  }
}

SubViewer* ValueMenu::viewerForValues() const {
  for (SubViewer* viewer : viewers())
    if (viewer->hasFocus()) return viewer;
  return viewers().empty() ? nullptr : viewers().back();
}

void ValueMenu::openValues() {
  // Picked before the file dialog opens, because the dialog takes the keyboard focus that the
  // choice depends on.
  SubViewer* viewer = viewerForValues();
  const QString path = QFileDialog::getOpenFileName(host_.window, tr("Open Values"), QString(),
                                                    QStringLiteral("Track scalar files (*.tsf);;All files (*)"));
  if (path.isEmpty() || viewer == nullptr) return;
  // Only the last suffix is dropped: "fa.left.tsf" names its values "fa.left".
  const std::string name = utf8(QFileInfo(path).completeBaseName());
  NamedValues values;
  std::string problem;
  const ValueTarget target = valueTarget(*viewer->store(), viewer->showsModel(), kSamplesPerSegment);
  if (!readTsfValues(utf8(path), name, target, values, problem)) {
    std::cerr << printablePath(utf8(path)) << ": " << problem << '\n' << std::flush;
    host_.showStatus(QFileInfo(path).fileName() + QStringLiteral(": ") + QString::fromStdString(problem));
    return;
  }
  viewer->setValues(std::move(values));
  host_.showStatus(QStringLiteral("%1: values \"%2\" for %3")
                       .arg(QFileInfo(path).fileName(), QString::fromStdString(name),
                            QFileInfo(viewer->sourcePath).fileName()));
  // In another colour mode the new values simply wait in the viewer, and nothing needs drawing
  // again.
  if (colorByValue_->isChecked()) emit styleChanged();
}

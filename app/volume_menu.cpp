/*
 * Shows NIfTI volumes as slices among the curves and changes them through menus, keys and mouse
 * drags. Each viewer with a volume has its own VolumeSlices and settings, while this class keeps
 * the settings that later volumes start with, the plane last worked on and the drag in progress.
 * Newly opened files go through openUnder, which also installs the event filter the drags depend
 * on. Plane positions, window and opacity change in the viewers that reached() selects; plane
 * visibility, colormap and interpolation change in every viewer with a volume.
 */
#include "volume_menu.h"

#include <QAction>
#include <QActionGroup>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>
#include <iostream>

#include "intensity_dialog.h"
#include "nifti_volume.h"
#include "printable_path.h"
#include "slice_mouse.h"
#include "sub_viewer.h"
#include "view_state.h"

namespace {

double along(const Vec3d& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

// The entry of `plane` in the settings, made (hidden, through the centre) when there is none.
SliceSettings::Plane& entryOf(VolumeSlices& slices, SlicePlane plane) {
  // The returned reference points into the planes vector, so it holds only until another entry is
  // added to the same settings.
  for (SliceSettings::Plane& p : slices.settings.planes)
    if (p.plane == plane) return p;
  // The enum's integer value is used as the axis number, here and in the functions below, so the
  // order of SlicePlane matters. For a box from -90 to 110 along that axis the new entry sits at
  // 10.
  const int axis = static_cast<int>(plane);
  slices.settings.planes.push_back({plane, 0.5 * (along(slices.box().min, axis) + along(slices.box().max, axis)), false});
  return slices.settings.planes.back();
}

// The smallest voxel's size: a plane moves by that much.
double voxelStep(const VoxelVolume& volume) {
  // The affine is stored row by row with four numbers to a row, so m[c], m[4 + c] and m[8 + c]
  // form column c, the step in mm from one voxel to the next along that index. Voxels of 1 x 1 x
  // 2.5 mm give 1.
  const auto& m = volume.affine();
  double step = HUGE_VAL;
  for (int c = 0; c < 3; ++c) step = std::min(step, std::sqrt(m[c] * m[c] + m[4 + c] * m[4 + c] + m[8 + c] * m[8 + c]));
  return step;
}

QString fileName(const std::string& path) {
  return QFileInfo(QString::fromStdString(printablePath(path))).fileName();
}

std::string pathOf(const VolumeSlices& slices) {
  const auto* nifti = dynamic_cast<const NiftiVolume*>(slices.sharedVolume().get());
  return nifti != nullptr ? nifti->path() : std::string();
}

// Whether two viewers show the same volume of the same file.
bool sameData(const VolumeSlices& a, const VolumeSlices& b) {
  // Viewers filled by one opening share the volume object. The comparison below finds the same
  // file opened twice, and keeps two volumes of one 4D file apart, since their indices differ.
  if (a.sharedVolume() == b.sharedVolume()) return true;
  const auto* one = dynamic_cast<const NiftiVolume*>(a.sharedVolume().get());
  const auto* other = dynamic_cast<const NiftiVolume*>(b.sharedVolume().get());
  return one != nullptr && other != nullptr && one->path() == other->path() && one->index() == other->index();
}

double clampToBox(const VolumeSlices& slices, SlicePlane plane, double position) {
  const int axis = static_cast<int>(plane);
  return std::clamp(position, along(slices.box().min, axis), along(slices.box().max, axis));
}

qglviewer::Vec glVec(const Vec3d& v) { return {v.x, v.y, v.z}; }

// How a curve file's points come into scanner space, by its format.
QString pointPlacement(const QString& path) {
  // The format is judged from the suffix alone, in upper or lower case.
  const QString lower = path.toLower();
  if (lower.endsWith(QLatin1String(".trk")))
    return QStringLiteral("points through the header's voxel-to-RAS (the voxel corner at the origin), as nibabel "
                          "reads them, in RAS+ mm");
  if (lower.endsWith(QLatin1String(".tck")) || lower.endsWith(QLatin1String(".trx")))
    return QStringLiteral("points in scanner space (RAS+ mm), as stored");
  return QStringLiteral("points as stored");
}

// The affine that places a volume, and whether its qform and sform agree.
QString volumePlacement(const NiftiHeader& h) {
  QString text = QStringLiteral("placed by its %1").arg(QString::fromLatin1(volumePlacementName(h.placement)));
  // The text ends up in the rich text of dataReport, so the header's warning is escaped before it
  // is joined to the markup.
  if (!h.warning.empty()) return text + QStringLiteral(". <b>Warning:</b> ") + QString::fromStdString(h.warning).toHtmlEscaped();
  // A negative gap means there was no pair to compare, and the cases below then name the transform
  // that is absent.
  if (h.qformSformGap >= 0)
    return text + QStringLiteral("; its qform and sform agree within %1 mm").arg(h.qformSformGap, 0, 'g', 3);
  switch (h.placement) {
    case VolumePlacement::Sform:
      return text + QStringLiteral(" (it has no qform)");
    case VolumePlacement::Qform:
      return text + QStringLiteral(" (it has no sform)");
    case VolumePlacement::VoxelSizes:
      break;
  }
  return text + QStringLiteral(" (it has neither a qform nor an sform)");
}

}  // namespace

VolumeMenu::VolumeMenu(MenuHost host, QMenu* fileMenu, QMenu* viewMenu, QAction* before)
    : QObject(host.window), host_(std::move(host)) {
  QMainWindow* window = host_.window;
  actions_.openVolume = new QAction(QString::fromUtf8("Open Volume\u2026"), this);
  fileMenu->addAction(actions_.openVolume);
  connect(actions_.openVolume, &QAction::triggered, this, &VolumeMenu::chooseVolume);

  viewMenu->addSeparator();
  const auto entry = [&](const char* text, int key) {
    auto* action = new QAction(QString::fromLatin1(text), this);
    action->setShortcut(QKeySequence(key));
    viewMenu->addAction(action);
    window->addAction(action);  // the keys work in whichever viewer has the focus
    return action;
  };
  actions_.axial = entry("Axial Slice", Qt::Key_Z);
  actions_.coronal = entry("Coronal Slice", Qt::Key_Y);
  actions_.sagittal = entry("Sagittal Slice", Qt::Key_X);
  actions_.forward = entry("Slice Forward", Qt::Key_BracketRight);
  actions_.back = entry("Slice Back", Qt::Key_BracketLeft);
  // Key 0 makes an empty key sequence, so this entry has no shortcut.
  actions_.trilinear = entry("Trilinear Slices", 0);
  actions_.nextVolume = entry("Next Volume", Qt::Key_V);
  for (QAction* a : {actions_.axial, actions_.coronal, actions_.sagittal, actions_.trilinear}) {
    a->setCheckable(true);
    // Checked before the toggled signals are connected below, so no slot runs while the menu is
    // still being built.
    a->setChecked(true);
  }
  const struct {
    QAction* action;
    SlicePlane plane;
  } planes[] = {{actions_.axial, SlicePlane::axial}, {actions_.coronal, SlicePlane::coronal},
                {actions_.sagittal, SlicePlane::sagittal}};
  for (const auto& p : planes) {
    // The lambda needs a copy of its own, because the array that `p` refers to is gone when the
    // constructor returns.
    const SlicePlane plane = p.plane;
    connect(p.action, &QAction::toggled, this, [this, plane](bool on) { showPlane(plane, on); });
  }
  connect(actions_.forward, &QAction::triggered, this, [this] { movePlane(1); });
  connect(actions_.back, &QAction::triggered, this, [this] { movePlane(-1); });
  connect(actions_.trilinear, &QAction::toggled, this, &VolumeMenu::setTrilinear);
  connect(actions_.nextVolume, &QAction::triggered, this, &VolumeMenu::nextVolume);

  actions_.menu = new QMenu(tr("&Volume"), window);
  // A null `before` puts the menu at the end of the bar.
  window->menuBar()->insertMenu(before, actions_.menu);
  actions_.intensity = actions_.menu->addAction(QString::fromUtf8("Intensity…"));
  QMenu* maps = actions_.menu->addMenu(tr("Colormap"));
  auto* exclusive = new QActionGroup(this);
  const struct {
    QAction** action;
    const char* text;
    Colormap map;
  } colormaps[] = {{&actions_.grey, "Grey", Colormap::grey},
                   {&actions_.viridis, "Viridis", Colormap::viridis},
                   {&actions_.diverging, "Diverging", Colormap::diverging}};
  for (const auto& c : colormaps) {
    *c.action = maps->addAction(QString::fromLatin1(c.text));
    (*c.action)->setCheckable(true);
    exclusive->addAction(*c.action);
    const Colormap map = c.map;
    // Connected to triggered and not to toggled, so checkColormap can move the check mark without
    // applying a colormap to the viewers.
    connect(*c.action, &QAction::triggered, this, [this, map] { setColormap(map); });
  }
  actions_.grey->setChecked(true);
  actions_.opacity = actions_.menu->addAction(QString::fromUtf8("Opacity…"));
  // The menu of `before` also receives About Data. Without one, that action is not created.
  if (QMenu* help = before != nullptr ? before->menu() : nullptr) {
    actions_.aboutData = help->addAction(tr("About Data"));
    connect(actions_.aboutData, &QAction::triggered, this, [this] {
      QMessageBox::information(host_.window, tr("About Data"), dataReport());
    });
  }
  connect(actions_.intensity, &QAction::triggered, this, &VolumeMenu::chooseIntensity);
  connect(actions_.opacity, &QAction::triggered, this, &VolumeMenu::chooseOpacity);
}

void VolumeMenu::chooseVolume() {
  const QString path = QFileDialog::getOpenFileName(host_.window, tr("Open Volume"), QString(),
                                                    tr("NIfTI volumes (*.nii *.nii.gz);;All files (*)"));
  // The path is turned into the bytes the file system uses, which need not be the same as UTF-8.
  if (!path.isEmpty()) openVolumeAsChosen(QFile::encodeName(path).toStdString());
}

bool VolumeMenu::openVolume(const std::string& path, int viewer, std::int64_t index) {
  // A negative `viewer` stands for all of them and passes this test; the cast to int keeps the
  // comparison signed, so -1 is not taken for a huge index.
  if (viewers().empty() || viewer >= static_cast<int>(viewers().size())) {
    host_.reportProblem(QStringLiteral("%1: no viewer to show the volume in; load curves first").arg(fileName(path)));
    return false;
  }
  std::vector<std::size_t> under;
  for (std::size_t v = 0; v < viewers().size(); ++v)
    if (viewer < 0 || static_cast<int>(v) == viewer) under.push_back(v);
  QString problem;
  return openUnder(path, under, index, problem);
}

bool VolumeMenu::openVolumeAsChosen(const std::string& path) {
  // A single viewer is chosen only when a link state is known and says unlinked. Otherwise `used`
  // is null, is not found in the list, and -1 sends the volume to every viewer.
  SubViewer* used = activeViewer && (linked && !linked()) ? activeViewer() : nullptr;
  const auto found = std::find(viewers().begin(), viewers().end(), used);
  return openVolume(path, found == viewers().end() ? -1 : static_cast<int>(found - viewers().begin()));
}

// Entry v of the list belongs to viewer v, and surplus entries on either side are ignored. For
// {"a", "b", "a"} the first round opens a under viewers 0 and 2, the second opens b under 1, and
// the third is skipped. A failed file does not stop the others; the first problem is returned, or
// an empty string when there was none.
QString VolumeMenu::openVolumesOf(const std::vector<std::string>& perViewer) {
  QString first;
  std::vector<std::string> opened;
  for (std::size_t v = 0; v < perViewer.size() && v < viewers().size(); ++v) {
    const std::string& path = perViewer[v];
    if (path.empty() || std::find(opened.begin(), opened.end(), path) != opened.end()) continue;
    // Recorded before the attempt, so a file that cannot be opened is not tried again for a later
    // viewer.
    opened.push_back(path);
    // Read once for every viewer it goes under.
    std::vector<std::size_t> under;
    for (std::size_t w = v; w < perViewer.size() && w < viewers().size(); ++w)
      if (perViewer[w] == path) under.push_back(w);
    QString problem;
    if (!openUnder(path, under, 0, problem) && first.isEmpty()) first = problem;
  }
  return first;
}

bool VolumeMenu::openUnder(const std::string& path, const std::vector<std::size_t>& under, std::int64_t index,
                           QString& problem) {
  std::string error;
  // Opened before any viewer is changed, so a failure leaves everything on show as it was.
  const std::shared_ptr<const NiftiVolume> volume = NiftiVolume::open(path, error, index);
  if (!volume) {
    problem = QString::fromStdString(error);
    host_.reportProblem(problem);
    return false;
  }
  SliceSettings start = settings;
  // The check marks decide here, because setTrilinear changes the viewers and the menu but does
  // not write to `settings`.
  start.interpolation = actions_.trilinear->isChecked() ? SliceInterpolation::trilinear : SliceInterpolation::nearest;
  start.map = actions_.viridis->isChecked()     ? Colormap::viridis
              : actions_.diverging->isChecked() ? Colormap::diverging
                                                : Colormap::grey;
  // The curves' box and the volume's make every scene, so neither is clipped away.
  WireBounds bounds;
  for (std::size_t v = 0; v < viewers().size(); ++v) {
    SubViewer* shown = viewers()[v];
    bounds.add(shown->sceneBox());
    if (std::find(under.begin(), under.end(), v) == under.end()) continue;
    // The viewers share the volume's data but each gets its own slices object, so their planes and
    // windows can differ.
    shown->volumeSlices = std::make_shared<VolumeSlices>(volume, start);
    // Qt does not install the same filter twice on an object, so opening another volume in this
    // viewer does not double the events.
    shown->installEventFilter(this);  // the drags on its slices
    for (const SlicePlane p : {SlicePlane::axial, SlicePlane::coronal, SlicePlane::sagittal}) {
      QAction* toggle = toggleOf(p);
      // Only an unchecked toggle acts, and entryOf adds the entry if the start settings lack it. A
      // checked one leaves the shown flag as the settings give it.
      if (!toggle->isChecked()) entryOf(*shown->volumeSlices, p).shown = false;
    }
  }
  // A second pass, made once the new slices are in place, so that the boxes added are those of the
  // volumes now shown, in viewers outside `under` as well.
  for (SubViewer* shown : viewers()) {
    if (!shown->volumeSlices) continue;
    WireBounds box;
    box.empty = false;
    box.min = shown->volumeSlices->box().min;
    box.max = shown->volumeSlices->box().max;
    bounds.add(box);
  }
  for (SubViewer* shown : viewers()) shown->setSceneBounds(bounds);
  const NiftiHeader& h = volume->header();
  QString status = QStringLiteral("%1: %2 x %3 x %4 voxels, placed by its %5")
                       .arg(fileName(path))
                       .arg(h.size[0])
                       .arg(h.size[1])
                       .arg(h.size[2])
                       .arg(QString::fromLatin1(volumePlacementName(h.placement)));
  if (!h.warning.empty()) {
    status += QStringLiteral("; ") + QString::fromStdString(h.warning);
    std::cerr << status.toUtf8().constData() << '\n' << std::flush;
  }
  // False keeps the slice status quiet, since the message about the opened volume follows.
  redraw(false);
  host_.showStatus(status);
  return true;
}

// Sets what later volumes start with. Viewers that already have slices are not changed, so this
// belongs before the first opening.
void VolumeMenu::startWith(const SliceSettings& given) {
  settings = given;
  checkColormap(given.map);
  if (given.planes.empty()) return;
  for (const SlicePlane p : {SlicePlane::axial, SlicePlane::coronal, SlicePlane::sagittal}) {
    // Being named in the list is enough to check the toggle here; the plane's shown flag is not
    // consulted, unlike in applyView.
    const bool named = std::any_of(given.planes.begin(), given.planes.end(),
                                   [p](const SliceSettings::Plane& plane) { return plane.plane == p; });
    QAction* toggle = toggleOf(p);
    // Without the blocker, showPlane would run, change the active plane and write to the viewers.
    const QSignalBlocker quiet(toggle);
    toggle->setChecked(named);
  }
}

bool VolumeMenu::openVolumes(const std::vector<std::string>& paths, std::int64_t index) {
  // One path goes to every viewer and several must match the viewers one to one: three paths for
  // two viewers are refused before anything is opened.
  if (paths.size() > 1 && paths.size() != viewers().size()) {
    host_.reportProblem(QStringLiteral("--volume is given %1 times for %2 viewers: give it once, or once per viewer")
                            .arg(paths.size())
                            .arg(viewers().size()));
    return false;
  }
  bool ok = true;
  // The call stands to the left of `&& ok`, so the remaining files are still opened after one has
  // failed.
  for (std::size_t i = 0; i < paths.size(); ++i)
    ok = openVolume(paths[i], paths.size() > 1 ? static_cast<int>(i) : -1, index) && ok;
  return ok;
}

QAction* VolumeMenu::toggleOf(SlicePlane plane) const {
  return plane == SlicePlane::axial ? actions_.axial : plane == SlicePlane::coronal ? actions_.coronal : actions_.sagittal;
}

SubViewer* VolumeMenu::firstWithVolume() const {
  for (SubViewer* viewer : viewers())
    if (viewer->volumeSlices) return viewer;
  return nullptr;
}

QString VolumeMenu::sliceStatus(const SubViewer* viewer) const {
  // A viewer without a volume is replaced by the first that has one, and the result is empty when
  // there is none. Callers take an empty string as nothing to show.
  if (viewer == nullptr || !viewer->volumeSlices) viewer = firstWithVolume();
  if (viewer == nullptr) return QString();
  VolumeSlices& slices = *viewer->volumeSlices;
  // Can add a hidden entry for a plane that had none, although the method is const, because the
  // slices are reached through the viewer's pointer.
  const SliceSettings::Plane& plane = entryOf(slices, active_);
  const int axis = static_cast<int>(active_);
  // Where the plane meets the line through the volume's centre along its axis, in voxels.
  Vec3d point{0.5 * (slices.box().min.x + slices.box().max.x), 0.5 * (slices.box().min.y + slices.box().max.y),
              0.5 * (slices.box().min.z + slices.box().max.z)};
  (axis == 0 ? point.x : axis == 1 ? point.y : point.z) = plane.position;
  // The plane may lie between voxel centres, so the voxel position is fractional and is shown with
  // one decimal.
  const Vec3d ijk = slices.volume().worldToVoxel(point);
  return QStringLiteral("%1 slice at %2 = %3 mm (voxel %4, %5, %6)%7")
      .arg(QString::fromLatin1(slicePlaneName(active_)))
      .arg(QLatin1Char("xyz"[axis]))
      .arg(plane.position, 0, 'f', 1)
      .arg(ijk.x, 0, 'f', 1)
      .arg(ijk.y, 0, 'f', 1)
      .arg(ijk.z, 0, 'f', 1)
      .arg(plane.shown ? QString() : QStringLiteral(", hidden"));
}

void VolumeMenu::showPlane(SlicePlane plane, bool on) {
  // Set when a plane is hidden too, so the forward and back keys then move the hidden plane and
  // the status says that it is hidden.
  active_ = plane;
  for (SubViewer* viewer : viewers())
    if (viewer->volumeSlices) entryOf(*viewer->volumeSlices, plane).shown = on;
  redraw();
}

void VolumeMenu::movePlane(int voxels) {
  // Each viewer moves from its own position by its own volume's smallest voxel, so linked viewers
  // with different volumes can move by different distances. With a step of 2 mm, one step back
  // from 10 mm ends at 8 mm. When no viewer has a volume the list is empty.
  for (SubViewer* viewer : reached(usedViewer())) {
    VolumeSlices& slices = *viewer->volumeSlices;
    SliceSettings::Plane& plane = entryOf(slices, active_);
    // Within the volume's box: a plane beyond it would show nothing to move back from.
    plane.position = clampToBox(slices, active_, plane.position + voxels * voxelStep(slices.volume()));
  }
  redraw();
}

// The active viewer counts only if it is still in the list and has a volume; otherwise the first
// with a volume stands in. Null means that no viewer has one.
SubViewer* VolumeMenu::usedViewer() const {
  SubViewer* used = activeViewer ? activeViewer() : nullptr;
  if (used == nullptr || std::find(viewers().begin(), viewers().end(), used) == viewers().end() || !used->volumeSlices)
    used = firstWithVolume();
  return used;
}

// Every viewer returned has slices, and callers use them without another test. A missing link
// callback counts as linked, and a null `from` reaches all.
std::vector<SubViewer*> VolumeMenu::reached(SubViewer* from) const {
  std::vector<SubViewer*> shown;
  const bool all = !linked || linked() || from == nullptr;
  for (SubViewer* viewer : viewers())
    if (viewer->volumeSlices && (all || viewer == from)) shown.push_back(viewer);
  return shown;
}

// Only the viewers' settings change, not `settings`, so a volume opened later does not start with
// this window.
void VolumeMenu::setWindow(SubViewer* from, double low, double high) {
  if (from == nullptr || !from->volumeSlices) return;
  const std::shared_ptr<VolumeSlices> own = from->volumeSlices;
  for (SubViewer* viewer : reached(from)) {
    // Another volume's values are on a scale of their own.
    if (!sameData(*viewer->volumeSlices, *own)) continue;
    SliceSettings& s = viewer->volumeSlices->settings;
    // Marks the limits as chosen, which keeps them from being treated as automatic when the
    // settings are used again.
    s.windowGiven = true;
    s.low = low;
    s.high = high;
    viewer->update();
  }
  host_.showStatus(QStringLiteral("%1 intensity window: %2 to %3")
                       .arg(fileName(pathOf(*own)), QString::number(low, 'g', 6), QString::number(high, 'g', 6)));
}

void VolumeMenu::chooseIntensity() {
  SubViewer* viewer = usedViewer();
  if (viewer == nullptr) {
    host_.showStatus(QStringLiteral("no volume to set the intensity of; open one with File > Open Volume\u2026"));
    return;
  }
  // Holding the pointer keeps these slices alive while the dialog runs, even if the viewer is
  // given others meanwhile.
  const std::shared_ptr<VolumeSlices> slices = viewer->volumeSlices;
  double automaticLow = 0, automaticHigh = 1;
  // Worked out from the volume itself, so the dialog knows the automatic window even when the
  // current one was set by hand.
  defaultWindow(slices->volume(), automaticLow, automaticHigh);
  IntensityDialog dialog(slices->settings.low, slices->settings.high, automaticLow, automaticHigh, host_.window);
  if (dialog.exec() != QDialog::Accepted) return;
  setWindow(viewer, dialog.low(), dialog.high());
}

void VolumeMenu::chooseOpacity() {
  SubViewer* from = usedViewer();
  if (from == nullptr) {
    host_.showStatus(QStringLiteral("no volume to set the opacity of; open one with File > Open Volume\u2026"));
    return;
  }
  bool ok = false;
  const double opacity = QInputDialog::getDouble(host_.window, tr("Opacity"), tr("Opacity of the slices, 0 to 1:"),
                                                 from->volumeSlices->settings.opacity, 0.0, 1.0, 2, &ok);
  // getDouble returns a number after Cancel as well, so the flag and not the value tells whether
  // to go on.
  if (!ok) return;
  for (SubViewer* viewer : reached(from)) {
    viewer->volumeSlices->settings.opacity = opacity;
    viewer->update();
  }
  host_.showStatus(QStringLiteral("slice opacity: %1").arg(opacity));
}

// Builds rich text with one paragraph per viewer, numbered from 1, so names taken from files are
// escaped before they are inserted.
QString VolumeMenu::dataReport() const {
  if (viewers().empty()) return tr("No data is open.");
  QString text;
  for (std::size_t v = 0; v < viewers().size(); ++v) {
    const SubViewer* viewer = viewers()[v];
    const QString name = printableName(QFileInfo(viewer->sourcePath).fileName());
    text += QStringLiteral("<p><b>%1</b> (viewer %2): %3.")
                .arg(name.toHtmlEscaped())
                .arg(v + 1)
                .arg(pointPlacement(viewer->sourcePath));
    // Null without slices, and also for a volume that is not NIfTI. The paragraph then describes
    // the curves alone.
    const auto* volume =
        viewer->volumeSlices ? dynamic_cast<const NiftiVolume*>(viewer->volumeSlices->sharedVolume().get()) : nullptr;
    if (volume != nullptr) {
      const NiftiHeader& h = volume->header();
      text += QStringLiteral("<br>Volume <b>%1</b>: %2 x %3 x %4 voxels%5, %6.")
                  .arg(fileName(volume->path()).toHtmlEscaped())
                  .arg(h.size[0])
                  .arg(h.size[1])
                  .arg(h.size[2])
                  .arg(h.volumes > 1 ? QStringLiteral(", volume %1 of %2").arg(volume->index() + 1).arg(h.volumes) : QString())
                  .arg(volumePlacement(h));
    }
    text += QStringLiteral("</p>");
  }
  return text;
}

void VolumeMenu::applyView(const ViewFile& view) {
  // The view is laid over the start settings first, so a volume opened later follows it too.
  settings = slicesWithView(view, settings);
  // The menus show what the view gives.
  if (!view.volumePlanes.empty()) {
    for (const SlicePlane p : {SlicePlane::axial, SlicePlane::coronal, SlicePlane::sagittal}) {
      const bool shown = std::any_of(settings.planes.begin(), settings.planes.end(),
                                     [p](const SliceSettings::Plane& plane) { return plane.plane == p && plane.shown; });
      // Blocked because showPlane would write to the viewers, whose planes are set from the view
      // further down.
      const QSignalBlocker quiet(toggleOf(p));
      toggleOf(p)->setChecked(shown);
    }
  }
  {
    const QSignalBlocker quiet(actions_.trilinear);
    actions_.trilinear->setChecked(settings.interpolation == SliceInterpolation::trilinear);
  }
  // Needs no blocker, since the colormap actions react to triggered, which setChecked does not
  // emit.
  checkColormap(settings.map);
  std::vector<std::shared_ptr<const NiftiVolume>> reopened;  // each file read once
  for (SubViewer* viewer : viewers()) {
    if (!viewer->volumeSlices) continue;
    const auto shown = std::dynamic_pointer_cast<const NiftiVolume>(viewer->volumeSlices->sharedVolume());
    // A viewer already at the view's index keeps its volume, and nothing is read for it.
    if (view.hasVolumeIndex && shown && shown->index() != view.volumeIndex) {
      std::string error;
      // The path is enough for the comparison, as every volume in the list was opened at the
      // view's index.
      const auto same = std::find_if(reopened.begin(), reopened.end(),
                                     [&shown](const auto& v) { return v->path() == shown->path(); });
      const std::shared_ptr<const NiftiVolume> volume =
          same != reopened.end() ? *same : NiftiVolume::open(shown->path(), error, view.volumeIndex);
      if (volume) {
        if (same == reopened.end()) reopened.push_back(volume);
        // The new slices take over the viewer's present settings, and the view's are laid over
        // them below.
        viewer->volumeSlices = std::make_shared<VolumeSlices>(volume, viewer->volumeSlices->settings);
      } else {
        // The viewer keeps its old volume after a failure and still receives the view's other
        // settings.
        host_.reportProblem(QString::fromStdString(error));
      }
    }
    VolumeSlices& slices = *viewer->volumeSlices;
    slices.settings = slicesWithView(view, slices.settings);
    // Comes after a possible change of volume, because the automatic window depends on the
    // volume's own values.
    if (!slices.settings.windowGiven) defaultWindow(slices.volume(), slices.settings.low, slices.settings.high);
    viewer->update();
  }
}

void VolumeMenu::checkColormap(Colormap map) {
  (map == Colormap::viridis ? actions_.viridis : map == Colormap::diverging ? actions_.diverging : actions_.grey)
      ->setChecked(true);
}

void VolumeMenu::setColormap(Colormap map) {
  // Changes every viewer with a volume whether or not the viewers are linked, and the start
  // settings along with them.
  settings.map = map;
  for (SubViewer* viewer : viewers()) {
    if (!viewer->volumeSlices) continue;
    viewer->volumeSlices->settings.map = map;
    viewer->update();
  }
}

void VolumeMenu::placePlane(SubViewer* from, SlicePlane plane, double position) {
  for (SubViewer* viewer : reached(from)) {
    VolumeSlices& slices = *viewer->volumeSlices;
    // The dragged viewer uses the very entry that was grabbed, because its list may hold two
    // planes of one orientation and entryOf would return the first. The size test covers a list
    // that became shorter during the drag.
    SliceSettings::Plane& entry =
        viewer == from && drag_.plane < slices.settings.planes.size() ? slices.settings.planes[drag_.plane] : entryOf(slices, plane);
    // Each viewer clamps to its own volume: 95 mm in a box that ends at 90 mm becomes 90, while a
    // larger volume beside it takes the full 95.
    entry.position = clampToBox(slices, plane, position);
    viewer->update();
  }
  const QString status = sliceStatus(from);
  if (!status.isEmpty()) host_.showStatus(status);
}

// Returning true keeps an event from the viewer, false lets its own handling go on. A window drag
// is kept from it entirely, while a plane drag holds back only the moves, so its press and release
// still reach the picking.
bool VolumeMenu::eventFilter(QObject* watched, QEvent* event) {
  const auto type = event->type();
  if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
    return QObject::eventFilter(watched, event);
  const auto found = std::find(viewers().begin(), viewers().end(), watched);
  if (found == viewers().end()) return QObject::eventFilter(watched, event);
  const auto& mouse = *static_cast<QMouseEvent*>(event);
  // A second button pressed during a drag starts nothing new and passes on to the viewer.
  if (type == QEvent::MouseButtonPress) return drag_.kind == Drag::Kind::none && pressed(*found, mouse);
  if (drag_.kind == Drag::Kind::none || drag_.viewer != *found) return false;
  // Read before the drag is reset, since the return value at the release still depends on it.
  const bool window = drag_.kind == Drag::Kind::window;
  if (type == QEvent::MouseButtonRelease) {
    // Releasing some other button does not end the drag.
    if (mouse.button() != drag_.button) return false;
    drag_ = Drag();
    return window;  // the press of a plane's drag went on to the pick
  }
  // A move without the button held means that the release was never seen here, so the drag is
  // dropped instead of following a free pointer.
  if (!(mouse.buttons() & drag_.button)) {  // its release went elsewhere
    drag_ = Drag();
    return false;
  }
  dragged(mouse);
  return true;
}

bool VolumeMenu::pressed(SubViewer* viewer, const QMouseEvent& event) {
  // The modifiers must match exactly: Ctrl+Shift with the left button is not a plane drag.
  const bool plane = event.button() == Qt::LeftButton && event.modifiers() == Qt::ShiftModifier;
  const bool window = event.button() == Qt::RightButton && event.modifiers() == Qt::NoModifier;
  // A region under the pointer takes the drag.
  if ((!plane && !window) || !viewer->volumeSlices || viewer->mouseGrabber() != nullptr) return false;
  const VolumeSlices& slices = *viewer->volumeSlices;
  std::vector<PlaneAt> planes;
  // Copied in the order of the settings, so that the index returned by planeUnderRay is also the
  // index into settings.planes. Hidden planes go along with their flag to keep the numbering
  // equal.
  for (const SliceSettings::Plane& p : slices.settings.planes) planes.push_back({p.plane, p.position, p.shown});
  qglviewer::Vec origin, direction;
  viewer->camera()->convertClickToLine(event.pos(), origin, direction);
  Vec3d point;
  const int hit = planeUnderRay(slices.volume(), planes, {origin.x, origin.y, origin.z},
                                {direction.x, direction.y, direction.z}, point);
  // Away from the slices the press is left to the viewer, which also means that a window drag has
  // to begin on a slice.
  if (hit < 0) return false;
  Drag drag;
  drag.viewer = viewer;
  drag.button = event.button();
  // The pointer, window and position at the press are kept, and each move is measured from them.
  // Rounding and clamping therefore do not add up along the drag.
  drag.start = event.pos();
  drag.plane = static_cast<std::size_t>(hit);
  drag.low = slices.settings.low;
  drag.high = slices.settings.high;
  if (window) {
    drag.kind = Drag::Kind::window;
    drag_ = drag;
    return true;
  }
  const SliceSettings::Plane& chosen = slices.settings.planes[drag.plane];
  drag.kind = Drag::Kind::plane;
  drag.position = chosen.position;
  // Where one mm along the plane's axis goes on the screen, at the point under the pointer.
  Vec3d ahead = point;
  const int axis = static_cast<int>(chosen.plane);
  (axis == 0 ? ahead.x : axis == 1 ? ahead.y : ahead.z) += 1.0;
  // If the point projects to (400, 300) and the one 1 mm further along to (403, 300), the axis is
  // (3, 0): a millimetre covers three pixels to the right.
  const qglviewer::Vec here = viewer->camera()->projectedCoordinatesOf(glVec(point));
  const qglviewer::Vec there = viewer->camera()->projectedCoordinatesOf(glVec(ahead));
  drag.axisX = there.x - here.x;
  drag.axisY = there.y - here.y;
  // The size of one pixel in scene units at the depth of the grabbed point.
  drag.mmPerPixel = viewer->camera()->pixelGLRatio(glVec(point));
  drag_ = drag;
  // The keys and the slice status follow the plane that was grabbed last.
  active_ = chosen.plane;
  return false;  // Shift+click still picks the curve under the pointer
}

void VolumeMenu::dragged(const QMouseEvent& event) {
  SubViewer* viewer = drag_.viewer;
  // The slices may have been taken away since the press; the drag then has no effect.
  if (!viewer->volumeSlices) return;
  const QPoint moved = event.pos() - drag_.start;
  if (drag_.kind == Drag::Kind::window) {
    double low = 0, high = 0;
    // Starts from the limits saved at the press, since setWindow has already overwritten the
    // viewer's own with those of the previous move.
    draggedWindow(drag_.low, drag_.high, moved.x(), moved.y(), viewer->width(), viewer->height(), low, high);
    setWindow(viewer, low, high);
    return;
  }
  const double mm = planeDragMillimetres(moved.x(), moved.y(), drag_.axisX, drag_.axisY, drag_.mmPerPixel);
  // The list can have been replaced during the drag, so the saved index is tested before it is
  // used.
  if (drag_.plane >= viewer->volumeSlices->settings.planes.size()) return;
  placePlane(viewer, viewer->volumeSlices->settings.planes[drag_.plane].plane, drag_.position + mm);
}

void VolumeMenu::setTrilinear(bool on) {
  for (SubViewer* viewer : viewers())
    if (viewer->volumeSlices)
      viewer->volumeSlices->settings.interpolation = on ? SliceInterpolation::trilinear : SliceInterpolation::nearest;
  redraw();
}

void VolumeMenu::nextVolume() {
  QString status;
  for (SubViewer* viewer : viewers()) {
    if (!viewer->volumeSlices) continue;
    // Held while the next one replaces it.
    const std::shared_ptr<const NiftiVolume> shown =
        std::dynamic_pointer_cast<const NiftiVolume>(viewer->volumeSlices->sharedVolume());
    if (!shown) continue;
    const std::int64_t count = shown->header().volumes;
    // Wraps round: with three volumes, index 2 is followed by 0, shown to the user as volume 1 of
    // 3. Each viewer advances from its own index.
    const std::int64_t next = (shown->index() + 1) % count;
    std::string error;
    // A file with a single volume is not opened again; the status then reads volume 1 of 1.
    const std::shared_ptr<const NiftiVolume> volume = count > 1 ? NiftiVolume::open(shown->path(), error, next) : nullptr;
    if (count > 1 && !volume) {
      host_.reportProblem(QString::fromStdString(error));
      return;
    }
    if (volume) {
      // The planes stay where they are; the window is the new volume's own.
      SliceSettings kept = viewer->volumeSlices->settings;
      // Takes the flag from the start settings, so a window set by hand for the old volume does
      // not count as given for the next.
      kept.windowGiven = settings.windowGiven;
      viewer->volumeSlices = std::make_shared<VolumeSlices>(volume, kept);
    }
    // Only the first viewer with a NIfTI volume is reported, even when others advanced as well.
    if (status.isEmpty())
      status = QStringLiteral("%1: volume %2 of %3").arg(fileName(shown->path())).arg(volume ? next + 1 : 1).arg(count);
  }
  redraw(false);
  if (!status.isEmpty()) host_.showStatus(status);
}

void VolumeMenu::redraw(bool tell) {
  for (SubViewer* viewer : viewers())
    if (viewer->volumeSlices) viewer->update();
  // The status is empty when no viewer has a volume, and the status bar then keeps its text.
  const QString status = tell ? sliceStatus(usedViewer()) : QString();
  if (!status.isEmpty()) host_.showStatus(status);
}

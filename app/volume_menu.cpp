#include "volume_menu.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>
#include <iostream>

#include "nifti_volume.h"
#include "printable_path.h"
#include "sub_viewer.h"

namespace {

double along(const Vec3d& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

// The entry of `plane` in the settings, made (hidden, through the centre) when there is none.
SliceSettings::Plane& entryOf(VolumeSlices& slices, SlicePlane plane) {
  for (SliceSettings::Plane& p : slices.settings.planes)
    if (p.plane == plane) return p;
  const int axis = static_cast<int>(plane);
  slices.settings.planes.push_back({plane, 0.5 * (along(slices.box().min, axis) + along(slices.box().max, axis)), false});
  return slices.settings.planes.back();
}

// The smallest voxel's size: a plane moves by that much.
double voxelStep(const VoxelVolume& volume) {
  const auto& m = volume.affine();
  double step = HUGE_VAL;
  for (int c = 0; c < 3; ++c) step = std::min(step, std::sqrt(m[c] * m[c] + m[4 + c] * m[4 + c] + m[8 + c] * m[8 + c]));
  return step;
}

QString fileName(const std::string& path) {
  return QFileInfo(QString::fromStdString(printablePath(path))).fileName();
}

}  // namespace

VolumeMenu::VolumeMenu(MenuHost host, QMenu* fileMenu, QMenu* viewMenu) : QObject(host.window), host_(std::move(host)) {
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
  actions_.trilinear = entry("Trilinear Slices", 0);
  actions_.nextVolume = entry("Next Volume", Qt::Key_V);
  for (QAction* a : {actions_.axial, actions_.coronal, actions_.sagittal, actions_.trilinear}) {
    a->setCheckable(true);
    a->setChecked(true);
  }
  const struct {
    QAction* action;
    SlicePlane plane;
  } planes[] = {{actions_.axial, SlicePlane::axial}, {actions_.coronal, SlicePlane::coronal},
                {actions_.sagittal, SlicePlane::sagittal}};
  for (const auto& p : planes) {
    const SlicePlane plane = p.plane;
    connect(p.action, &QAction::toggled, this, [this, plane](bool on) { showPlane(plane, on); });
  }
  connect(actions_.forward, &QAction::triggered, this, [this] { movePlane(1); });
  connect(actions_.back, &QAction::triggered, this, [this] { movePlane(-1); });
  connect(actions_.trilinear, &QAction::toggled, this, &VolumeMenu::setTrilinear);
  connect(actions_.nextVolume, &QAction::triggered, this, &VolumeMenu::nextVolume);
}

void VolumeMenu::chooseVolume() {
  const QString path = QFileDialog::getOpenFileName(host_.window, tr("Open Volume"), QString(),
                                                    tr("NIfTI volumes (*.nii *.nii.gz);;All files (*)"));
  if (!path.isEmpty()) openVolume(QFile::encodeName(path).toStdString());
}

bool VolumeMenu::openVolume(const std::string& path, int viewer, std::int64_t index) {
  if (viewers().empty() || viewer >= static_cast<int>(viewers().size())) {
    host_.reportProblem(QStringLiteral("%1: no viewer to show the volume in; load curves first").arg(fileName(path)));
    return false;
  }
  std::string error;
  const std::shared_ptr<const NiftiVolume> volume = NiftiVolume::open(path, error, index);
  if (!volume) {
    host_.reportProblem(QString::fromStdString(error));
    return false;
  }
  SliceSettings start = settings;
  start.interpolation = actions_.trilinear->isChecked() ? SliceInterpolation::trilinear : SliceInterpolation::nearest;
  // The curves' box and the volume's make every scene, so neither is clipped away.
  WireBounds bounds;
  for (std::size_t v = 0; v < viewers().size(); ++v) {
    SubViewer* shown = viewers()[v];
    bounds.add(shown->sceneBox());
    if (viewer >= 0 && static_cast<int>(v) != viewer) continue;
    shown->volumeSlices = std::make_shared<VolumeSlices>(volume, start);
    for (const SlicePlane p : {SlicePlane::axial, SlicePlane::coronal, SlicePlane::sagittal}) {
      QAction* toggle = toggleOf(p);
      if (!toggle->isChecked()) entryOf(*shown->volumeSlices, p).shown = false;
    }
  }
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
  redraw(false);
  host_.showStatus(status);
  return true;
}

void VolumeMenu::startWith(const SliceSettings& given) {
  settings = given;
  if (given.planes.empty()) return;
  for (const SlicePlane p : {SlicePlane::axial, SlicePlane::coronal, SlicePlane::sagittal}) {
    const bool named = std::any_of(given.planes.begin(), given.planes.end(),
                                   [p](const SliceSettings::Plane& plane) { return plane.plane == p; });
    QAction* toggle = toggleOf(p);
    const QSignalBlocker quiet(toggle);
    toggle->setChecked(named);
  }
}

bool VolumeMenu::openVolumes(const std::vector<std::string>& paths, std::int64_t index) {
  if (paths.size() > 1 && paths.size() != viewers().size()) {
    host_.reportProblem(QStringLiteral("--volume is given %1 times for %2 viewers: give it once, or once per viewer")
                            .arg(paths.size())
                            .arg(viewers().size()));
    return false;
  }
  bool ok = true;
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

QString VolumeMenu::sliceStatus() const {
  const SubViewer* viewer = firstWithVolume();
  if (viewer == nullptr) return QString();
  VolumeSlices& slices = *viewer->volumeSlices;
  const SliceSettings::Plane& plane = entryOf(slices, active_);
  const int axis = static_cast<int>(active_);
  // Where the plane meets the line through the volume's centre along its axis, in voxels.
  Vec3d point{0.5 * (slices.box().min.x + slices.box().max.x), 0.5 * (slices.box().min.y + slices.box().max.y),
              0.5 * (slices.box().min.z + slices.box().max.z)};
  (axis == 0 ? point.x : axis == 1 ? point.y : point.z) = plane.position;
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
  active_ = plane;
  for (SubViewer* viewer : viewers())
    if (viewer->volumeSlices) entryOf(*viewer->volumeSlices, plane).shown = on;
  redraw();
}

void VolumeMenu::movePlane(int voxels) {
  for (SubViewer* viewer : viewers()) {
    if (!viewer->volumeSlices) continue;
    VolumeSlices& slices = *viewer->volumeSlices;
    SliceSettings::Plane& plane = entryOf(slices, active_);
    const int axis = static_cast<int>(active_);
    // Within the volume's box: a plane beyond it would show nothing to move back from.
    plane.position = std::clamp(plane.position + voxels * voxelStep(slices.volume()), along(slices.box().min, axis),
                                along(slices.box().max, axis));
  }
  redraw();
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
    const std::int64_t next = (shown->index() + 1) % count;
    std::string error;
    const std::shared_ptr<const NiftiVolume> volume = count > 1 ? NiftiVolume::open(shown->path(), error, next) : nullptr;
    if (count > 1 && !volume) {
      host_.reportProblem(QString::fromStdString(error));
      return;
    }
    if (volume) {
      // The planes stay where they are; the window is the new volume's own.
      SliceSettings kept = viewer->volumeSlices->settings;
      kept.windowGiven = settings.windowGiven;
      viewer->volumeSlices = std::make_shared<VolumeSlices>(volume, kept);
    }
    if (status.isEmpty())
      status = QStringLiteral("%1: volume %2 of %3").arg(fileName(shown->path())).arg(volume ? next + 1 : 1).arg(count);
  }
  redraw(false);
  if (!status.isEmpty()) host_.showStatus(status);
}

void VolumeMenu::redraw(bool tell) {
  for (SubViewer* viewer : viewers())
    if (viewer->volumeSlices) viewer->update();
  const QString status = tell ? sliceStatus() : QString();
  if (!status.isEmpty()) host_.showStatus(status);
}

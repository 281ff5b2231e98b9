/*
 * Translates between a viewer's live state and the plain ViewFile record, and writes that record
 * to disk. Capturing reads camera, style, colours, grid and slices into the record. Applying takes
 * only what the record gives: a has-flag that is off or an empty string means the present setting
 * stays. Style and slice settings are passed by value and returned changed, while the camera is
 * changed in place.
 */
#include "view_state.h"

#include <QGLViewer/camera.h>
#include <QGLViewer/manipulatedCameraFrame.h>
#include <QSaveFile>

#include "nifti_volume.h"
#include "sub_viewer.h"

namespace {

std::array<double, 3> triple(const qglviewer::Vec& v) { return {v.x, v.y, v.z}; }
qglviewer::Vec vec(const std::array<double, 3>& v) { return qglviewer::Vec(v[0], v[1], v[2]); }
std::string onOff(bool on) { return on ? "on" : "off"; }

// An invalid colour yields four numbers as well, which is why viewFileOf records isValid
// separately.
std::array<int, 4> rgbaOf(const QColor& c) {
  const QColor rgb = c.toRgb();
  return {rgb.red(), rgb.green(), rgb.blue(), rgb.alpha()};
}

// These names must match the ones styleWithView compares with, or a saved colouring would be
// ignored when the view is applied.
const char* coloringName(CurveColoring coloring) {
  switch (coloring) {
    case CurveColoring::wire: return "wire";
    case CurveColoring::curve: return "curve";
    case CurveColoring::direction: return "direction";
    case CurveColoring::value: return "value";
  }
  return "wire";
}

// The volume lines of the view: how `slices` are shown.
void addVolume(const VolumeSlices& slices, ViewFile& view) {
  const SliceSettings& s = slices.settings;
  for (const SliceSettings::Plane& p : s.planes) view.volumePlanes.push_back({slicePlaneName(p.plane), p.position, p.shown});
  view.hasVolumeRange = true;
  // The two flags are opposites: a window that was not given is an automatic one. Low and high are
  // written in both cases, but slicesWithView reads them only when the range is not automatic.
  view.automaticVolumeRange = !s.windowGiven;
  view.volumeLow = s.low;
  view.volumeHigh = s.high;
  view.hasVolumeOpacity = true;
  view.volumeOpacity = s.opacity;
  view.volumeColormap = colormapName(s.map);
  view.volumeInterpolation = s.interpolation == SliceInterpolation::nearest ? "nearest" : "trilinear";
  // Only a NIfTI volume has an index within its file, so for another kind the index is left as not
  // given.
  if (const auto* nifti = dynamic_cast<const NiftiVolume*>(slices.sharedVolume().get())) {
    view.hasVolumeIndex = true;
    view.volumeIndex = nifti->index();
  }
}

}  // namespace

SliceSettings slicesWithView(const ViewFile& view, SliceSettings settings) {
  if (!view.volumePlanes.empty()) {
    // The view's list replaces the old one whole, so a plane the view does not name has no entry
    // afterwards.
    settings.planes.clear();
    for (const ViewFile::VolumePlane& p : view.volumePlanes) {
      SliceSettings::Plane plane;
      slicePlaneNamed(p.plane, plane.plane);
      plane.position = p.position;
      plane.shown = p.shown;
      settings.planes.push_back(plane);
    }
  }
  if (view.hasVolumeRange) {
    settings.windowGiven = !view.automaticVolumeRange;
    // For an automatic range the old low and high remain as they were, and the caller has to
    // compute new ones for its volume, as VolumeMenu::applyView does.
    if (settings.windowGiven) {
      settings.low = view.volumeLow;
      settings.high = view.volumeHigh;
    }
  }
  if (view.hasVolumeOpacity) settings.opacity = view.volumeOpacity;
  if (!view.volumeColormap.empty()) colormapFromName(view.volumeColormap, settings.map);
  // Text other than these two names, the empty string included, leaves the interpolation
  // unchanged.
  if (view.volumeInterpolation == "nearest") settings.interpolation = SliceInterpolation::nearest;
  if (view.volumeInterpolation == "trilinear") settings.interpolation = SliceInterpolation::trilinear;
  return settings;
}

ViewFile viewFileOf(const SubViewer& viewer, int columns, int rows) {
  ViewFile view;
  const qglviewer::Camera& camera = *viewer.camera();
  view.hasCamera = true;
  view.position = triple(camera.position());
  const qglviewer::Quaternion q = camera.orientation();
  // The four components keep the order in which applyViewCamera passes them back to the Quaternion
  // constructor.
  view.orientation = {q[0], q[1], q[2], q[3]};
  view.fieldOfView = camera.fieldOfView();
  view.pivot = triple(camera.pivotPoint());
  view.sceneCenter = triple(camera.sceneCenter());
  view.sceneRadius = camera.sceneRadius();
  const ViewStyle& s = viewer.style;
  view.tubes = onOff(s.tubes);
  view.controlPoints = onOff(s.controlPoints);
  view.depthCue = onOff(s.depthCue);
  view.labels = onOff(s.labels);
  view.coloring = coloringName(s.coloring);
  view.value = s.scale.value;
  view.colormap = colormapName(s.scale.map);
  view.hasRange = true;
  view.automaticRange = s.scale.automatic;
  view.low = s.scale.low;
  view.high = s.scale.high;
  view.colorBar = onOff(s.scale.colorBar);
  view.hasAntialias = view.hasHalos = view.hasOpacity = true;
  view.antialias = s.antialias;
  view.halos = s.halos;
  view.opacity = s.opacity;
  view.ambientOcclusion = onOff(s.ambientOcclusion);
  view.shinyTubes = onOff(s.shinyTubes);
  view.hasWireColor = viewer.wireColor.isValid();
  view.wireColor = rgbaOf(viewer.wireColor);
  view.hasBackgroundColor = viewer.backColor.isValid();
  view.backgroundColor = rgbaOf(viewer.backColor);
  view.hasGrid = true;
  view.columns = columns;
  view.rows = rows;
  view.hasViewerSize = true;
  // Widget sizes are in logical pixels and the file gets device pixels: a width of 800 at a ratio
  // of 1.5 is stored as 1200. Fractions are cut off.
  const qreal ratio = viewer.devicePixelRatioF();
  view.viewerWidth = static_cast<int>(viewer.width() * ratio);
  view.viewerHeight = static_cast<int>(viewer.height() * ratio);
  if (viewer.volumeSlices) addVolume(*viewer.volumeSlices, view);
  return view;
}

void applyViewCamera(const ViewFile& view, qglviewer::Camera& camera) {
  if (!view.hasCamera) return;
  camera.setSceneRadius(view.sceneRadius);
  camera.setSceneCenter(vec(view.sceneCenter));
  camera.setFieldOfView(view.fieldOfView);
  const auto& o = view.orientation;
  // Position and orientation go to the camera's frame in one call, after the scene and the field
  // of view are in place.
  camera.frame()->setPositionAndOrientation(vec(view.position), qglviewer::Quaternion(o[0], o[1], o[2], o[3]));
  camera.setPivotPoint(vec(view.pivot));
}

ViewStyle styleWithView(const ViewFile& view, ViewStyle style) {
  // An empty string keeps the field, "on" sets it and other text clears it.
  const auto flag = [](const std::string& v, bool& field) {
    if (!v.empty()) field = v == "on";
  };
  flag(view.tubes, style.tubes);
  flag(view.controlPoints, style.controlPoints);
  flag(view.depthCue, style.depthCue);
  flag(view.labels, style.labels);
  flag(view.colorBar, style.scale.colorBar);
  flag(view.ambientOcclusion, style.ambientOcclusion);
  flag(view.shinyTubes, style.shinyTubes);
  if (view.hasAntialias) style.antialias = view.antialias;
  if (view.hasHalos) style.halos = view.halos;
  if (view.hasOpacity) style.opacity = view.opacity;
  if (view.coloring == "wire") style.coloring = CurveColoring::wire;
  if (view.coloring == "curve") style.coloring = CurveColoring::curve;
  if (view.coloring == "direction") style.coloring = CurveColoring::direction;
  if (view.coloring == "value") style.coloring = CurveColoring::value;
  if (!view.value.empty()) style.scale.value = view.value;
  if (!view.colormap.empty()) colormapFromName(view.colormap, style.scale.map);
  if (view.hasRange) {
    style.scale.automatic = view.automaticRange;
    // An automatic range leaves the old limits standing until they are worked out from the values,
    // which ValueMenu::prepareValues does.
    if (!view.automaticRange) {
      style.scale.low = view.low;
      style.scale.high = view.high;
    }
  }
  return style;
}

QColor viewWireColor(const ViewFile& view) {
  const auto& c = view.wireColor;
  return view.hasWireColor ? QColor(c[0], c[1], c[2], c[3]) : QColor();
}

QColor viewBackgroundColor(const ViewFile& view) {
  const auto& c = view.backgroundColor;
  return view.hasBackgroundColor ? QColor(c[0], c[1], c[2], c[3]) : QColor();
}

bool writeViewFile(const QString& path, const ViewFile& view, QString& problem) {
  const std::string text = formatViewFile(view);
  QSaveFile file(path);
  // Each step runs only if the one before succeeded. QSaveFile writes to a temporary file and
  // replaces the target on commit, so a failed or short write leaves an existing file untouched.
  const bool ok = file.open(QIODevice::WriteOnly) &&
                  file.write(text.data(), static_cast<qint64>(text.size())) == static_cast<qint64>(text.size()) &&
                  file.commit();
  if (!ok) problem = file.errorString();
  return ok;
}

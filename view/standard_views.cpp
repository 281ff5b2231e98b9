/*
 * Derives names, name lookup and camera placement from one table of look directions and up
 * vectors. Placement reads the camera's scene centre and radius, so the scene has to be set first.
 */
#include "standard_views.h"

#include <QGLViewer/camera.h>

namespace {

struct ViewAxes {
  const char* name;
  qglviewer::Vec direction;  // the way the camera looks
  qglviewer::Vec up;         // the top of the picture
};

ViewAxes axesOf(StandardView view) {
  switch (view) {
    case StandardView::superior:
      return {"superior", {0, 0, -1}, {0, 1, 0}};
    case StandardView::inferior:
      return {"inferior", {0, 0, 1}, {0, 1, 0}};
    case StandardView::anterior:
      return {"anterior", {0, -1, 0}, {0, 0, 1}};
    case StandardView::posterior:
      return {"posterior", {0, 1, 0}, {0, 0, 1}};
    case StandardView::left:
      return {"left", {1, 0, 0}, {0, 0, 1}};
    case StandardView::right:
      // Leaves the switch for the return below, so the function has a result on every path.
      break;
  }
  return {"right", {-1, 0, 0}, {0, 0, 1}};
}

// Name lookup tries only the views listed here, so a new enumerator needs an entry too.
constexpr StandardView kViews[] = {StandardView::superior,  StandardView::inferior, StandardView::anterior,
                                   StandardView::posterior, StandardView::left,     StandardView::right};

}  // namespace

const char* standardViewName(StandardView view) { return axesOf(view).name; }

// The match is exact; without one, `view` keeps its old value.
bool standardViewNamed(const std::string& name, StandardView& view) {
  for (const StandardView v : kViews) {
    if (name == standardViewName(v)) {
      view = v;
      return true;
    }
  }
  return false;
}

void orientToStandardView(qglviewer::Camera& camera, StandardView view) {
  const ViewAxes axes = axesOf(view);
  // The camera looks down its -Z axis with Y up; X = Y x Z points to the picture's right.
  const qglviewer::Vec z = -axes.direction;
  // For superior, up (0, 1, 0) x z (0, 0, 1) = (1, 0, 0): the subject's right is on the picture's
  // right.
  const qglviewer::Vec x = cross(axes.up, z);
  qglviewer::Quaternion orientation;
  orientation.setFromRotatedBasis(x, axes.up, z);
  camera.setOrientation(orientation);
  // Steps back against the look direction: superior with radius 100 puts the camera at the centre
  // plus (0, 0, 100).
  camera.setPosition(camera.sceneCenter() - camera.sceneRadius() * axes.direction);
}

#include "sub_viewer.h"

#include <QGLViewer/camera.h>
#include <QGLViewer/manipulatedCameraFrame.h>
#include <QKeyEvent>

#include <cmath>
#include <utility>

SubViewer::SubViewer() : QGLViewer(nullptr, Qt::WindowFlags()) {
  setKeyDescription(kFitKey, tr("Frames the whole wire (the group's wires in a group), as View > Fit View"));
}

SubViewer::~SubViewer() = default;

// The caller hands over its own copy, so the model is moved, never copied a second time.
void SubViewer::setWire(WireModel model) { wire = std::move(model); }

void SubViewer::setSnapshotName(QString name) { snapshotName = std::move(name); }

void SubViewer::updateFrame(qglviewer::ManipulatedCameraFrame* thisframe) {
  if (thisframe == nullptr) return;
  // Read into our own buffer: Frame::matrix() hands out a buffer shared by all frames.
  GLdouble m[16];
  thisframe->getMatrix(m);
  camera()->frame()->setFromMatrix(m);
  // Draw now, inside the sender's event, so every coupled view shows the same camera.
  repaint();
}

void SubViewer::mousePressEvent(QMouseEvent* event) {
  QGLViewer::mousePressEvent(event);
  emit Viewer_Frame(camera()->frame());
}

void SubViewer::mouseReleaseEvent(QMouseEvent* event) {
  QGLViewer::mouseReleaseEvent(event);
  emit Viewer_Frame(camera()->frame());
}

void SubViewer::mouseMoveEvent(QMouseEvent* event) {
  QGLViewer::mouseMoveEvent(event);
  emit Viewer_Frame(camera()->frame());
}

void SubViewer::wheelEvent(QWheelEvent* event) {
  QGLViewer::wheelEvent(event);
  emit Viewer_Frame(camera()->frame());
}

// The base init is deliberately not called, and the scene centre and radius keep the base
// class's values.
void SubViewer::init() {
  backColor = QColor(255, 255, 255, 255);
  wireColor = QColor(0, 0, 0, 255);
  glDisable(GL_LIGHTING);
  applyCameraSettings(*camera());
}

void SubViewer::applyCameraSettings(qglviewer::Camera& camera) {
  camera.setFieldOfView(std::acos(-1.0) / 3.0);
  camera.setZNearCoefficient(0.01);
  camera.setZClippingCoefficient(5.0);
}

bool SubViewer::setSceneBounds(const WireBounds& bounds) { return ::setSceneBounds(*camera(), bounds); }

void SubViewer::frameScene(double aspectRatio) {
  // Before init the field of view is still the base class's; the fit needs the viewer's own.
  applyCameraSettings(*camera());
  ::frameScene(*camera(), aspectRatio);
}

bool SubViewer::wireInDefaultView() const {
  qglviewer::Camera probe(*camera());
  applyCameraSettings(probe);
  probe.setScreenWidthAndHeight(1, 1);
  return anySampleInView(probe, wire);
}

void SubViewer::keyPressEvent(QKeyEvent* event) {
  if (event->key() == kFitKey && event->modifiers() == Qt::NoModifier) {
    frameScene(height() > 0 ? double(width()) / height() : 1.0);
    update();
    // The coupled viewers of a group follow, as after a mouse event.
    emit Viewer_Frame(camera()->frame());
    return;
  }
  QGLViewer::keyPressEvent(event);
}

QString SubViewer::helpString() const {
  return tr(
      "<h2>Wire Viewer</h2>"
      "<p>Shows 3D curve files as smooth wires, one viewer per file, two per row. The viewers of a "
      "curve group or of several files opened together are coupled: turn one and all follow.</p>"
      "<h3>Mouse</h3>"
      "<ul><li>Left button: turn the camera around the wire.</li>"
      "<li>Right button: move the camera sideways.</li>"
      "<li>Middle button or wheel: zoom.</li>"
      "<li>Double click with the middle button: frame the whole wire.</li></ul>"
      "<h3>Keys (click into a viewer first)</h3>"
      "<ul><li>R: frame the whole wire (in a group, all of the group's wires).</li>"
      "<li>H: this help. The Keyboard and Mouse tabs list every binding.</li></ul>"
      "<h3>Menus</h3>"
      "<ul><li>File &gt; Load Wire (Ctrl+O): one curve file (.cve).</li>"
      "<li>File &gt; Load Curve Group&hellip;: a .grp file; one coupled viewer per curve file it names.</li>"
      "<li>File &gt; Open Files&hellip;: one or several files of any supported format, coupled.</li>"
      "<li>File &gt; Quit (Ctrl+Q).</li>"
      "<li>Color &gt; wire color, background color: the colours of the last viewer.</li>"
      "<li>View &gt; Fit View: frame the wires in every viewer.</li></ul>"
      "<p>Files can also be given on the command line or dropped onto the window.</p>");
}

void SubViewer::draw() {
  glEnable(GL_MULTISAMPLE);
  glEnable(GL_BLEND);
  // The same factor on both sides: a covered pixel becomes wire * (wire + background).
  glBlendFunc(GL_SRC_COLOR, GL_SRC_COLOR);
  glClearColor(static_cast<float>(backColor.redF()), static_cast<float>(backColor.greenF()),
               static_cast<float>(backColor.blueF()), static_cast<float>(backColor.alphaF()));
  glClearDepth(1.0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  wire.drawWire(true, false, false, -1, -1, wireColor);
  glDisable(GL_MULTISAMPLE);
  glDisable(GL_BLEND);
}

#include "sub_viewer.h"

#include <QGLViewer/camera.h>
#include <QGLViewer/manipulatedCameraFrame.h>

#include <cmath>
#include <utility>

SubViewer::SubViewer() : QGLViewer(nullptr, Qt::WindowFlags()) {}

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
  camera()->setFieldOfView(std::acos(-1.0) / 3.0);
  camera()->setZNearCoefficient(0.01);
  camera()->setZClippingCoefficient(5.0);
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

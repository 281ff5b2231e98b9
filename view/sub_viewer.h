#pragma once

#include <QColor>
#include <QGLViewer/qglviewer.h>
#include <QString>

#include "wire_model.h"

namespace qglviewer {
class ManipulatedCameraFrame;
}

// The 3D view of one wire. The camera and its mouse/wheel manipulation come from QGLViewer;
// after every mouse or wheel event the viewer announces its camera frame, and it can take
// over the camera frame of another viewer.
class SubViewer : public QGLViewer {
  Q_OBJECT

 public:
  SubViewer();
  ~SubViewer() override;

  // Copies (or, given an rvalue, moves) a model into `wire`; requests no redraw.
  void setWire(WireModel model);
  void setSnapshotName(QString name);

  // Written directly by the main window's colour slots and the curve-parameter hook.
  QColor wireColor;
  QColor backColor;
  WireModel wire;
  QString snapshotName;

 signals:
  void Viewer_Frame(qglviewer::ManipulatedCameraFrame* frame);

 public slots:
  void updateFrame(qglviewer::ManipulatedCameraFrame* thisframe);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void init() override;
  void draw() override;
};

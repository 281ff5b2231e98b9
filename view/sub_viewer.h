#pragma once

#include <QColor>
#include <QGLViewer/qglviewer.h>
#include <QString>

#include <cstddef>
#include <memory>

#include "curve_store.h"
#include "scene_bounds.h"
#include "styled_drawing.h"
#include "view_style.h"
#include "wire_model.h"

namespace qglviewer {
class Camera;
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
  // A large set: its input points in the compact store, drawn from there (the smooth curves
  // evaluated as they are drawn) while `wire` stays empty. Requests no redraw.
  void setStore(std::shared_ptr<const CurveStore> curves);
  // The curves shown: those of `wire`, or of `store` for a large set.
  std::size_t curveCount() const;

  // Written directly by the main window's colour slots and the curve-parameter hook.
  QColor wireColor;
  QColor backColor;
  WireModel wire;
  QString snapshotName;
  // The compact store of a large set, shared with whoever else shows it; null otherwise.
  std::shared_ptr<const CurveStore> store;
  // The file this viewer shows, as it was given to the load; empty for a viewer filled by hand.
  QString sourcePath;
  // What is drawn beyond the plain curves; the window's View menu sets it in every viewer.
  ViewStyle style;
  // The curve picked with Shift+click in this viewer, and its input point nearest the click.
  WireSelection selection;

  // The key that frames the whole scene in a viewer, like "Fit View" in the window.
  static constexpr int kFitKey = Qt::Key_R;

  // The camera settings init gives every viewer (field of view, clipping coefficients).
  static void applyCameraSettings(qglviewer::Camera& camera);
  // Makes `bounds` the scene of this viewer's camera (see setSceneBounds); false leaves it.
  bool setSceneBounds(const WireBounds& bounds);
  // Frames the camera on its scene as for a screen of the given width / height ratio.
  void frameScene(double aspectRatio);
  // True when the wire has a sample that the camera shows with init's settings in a square
  // view: asked right after a load, before anything moved the camera, whether the wire can
  // be seen at all without framing. A wider view shows more, never less.
  bool wireInDefaultView() const;
  // This program's part of the help window (what the viewers, keys and menus do), as HTML.
  static QString programHelp();
  // Drops the pick (Escape does this), and its line in the status bar; nothing when none.
  void clearPick();

 signals:
  // The signal's name is the viewer's given interface, kept for callers.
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
  void keyPressEvent(QKeyEvent* event) override;
  QString helpString() const override;
  // Shift+click (the base class's selection binding): picks the curve under the mouse.
  void select(const QPoint& point) override;

 private:
  // The tube strips in buffers of this viewer's context, built the first time tubes are drawn.
  std::unique_ptr<TubeBuffer> tubeBuffer_;
};

#pragma once

#include <QGLViewer/manipulatedFrame.h>

#include "dissection.h"

namespace qglviewer {
class Camera;
}

// The handle of one dissection region in one viewer: a manipulated frame at the region's
// middle. While the mouse is over the region's outline on the screen the frame grabs it, so
// a drag moves the region (the viewer binds its frame buttons to translation) and the wheel
// resizes it; elsewhere the camera is moved as always.
//
// A frame grabs the mouse only in its own viewer: the library offers every frame to every
// viewer, and a region of one viewer must not be dragged from another.
class RegionFrame : public qglviewer::ManipulatedFrame {
  Q_OBJECT

 public:
  explicit RegionFrame(const qglviewer::Camera* ownCamera);

  // The region as the viewer holds it now; its middle becomes the frame's position.
  void show(const Region& region);
  const Region& region() const { return region_; }
  // How far from the region's projected middle, in pixels, the mouse still grabs it: its
  // projected radius (a box: half its diagonal), at least a few pixels.
  double grabRadius(const qglviewer::Camera& camera) const;

  void checkIfGrabsMouse(int x, int y, const qglviewer::Camera* const camera) override;
  void wheelEvent(QWheelEvent* const event, qglviewer::Camera* const camera) override;

 signals:
  // The wheel over the region asks for it `factor` times as large.
  void resizeRequested(double factor);

 private:
  const qglviewer::Camera* ownCamera_;
  Region region_;
};

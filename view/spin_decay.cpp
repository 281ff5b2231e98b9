#include "spin_decay.h"

#include <QGLViewer/manipulatedFrame.h>
#include <QGLViewer/quaternion.h>

SpinDecay::SpinDecay(qglviewer::ManipulatedFrame* frame) : QObject(frame), frame_(frame) {
  connect(frame_, &qglviewer::ManipulatedFrame::spun, this, &SpinDecay::stepped);
}

void SpinDecay::stepped() {
  // The library emits spun after each step it turned. A step other than the one set here is
  // a new spin (a release set it): its clock starts.
  const qglviewer::Quaternion step = frame_->spinningQuaternion();
  if (step.angle() != lastAngle_) since_.start();
  const double angle = nextAngle(step.angle());
  if (goesOn(angle, since_.elapsed())) {
    frame_->setSpinningQuaternion(qglviewer::Quaternion(step.axis(), angle));
    lastAngle_ = frame_->spinningQuaternion().angle();
    return;
  }
  lastAngle_ = -1.0;
  frame_->stopSpinning();
  emit stopped();
}

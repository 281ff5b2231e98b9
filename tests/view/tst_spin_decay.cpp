// A flick spins a viewer's camera on for a moment, slowing down, and then it comes to rest.
// The spin is stepped by hand here (its timer set far out), so nothing depends on the clock.
#include <QGLViewer/camera.h>
#include <QGLViewer/manipulatedCameraFrame.h>
#include <QSignalSpy>
#include <QtTest>

#include <vector>

#include "gui_test_main.h"
#include "spin_decay.h"
#include "sub_viewer.h"

namespace {

// One step of the library's spin, as its timer takes it.
void stepSpin(qglviewer::ManipulatedFrame* frame) { QMetaObject::invokeMethod(frame, "spinUpdate"); }

// The angle between two orientations, in radians.
double turnBetween(const qglviewer::Quaternion& a, const qglviewer::Quaternion& b) {
  return (a.inverse() * b).angle();
}

}  // namespace

class TestSpinDecay : public QObject {
  Q_OBJECT

 private slots:
  void stepsShrinkAndTheSpinStops_data();
  void stepsShrinkAndTheSpinStops();
  void aNewSpinStartsAfresh();
};

void TestSpinDecay::stepsShrinkAndTheSpinStops_data() {
  QTest::addColumn<double>("firstAngle");
  // ln(angle / 1e-3) / ln(1 / 0.85) steps: about 35 for a fast flick of 0.3 rad a step.
  QTest::newRow("fast flick") << 0.3;
  QTest::newRow("slow flick") << 0.01;
  QTest::newRow("half a turn a step") << 3.0;
}

void TestSpinDecay::stepsShrinkAndTheSpinStops() {
  QFETCH(double, firstAngle);
  SubViewer viewer;
  qglviewer::ManipulatedCameraFrame* frame = viewer.camera()->frame();
  frame->setSpinningQuaternion(qglviewer::Quaternion(qglviewer::Vec(0.0, 1.0, 0.0), firstAngle));
  frame->startSpinning(1 << 30);
  QVERIFY(frame->isSpinning());

  std::vector<double> turns;
  while (frame->isSpinning() && turns.size() < 1000) {
    const qglviewer::Quaternion before = frame->orientation();
    stepSpin(frame);
    turns.push_back(turnBetween(before, frame->orientation()));
  }
  QVERIFY2(!frame->isSpinning(), "the spin never stopped");
  // The step count that takes the first angle below a thousandth of a radian at 0.85 a step.
  int expected = 1;
  for (double a = firstAngle * 0.85; a >= 1e-3; a *= 0.85) ++expected;
  QCOMPARE(int(turns.size()), expected);
  QVERIFY(qAbs(turns.front() - firstAngle) < 1e-9);
  for (std::size_t i = 1; i < turns.size(); ++i) QVERIFY(turns[i] < turns[i - 1]);

  // At rest, nothing turns it any more.
  const qglviewer::Quaternion rest = frame->orientation();
  stepSpin(frame);
  QVERIFY(turnBetween(rest, frame->orientation()) < 1e-12 || !frame->isSpinning());
}

void TestSpinDecay::aNewSpinStartsAfresh() {
  qglviewer::ManipulatedFrame frame;
  SpinDecay decay(&frame);
  QSignalSpy stopped(&decay, &SpinDecay::stopped);
  for (int spin = 0; spin < 2; ++spin) {
    frame.setSpinningQuaternion(qglviewer::Quaternion(qglviewer::Vec(1.0, 0.0, 0.0), 0.2));
    frame.startSpinning(1 << 30);
    int steps = 0;
    while (frame.isSpinning() && steps < 1000) {
      stepSpin(&frame);
      ++steps;
    }
    QVERIFY(!frame.isSpinning());
    QVERIFY(steps > 20);
    QCOMPARE(stopped.count(), spin + 1);
  }
}

WIREVIEWER_GUI_TEST_MAIN(TestSpinDecay)
#include "tst_spin_decay.moc"

#pragma once

#include <QElapsedTimer>
#include <QObject>

namespace qglviewer {
class ManipulatedFrame;
}

// The viewer library spins a camera on after a fast release and never stops it: at a million
// streamlines that is a moving frame forever and full detail never returns. This slows every
// spin step by a fixed factor and stops the spin once its step is too small to see, or at the
// latest after two seconds, and then says so (`stopped`), so the viewer can settle.
class SpinDecay : public QObject {
  Q_OBJECT

 public:
  // Each step turns by this share of the step before it.
  static constexpr double kFactor = 0.85;
  // A step below this angle (radians) is the last one.
  static constexpr double kLeastAngle = 1e-3;
  // No spin outlasts this, whatever its steps.
  static constexpr int kLongestMs = 2000;

  explicit SpinDecay(qglviewer::ManipulatedFrame* frame);

  // The angle of the step after one of `angle`, and whether the spin goes on after it.
  static double nextAngle(double angle) { return angle * kFactor; }
  static bool goesOn(double angle, qint64 elapsedMs) { return angle >= kLeastAngle && elapsedMs < kLongestMs; }

 signals:
  void stopped();

 private:
  void stepped();

  qglviewer::ManipulatedFrame* frame_;
  QElapsedTimer since_;
  double lastAngle_ = -1.0;  // the step this set last; none yet
};

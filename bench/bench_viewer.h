#pragma once
// A SubViewer that can time its own draw() and the bare immediate-mode loop over the same
// samples, in its own OpenGL context, each finished with glFinish() before the clock stops.

#include <QtGui/qopengl.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <vector>

#include "sub_viewer.h"
#include "wire_model.h"

namespace bench {

inline double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline double median(std::vector<double> v) {
  if (v.empty()) return 0;
  const std::size_t mid = v.size() / 2;
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(mid), v.end());
  return v[mid];
}

// Frames per figure: enough for a stable median, within about `budget` seconds per figure,
// and from `fewest` to `most`.
inline int framesFor(double oneFrame, double budget, int fewest, int most) {
  const int frames = oneFrame > 0 ? static_cast<int>(budget / oneFrame) : 50;
  return std::max(fewest, std::min(frames, most));
}

class TimedViewer : public SubViewer {
 public:
  enum class Bare {
    SameState,   // the GL state draw() sets (blend, multisample, smoothing) and its clear
    ColourEach,  // as SameState, with glColor3d inside every strip before its first vertex
    Plain        // the clear and the strips with blending and smoothing off
  };

  // Waits for everything queued in this viewer's context.
  void finish() {
    makeCurrent();
    glFinish();
  }

  // One draw() as the viewer's paint makes it, with the camera matrices of the last paint.
  double timeDraw() {
    return timeAfterFinish([this] {
      draw();
      glFinish();
    });
  }

  // The immediate-mode limit: one glBegin(GL_LINE_STRIP) / glVertex3d / glEnd per curve over
  // the same samples, and nothing else but the frame's clear.
  double timeBare(Bare mode) {
    const double seconds = timeAfterFinish([mode, this] { bareFrame(mode); });
    glDisable(GL_POINT_SMOOTH);
    glDisable(GL_LINE_SMOOTH);
    glDisable(GL_POLYGON_SMOOTH);
    glDisable(GL_MULTISAMPLE);
    glDisable(GL_BLEND);
    return seconds;
  }

  // A whole repaint through the toolkit: QGLViewer's camera set-up, draw(), and the
  // composition of the widget into its window.
  double timeRepaint() {
    return timeAfterFinish([this] {
      repaint();
      finish();
    });
  }

 private:
  // Seconds `frame` takes, started once everything queued before has finished; `frame`
  // itself waits for what it queued.
  template <class F>
  double timeAfterFinish(F frame) {
    finish();
    const auto start = std::chrono::steady_clock::now();
    frame();
    return secondsSince(start);
  }

  // The state, the clear and the strips of timeBare(), waited for with glFinish().
  void bareFrame(Bare mode) {
    if (mode != Bare::Plain) {
      glEnable(GL_MULTISAMPLE);
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_COLOR, GL_SRC_COLOR);
      glEnable(GL_POINT_SMOOTH);
      glEnable(GL_LINE_SMOOTH);
      glEnable(GL_POLYGON_SMOOTH);
      glShadeModel(GL_SMOOTH);
    } else {
      glDisable(GL_MULTISAMPLE);
      glDisable(GL_BLEND);
      glDisable(GL_LINE_SMOOTH);
    }
    glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glColor3d(0.0, 0.0, 0.0);
    const bool colourEach = mode == Bare::ColourEach;
    for (const std::vector<Vec3d>& curve : wire.samples) {
      glBegin(GL_LINE_STRIP);
      if (colourEach) glColor3d(0.0, 0.0, 0.0);
      for (const Vec3d& p : curve) glVertex3d(p.x, p.y, p.z);
      glEnd();
    }
    glFinish();
  }
};

}  // namespace bench

#pragma once

// Helpers shared by the main-window tests: the dialog driver and the capture of standard
// output and error (tests/support), paint counts and small file fixtures.

#include <QByteArray>
#include <QElapsedTimer>
#include <QEvent>
#include <QList>
#include <QObject>
#include <QString>
#include <QWidget>
#include <QWindow>
#include <QtTest>

#include <cstring>
#include <limits>
#include <map>
#include <utility>

#include "fd_capture.h"
#include "modal_driver.h"
#include "write_file.h"

namespace testing_support {

// Counts the paint events that reach each watched widget. The tests share one X server
// without a window manager, where another test's window closing over a watched one exposes it
// and so repaints it whatever the program does: the window's exposures are noted apart.
class PaintCounter : public QObject {
 public:
  void watch(QWidget* widget) {
    widget->installEventFilter(this);
    counts_[widget] = 0;
    if (QWindow* window = widget->window()->windowHandle()) window->installEventFilter(this);
  }
  int count(QWidget* widget) const { return counts_.at(widget); }
  // A watched widget's window was exposed since the last reset.
  bool exposed() const { return exposed_; }
  // None was repainted, or the window was exposed meanwhile.
  bool untouched(QWidget* widget) const { return count(widget) == 0 || exposed_; }
  void reset() {
    for (auto& entry : counts_) entry.second = 0;
    exposed_ = false;
  }
  // Waits until no watched widget has been painted for `quietMs`, a minute at most: the
  // paints a show or a layout left pending have come.
  bool waitUntilQuiet(int quietMs = 200) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 60000) {
      const int before = total();
      QTest::qWait(quietMs);
      if (total() == before) return true;
    }
    return false;
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && counts_.count(watched) != 0) ++counts_[watched];
    if (event->type() == QEvent::Expose && watched->isWindowType()) exposed_ = true;
    return false;
  }

 private:
  int total() const {
    int sum = 0;
    for (const auto& entry : counts_) sum += entry.second;
    return sum;
  }
  std::map<QObject*, int> counts_;
  bool exposed_ = false;
};

// A curve file with one curve per entry of `pointCounts`, points along a slanted line.
inline QByteArray curveText(const QList<int>& pointCounts) {
  QByteArray text = QByteArray::number(pointCounts.size()) + "\n";
  int k = 0;
  for (const int n : pointCounts) {
    text += QByteArray::number(n) + "\n";
    for (int i = 0; i < n; ++i, ++k) {
      text += QByteArray::number(0.1 * k) + " " + QByteArray::number(0.05 * i * i) + " " +
              QByteArray::number(-0.02 * k) + "\n";
    }
  }
  return text;
}

// A curve of four points from (x, y, z) on, bent so its samples spread in x and y and span
// less than one unit.
inline QByteArray curveAround(double x, double y, double z) {
  QByteArray text = "1\n4\n";
  const double offsets[4][3] = {{0, 0, 0}, {0.6, 0.1, 0}, {0.7, 0.6, 0.1}, {0.1, 0.7, 0}};
  for (const auto& o : offsets) {
    text += QByteArray::number(x + o[0], 'g', 17) + " " + QByteArray::number(y + o[1], 'g', 17) + " " +
            QByteArray::number(z + o[2], 'g', 17) + "\n";
  }
  return text;
}

// A .tck of `count` streamlines of `points` points each, its data at a multiple of 4 (so the
// store borrows little-endian data where it lies), in either byte order.
inline QByteArray tckText(int count, int points, bool bigEndian = false) {
  QByteArray data;
  const auto put = [&](float v) {
    char b[4];
    std::memcpy(b, &v, 4);
    if (bigEndian) std::swap(b[0], b[3]), std::swap(b[1], b[2]);
    data.append(b, 4);
  };
  for (int s = 0; s < count; ++s) {
    for (int i = 0; i < points; ++i) {
      put(float(s) * 0.5f + float(i) / 64.0f), put(float(-s) * 0.25f), put(float(i % 5) * 0.125f);
    }
    for (int k = 0; k < 3; ++k) put(std::numeric_limits<float>::quiet_NaN());
  }
  for (int k = 0; k < 3; ++k) put(std::numeric_limits<float>::infinity());
  const QByteArray type = bigEndian ? "Float32BE" : "Float32LE";
  QByteArray header = "mrtrix tracks\ncount: " + QByteArray::number(count) + "\ndatatype: " + type + "\nfile: . 128\nEND\n";
  header.append(QByteArray(128 - header.size(), '\n'));
  return header + data;
}

// Shows a main window (any type with a `viewers` list) and waits until every viewer has
// drawn once (its init has run).
template <typename Window>
bool showAndSettle(Window& window) {
  window.move(0, 0);
  window.show();
  if (!QTest::qWaitForWindowExposed(&window)) return false;
  for (auto* viewer : window.viewers) {
    if (!QTest::qWaitFor([viewer] { return viewer->wireColor.isValid(); }, 5000)) return false;
  }
  QTest::qWait(100);
  return true;
}

}  // namespace testing_support

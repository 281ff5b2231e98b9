#pragma once

// Helpers shared by the main-window tests: the dialog driver and the capture of standard
// output and error (tests/support), paint counts and small file fixtures.

#include <QByteArray>
#include <QEvent>
#include <QList>
#include <QObject>
#include <QString>
#include <QWidget>
#include <QtTest>

#include <map>

#include "fd_capture.h"
#include "modal_driver.h"
#include "write_file.h"

namespace testing_support {

// Counts the paint events that reach each watched widget.
class PaintCounter : public QObject {
 public:
  void watch(QWidget* widget) {
    widget->installEventFilter(this);
    counts_[widget] = 0;
  }
  int count(QWidget* widget) const { return counts_.at(widget); }
  void reset() {
    for (auto& entry : counts_) entry.second = 0;
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++counts_[watched];
    return false;
  }

 private:
  std::map<QObject*, int> counts_;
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

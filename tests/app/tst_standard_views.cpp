// The standard views, read from real pixels: markers along +x (the subject's right), +y
// (anterior) and +z (superior) land where each view puts that side, in the window's viewers
// (from the View menu and from its keys) and in wire-snapshot's --orientation pictures.
#include <QAction>
#include <QImage>
#include <QMenu>
#include <QTemporaryDir>
#include <QtTest>

#include <array>
#include <cmath>

#include "curve_colors.h"
#include "group_viewer.h"
#include "gui_test_main.h"
#include "key_typing.h"
#include "program_run.h"
#include "sub_viewer.h"
#include "test_support.h"

using namespace testing_support;

namespace {

// Curve 0 around (9, 0, 0), 1 around (0, 9, 0), 2 around (0, 0, 9), 3 around the origin
// (larger, so a marker in front of it leaves it seen), each a zigzag seen from every side;
// 4 and 5 at opposite corners of the box [-10, 10]^3, so the scene is centred on the origin.
const QByteArray kMarkers =
    "6\n"
    "5\n8.5 -0.5 -0.5\n9.5 -0.5 0.5\n8.5 0.5 0.5\n9.5 0.5 -0.5\n8.5 -0.5 0.5\n"
    "5\n-0.5 8.5 -0.5\n0.5 8.5 0.5\n-0.5 9.5 0.5\n0.5 9.5 -0.5\n-0.5 8.5 0.5\n"
    "5\n-0.5 -0.5 8.5\n0.5 -0.5 9.5\n-0.5 0.5 9.5\n0.5 0.5 8.5\n-0.5 -0.5 9.5\n"
    "5\n-1 -1 -1\n1 -1 1\n-1 1 1\n1 1 -1\n-1 -1 1\n"
    "5\n-10.3 -10.3 -10.3\n-9.7 -10.3 -9.7\n-10.3 -9.7 -9.7\n-9.7 -9.7 -10.3\n-10.3 -10.3 -9.7\n"
    "5\n9.7 9.7 9.7\n10.3 9.7 10.3\n9.7 10.3 10.3\n10.3 10.3 9.7\n9.7 9.7 10.3\n";

// Colour by Curve's colour of curve `index` drawn over white, by the viewer's blend rule.
QRgb drawnColour(int index) {
  const Vec3d c = curvePaletteColor(static_cast<std::size_t>(index));
  int rgb[3];
  const double channels[3] = {c.x, c.y, c.z};
  for (int i = 0; i < 3; ++i) {
    const double source = static_cast<double>(std::lround(channels[i] * 255.0)) / 255.0;
    rgb[i] = static_cast<int>(std::lround(255.0 * std::min(1.0, source * (source + 1.0))));
  }
  return qRgb(rgb[0], rgb[1], rgb[2]);
}

struct Centre {
  bool found = false;
  double x = 0, y = 0;  // pixels; y upwards
};

Centre centreOf(const QImage& image, QRgb colour) {
  double sx = 0, sy = 0;
  int n = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = image.pixel(x, y);
      if (std::abs(qRed(p) - qRed(colour)) <= 3 && std::abs(qGreen(p) - qGreen(colour)) <= 3 &&
          std::abs(qBlue(p) - qBlue(colour)) <= 3) {
        sx += x + 0.5;
        sy += image.height() - (y + 0.5);
        ++n;
      }
    }
  }
  Centre c;
  c.found = n > 0;
  if (n > 0) c = {true, sx / n, sy / n};
  return c;
}

// Where each view puts the world's axes: the picture's right and its top, as (axis, sign).
struct Expected {
  const char* name;
  int rightAxis, rightSign, upAxis, upSign;
};
const Expected kViews[] = {
    {"superior", 0, +1, 1, +1}, {"inferior", 0, -1, 1, +1}, {"anterior", 0, -1, 2, +1},
    {"posterior", 0, +1, 2, +1}, {"left", 1, -1, 2, +1},    {"right", 1, +1, 2, +1},
};

// Checks the markers of `image` as view `e` places them, and that the scene fills the picture.
void checkView(const QImage& picture, const Expected& e) {
  const QImage image = picture.convertToFormat(QImage::Format_RGB32);
  const Centre origin = centreOf(image, drawnColour(3));
  QVERIFY2(origin.found, e.name);
  // Markers 9 units out in a scene of radius about 17: far more than this from the origin.
  const double far = 0.15 * std::min(image.width(), image.height());
  const double near = 0.05 * std::min(image.width(), image.height());
  for (int axis = 0; axis < 3; ++axis) {
    const Centre marker = centreOf(image, drawnColour(axis));
    QVERIFY2(marker.found, qPrintable(QStringLiteral("%1: marker %2 not drawn").arg(e.name).arg(axis)));
    const double dx = marker.x - origin.x, dy = marker.y - origin.y;
    const QString where = QStringLiteral("%1: marker %2 at (%3, %4) from the origin").arg(e.name).arg(axis).arg(dx).arg(dy);
    if (axis == e.rightAxis) {
      QVERIFY2(e.rightSign * dx > far && std::fabs(dy) < near, qPrintable(where));
    } else if (axis == e.upAxis) {
      QVERIFY2(e.upSign * dy > far && std::fabs(dx) < near, qPrintable(where));
    } else {
      QVERIFY2(std::fabs(dx) < near && std::fabs(dy) < near, qPrintable(where));
    }
  }
  // Framed: the corner markers reach far across the picture.
  const Centre low = centreOf(image, drawnColour(4)), high = centreOf(image, drawnColour(5));
  QVERIFY2(low.found && high.found, e.name);
  const double spanX = std::fabs(high.x - low.x) / image.width(), spanY = std::fabs(high.y - low.y) / image.height();
  QVERIFY2(std::max(spanX, spanY) > 0.6, qPrintable(QStringLiteral("%1: spans %2 x %3").arg(e.name).arg(spanX).arg(spanY)));
}

}  // namespace

class TestStandardViews : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void entriesAfterTheOthers();
  void windowViewsFromEachSide();
  void snapshotViewsFromEachSide();
  void snapshotRefusesOtherNames();

 private:
  QTemporaryDir dir_;
  QString markers_;
};

void TestStandardViews::initTestCase() {
  QVERIFY(dir_.isValid());
  markers_ = dir_.filePath(QStringLiteral("markers.cve"));
  QVERIFY(writeFile(markers_, kMarkers));
}

void TestStandardViews::entriesAfterTheOthers() {
  groupViewer window;
  QStringList texts;
  for (QAction* action : window.viewMenu->actions())
    if (!action->isSeparator()) texts << action->text() + " " + action->shortcut().toString();
  QCOMPARE(texts.mid(texts.indexOf(QString::fromUtf8("Color by Value\u2026 4")) + 1, 6),
           (QStringList{"Superior Ctrl+1", "Inferior Ctrl+2", "Anterior Ctrl+3", "Posterior Ctrl+4", "Left Ctrl+5",
                        "Right Ctrl+6"}));
}

void TestStandardViews::windowViewsFromEachSide() {
  groupViewer window;
  window.resize(700, 700);
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  window.loadFiles({markers_});
  QCOMPARE(window.viewers.size(), std::size_t{1});
  window.curveColoringAction->trigger();
  SubViewer* viewer = window.viewers.front();
  QList<QAction*> entries;
  for (QAction* action : window.viewMenu->actions())
    if (!action->isSeparator()) entries << action;
  // The six after Color by Value.
  int first = 0;
  while (first < entries.size() && entries[first]->text() != QStringLiteral("Superior")) ++first;
  entries = entries.mid(first, 6);
  QCOMPARE(entries.size(), 6);
  for (int v = 0; v < 6; ++v) {
    // The menu entry, and its key typed into the viewer from another side first.
    entries[(v + 1) % 6]->trigger();
    QVERIFY(typeKey(viewer, static_cast<Qt::Key>(Qt::Key_1 + v), Qt::ControlModifier));
    checkView(viewer->grabFramebuffer(), kViews[v]);
    if (QTest::currentTestFailed()) return;
    entries[(v + 1) % 6]->trigger();
    entries[v]->trigger();
    checkView(viewer->grabFramebuffer(), kViews[v]);
    if (QTest::currentTestFailed()) return;
  }
}

void TestStandardViews::snapshotViewsFromEachSide() {
  for (const Expected& e : kViews) {
    const QString out = dir_.filePath(QStringLiteral("%1.png").arg(e.name));
    const ProgramRun run = runProgram(QStringLiteral(WIRE_SNAPSHOT_PROGRAM),
                                      {"--orientation", e.name, "--color-by", "curve", "--size", "400x400", "-o", out, markers_},
                                      dir_.path());
    QVERIFY2(!run.crashed && run.exitCode == 0, run.err.constData());
    checkView(QImage(out), e);
    if (QTest::currentTestFailed()) return;
  }
}

void TestStandardViews::snapshotRefusesOtherNames() {
  const ProgramRun run = runProgram(QStringLiteral(WIRE_SNAPSHOT_PROGRAM), {"--orientation", "top", markers_}, dir_.path());
  QCOMPARE(run.exitCode, 2);
  QVERIFY2(run.err.contains("--orientation wants superior, inferior, anterior, posterior, left or right, not 'top'"),
           run.err.constData());
}

WIREVIEWER_GUI_TEST_MAIN(TestStandardViews)
#include "tst_standard_views.moc"

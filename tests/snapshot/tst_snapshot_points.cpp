// Control points on the compact store: wire-snapshot draws a set's input points on the store's
// path as OpenGL draws them on the model's (the same pixels, the same colour, hidden curves and
// the slab respected), draws nothing of them unless asked, and the window's View > Control
// Points shows at rest what wire-snapshot writes.
#include <QAction>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "group_viewer.h"
#include "gui_test_main.h"
#include "picture_compare.h"
#include "program_run.h"
#include "sub_viewer.h"
#include "write_file.h"

namespace {

using testing_support::differing;
using testing_support::rgb;
using testing_support::withLoadPath;
using testing_support::writeFile;

struct Point {
  double x, y, z;
};

// A .tck of the given streamlines.
QByteArray tck(const std::vector<std::vector<Point>>& lines) {
  QByteArray out = "mrtrix tracks\ndatatype: Float32LE\nfile: . 64\nEND\n";
  out += QByteArray(64 - out.size(), ' ');
  const auto add = [&out](double v) {
    const auto f = static_cast<float>(v);
    char b[4];
    std::memcpy(b, &f, 4);
    out.append(b, 4);
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const std::vector<Point>& line : lines) {
    for (const Point& p : line) add(p.x), add(p.y), add(p.z);
    add(nan), add(nan), add(nan);
  }
  const double inf = std::numeric_limits<double>::infinity();
  add(inf), add(inf), add(inf);
  return out;
}

// Curves of one point each, at places that fall between pixel centres: nothing but their discs.
std::vector<std::vector<Point>> dots() {
  return {{{0, 0, 0}},       {{3.13, 1.71, 0.4}}, {{-4.37, -2.29, -0.3}}, {{6.61, -3.05, 0.1}}, {{-7.2, 3.9, 0}},
          {{1, -4.4, 0.2}}, {{-2.5, 4.1, 0}},    {{5, 5, 0}},            {{-6, -6, 0}}};
}

// Bent streamlines crossing one another at several depths.
std::vector<std::vector<Point>> bent() {
  std::vector<std::vector<Point>> lines;
  for (int c = 0; c < 4; ++c) {
    std::vector<Point> line;
    for (int i = 0; i < 7; ++i) {
      const double t = 0.6 * i + 0.8 * c;
      line.push_back({-15.0 + 5 * i, 6 * std::sin(t) + 2.5 * c - 4, 5 * std::cos(t) - c});
    }
    lines.push_back(line);
  }
  return lines;
}

// Pixels of the points' blue, over the background or over a black line: blue well above red.
bool pointPixel(QRgb c) { return qBlue(c) > qRed(c) + 30; }

QVector<QPoint> pointPixels(const QImage& image) {
  QVector<QPoint> found;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (pointPixel(image.pixel(x, y))) found << QPoint(x, y);
  return found;
}

// Pixels of `a`'s points with none of `b`'s points within one pixel.
int farFrom(const QImage& a, const QImage& b) {
  int far = 0;
  for (const QPoint& p : pointPixels(a)) {
    bool near = false;
    for (int dy = -1; dy <= 1 && !near; ++dy)
      for (int dx = -1; dx <= 1 && !near; ++dx) {
        const QPoint q = p + QPoint(dx, dy);
        near = b.rect().contains(q) && pointPixel(b.pixel(q));
      }
    far += near ? 0 : 1;
  }
  return far;
}

}  // namespace

class TestSnapshotPoints : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void cleanup();
  void storeDrawsThePointsTheModelDraws_data();
  void storeDrawsThePointsTheModelDraws();
  void pointsOnlyWhenAsked();
  void windowShowsWhatTheSnapshotWrites();

 private:
  // The image wire-snapshot writes of `file` with `options` on the load path given, having
  // exited with `exitCode` (3: something asked for is not on that path, as one line says).
  QImage snapshot(const QString& file, const QStringList& options, const QString& loadPath, int exitCode = 0) {
    const QString image = dir_.filePath(QStringLiteral("%1-%2.png").arg(loadPath).arg(++images_));
    const ProgramRun run = runProgram(QStringLiteral(WIRE_SNAPSHOT_PROGRAM),
                                      QStringList{"--fit", "--size", "400x300"} + options + QStringList{"-o", image, file},
                                      dir_.path(), withLoadPath(loadPath));
    if (run.crashed || run.exitCode != exitCode || (exitCode == 0) != run.err.isEmpty() ||
        run.err.contains("control points")) {
      qWarning("exit %d: %s", run.exitCode, run.err.constData());
      return QImage();
    }
    return rgb(QImage(image));
  }

  QTemporaryDir dir_;
  QString dots_;
  QString bent_;
  int images_ = 0;
};

void TestSnapshotPoints::initTestCase() {
  QVERIFY(dir_.isValid());
  dots_ = dir_.filePath(QStringLiteral("dots.tck"));
  bent_ = dir_.filePath(QStringLiteral("bent.tck"));
  QVERIFY(writeFile(dots_, tck(dots())));
  QVERIFY(writeFile(bent_, tck(bent())));
}

void TestSnapshotPoints::cleanup() { qunsetenv("WIREVIEWER_LOAD_PATH"); }

// The model's path draws the points with OpenGL: its picture is what the store's must give.
// Points alone give the same pixels exactly; on curves, OpenGL's smooth lines, about two pixels
// wide where the rasteriser's are one, hide a little more of each disc, so there every point
// pixel of one picture lies within a pixel of one of the other's.
void TestSnapshotPoints::storeDrawsThePointsTheModelDraws_data() {
  QTest::addColumn<QString>("file");
  QTest::addColumn<QStringList>("options");
  QTest::addColumn<bool>("tubes");  // the pictures compared are drawn with --tubes
  QTest::addColumn<bool>("exact");
  QTest::addColumn<int>("fewest");  // point pixels at least
  const QStringList none;
  QTest::newRow("points alone") << "dots" << none << false << true << 9 * 76;
  QTest::newRow("points of hidden curves")
      << "dots" << QStringList{"--exclude-sphere", "3.13,1.71,0.4,1", "--exclude-box", "4,4,-1,6,6,1"} << false << true
      << 7 * 76;
  QTest::newRow("points beyond the slab") << "dots" << QStringList{"--slab", "0,0,0,1,0,0,9"} << false << true << 5 * 76;
  QTest::newRow("twice the size") << "dots" << QStringList{"--scale", "2"} << false << true << 9 * 4 * 76;
  QTest::newRow("in tiles") << "dots" << QStringList{"--scale", "2", "--tile-size", "128"} << false << true << 9 * 4 * 76;
  QTest::newRow("in a colour per curve") << "dots" << QStringList{"--color-by", "curve"} << false << true << 9 * 76;
  QTest::newRow("points on curves") << "bent" << none << false << false << 28 * 40;
  // Tubes this thin are pixel tubes on both paths, drawn by the rasteriser: the model's lines
  // drawn by OpenGL are the reference, and the tubes, three pixels wide, hide more of each disc.
  QTest::newRow("points on pixel tubes") << "bent" << none << true << false << 28 * 20;
}

void TestSnapshotPoints::storeDrawsThePointsTheModelDraws() {
  QFETCH(QString, file);
  QFETCH(QStringList, options);
  QFETCH(bool, tubes);
  QFETCH(bool, exact);
  QFETCH(int, fewest);
  const QString path = file == "dots" ? dots_ : bent_;
  const QStringList asked = options + QStringList{"--control-points"};
  const QImage model = snapshot(path, asked, "model");
  QVERIFY(!model.isNull());
  const QVector<QPoint> modelPoints = pointPixels(model);
  QVERIFY2(modelPoints.size() >= fewest, qPrintable(QString::number(modelPoints.size())));
  const QStringList withTubes = asked + QStringList{"--tubes"};
  // The compact store says its swept tubes are missing, never its points.
  const QVector<QImage> pictures =
      tubes ? QVector<QImage>{snapshot(path, withTubes, "model"), snapshot(path, withTubes, "store", 3)}
            : QVector<QImage>{snapshot(path, asked, "store")};
  for (const QImage& picture : pictures) {
    QVERIFY(!picture.isNull());
    const QVector<QPoint> points = pointPixels(picture);
    if (exact) {
      QCOMPARE(points, modelPoints);
      QCOMPARE(differing(picture, model), 0);
      continue;
    }
    QVERIFY2(points.size() >= fewest && points.size() <= modelPoints.size() * 5 / 4,
             qPrintable(QString("%1 against %2").arg(points.size()).arg(modelPoints.size())));
    QCOMPARE(farFrom(picture, model), 0);
    if (!tubes) QCOMPARE(farFrom(model, picture), 0);
  }
}

// Without --control-points the store's picture has no point in it; with them, it changes only
// where the points are.
void TestSnapshotPoints::pointsOnlyWhenAsked() {
  const QImage plain = snapshot(bent_, {}, "store");
  const QImage points = snapshot(bent_, {"--control-points"}, "store");
  QVERIFY(!plain.isNull() && !points.isNull());
  QCOMPARE(pointPixels(plain).size(), 0);
  const QVector<QPoint> drawn = pointPixels(points);
  QVERIFY(drawn.size() > 28 * 40);
  // Every pixel that changed is a point's, or lies on a line inside a point's disc.
  int changed = 0;
  for (int y = 0; y < plain.height(); ++y)
    for (int x = 0; x < plain.width(); ++x) {
      if (plain.pixel(x, y) == points.pixel(x, y)) continue;
      ++changed;
      QVERIFY2(pointPixel(points.pixel(x, y)), qPrintable(QString("%1, %2").arg(x).arg(y)));
    }
  QCOMPARE(changed, drawn.size());
}

// View > Control Points (P) on a set the window holds in the compact store: the picture at rest
// is the image wire-snapshot writes; off again, the plain picture.
void TestSnapshotPoints::windowShowsWhatTheSnapshotWrites() {
  qputenv("WIREVIEWER_LOAD_PATH", "store");
  groupViewer window;
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  window.loadFiles({bent_});
  SubViewer* viewer = window.viewers.front();
  QVERIFY(!viewer->showsModel());
  QTRY_VERIFY_WITH_TIMEOUT(viewer->fullDetailShown(), 60000);
  const QImage plain = rgb(viewer->grabFramebuffer());
  window.controlPointsAction->trigger();
  QVERIFY(viewer->style.controlPoints);
  QTRY_VERIFY_WITH_TIMEOUT(viewer->fullDetailShown(), 60000);
  const QImage shown = rgb(viewer->grabFramebuffer());
  QVERIFY2(pointPixels(shown).size() > 28 * 40, qPrintable(QString::number(pointPixels(shown).size())));

  const QString image = dir_.filePath(QStringLiteral("window.png"));
  const QString size = QStringLiteral("%1x%2").arg(viewer->width()).arg(viewer->height());
  const ProgramRun run = runProgram(QStringLiteral(WIRE_SNAPSHOT_PROGRAM),
                                    {"--size", size, "--control-points", "-o", image, bent_}, dir_.path(),
                                    withLoadPath("store"));
  QVERIFY2(!run.crashed && run.exitCode == 0, run.err.constData());
  QCOMPARE(differing(rgb(QImage(image)), shown), 0);

  window.controlPointsAction->trigger();
  QTRY_VERIFY_WITH_TIMEOUT(viewer->fullDetailShown(), 60000);
  QCOMPARE(differing(rgb(viewer->grabFramebuffer()), plain), 0);
}

WIREVIEWER_GUI_TEST_MAIN(TestSnapshotPoints)
#include "tst_snapshot_points.moc"

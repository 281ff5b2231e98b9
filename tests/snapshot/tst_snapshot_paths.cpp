// The two drawing paths, a wire model drawn by OpenGL and the compact store drawn by the
// program's rasteriser, show the same curves at any coordinates the reader accepts: a curve
// far from the others, curves smaller than a pixel, and curves of one point (which neither
// draws: they have no extent). wire-snapshot is run once on each path, as a person runs it.
#include <QImage>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QtTest>

#include <vector>

#include "gui_test_main.h"
#include "program_run.h"
#include "write_file.h"

namespace {

// The pixels that a black curve darkens by more than OpenGL's smoothing fringe does.
std::vector<QPoint> drawnPixels(const QImage& image) {
  std::vector<QPoint> pixels;
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  for (int y = 0; y < rgb.height(); ++y)
    for (int x = 0; x < rgb.width(); ++x)
      if (qGray(rgb.pixel(x, y)) < 200) pixels.emplace_back(x, y);
  return pixels;
}

// Whether every pixel of `a` has one of `b` within `reach` pixels.
bool near(const std::vector<QPoint>& a, const std::vector<QPoint>& b, int reach) {
  for (const QPoint& p : a) {
    bool found = false;
    for (const QPoint& q : b) {
      if (std::abs(p.x() - q.x()) <= reach && std::abs(p.y() - q.y()) <= reach) {
        found = true;
        break;
      }
    }
    if (!found) return false;
  }
  return true;
}

}  // namespace

class TestSnapshotPaths : public QObject {
  Q_OBJECT

 private slots:
  void bothPathsDrawTheSameCurves_data();
  void bothPathsDrawTheSameCurves();

 private:
  QTemporaryDir dir_;
};

void TestSnapshotPaths::bothPathsDrawTheSameCurves_data() {
  QTest::addColumn<QByteArray>("curves");
  QTest::addColumn<bool>("fit");
  QTest::addColumn<int>("leastPixels");  // each path draws at least this many
  QTest::addColumn<int>("mostPixels");   // and at most this many
  // Framed on both, the near curve and the far one are each a pixel or so, at either end.
  QTest::newRow("far beside near") << QByteArray("2\n3\n0 0 0\n0.5 0.5 0\n1 0 0\n3\n1e30 0 0\n1e30 1 0\n1e30 2 0\n")
                                   << true << 2 << 12;
  // A one-point curve beside a curve, in the starting camera: only the curve shows.
  QTest::newRow("one point beside a curve")
      << QByteArray("2\n1\n0.5 0.5 0\n4\n-0.9 -0.3 0\n-0.3 0.3 0\n0.3 -0.3 0\n0.9 0.3 0\n") << false << 100 << 2000;
  // A curve of one point alone: nothing at all.
  QTest::newRow("one point alone") << QByteArray("1\n1\n0.25 0.25 0\n") << false << 0 << 0;
}

void TestSnapshotPaths::bothPathsDrawTheSameCurves() {
  QFETCH(QByteArray, curves);
  QFETCH(bool, fit);
  QFETCH(int, leastPixels);
  QFETCH(int, mostPixels);
  QVERIFY(dir_.isValid());
  const QString file = dir_.filePath(QStringLiteral("curves.cve"));
  QVERIFY(testing_support::writeFile(file, curves));
  std::vector<QPoint> drawn[2];
  const char* paths[2] = {"model", "store"};
  for (int i = 0; i < 2; ++i) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("WIREVIEWER_LOAD_PATH"), QString::fromLatin1(paths[i]));
    const QString image = dir_.filePath(QStringLiteral("%1.png").arg(QLatin1String(paths[i])));
    QStringList arguments{"-o", image, file};
    if (fit) arguments.prepend(QStringLiteral("--fit"));
    const ProgramRun run = runProgram(QStringLiteral(WIRE_SNAPSHOT_PROGRAM), arguments, dir_.path(), environment);
    QVERIFY2(run.exitCode == 0, run.err.constData());
    drawn[i] = drawnPixels(QImage(image));
    QVERIFY2(int(drawn[i].size()) >= leastPixels && int(drawn[i].size()) <= mostPixels,
             qPrintable(QStringLiteral("%1: %2 pixels").arg(QLatin1String(paths[i])).arg(drawn[i].size())));
  }
  // What one path draws, the other draws within two pixels of it.
  QVERIFY(near(drawn[0], drawn[1], 2));
  QVERIFY(near(drawn[1], drawn[0], 2));
}

WIREVIEWER_GUI_TEST_MAIN(TestSnapshotPaths)
#include "tst_snapshot_paths.moc"

// wire-snapshot's figure options, run as a person runs it and read back from the PNG images it
// writes: tight framing, supersampled lines, halos, transparency and the rest, each against
// what the geometry of a small scene says the pixels must be.
#include <QColor>
#include <QImage>
#include <QRect>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

#include "gui_test_main.h"
#include "program_run.h"
#include "write_file.h"

namespace {

using testing_support::writeFile;

// Two straight 100 mm lines crossing at the origin, along x and along y.
const QByteArray kCrossing = "2\n2\n-50 0 0\n50 0 0\n2\n0 -50 0\n0 50 0\n";

QImage rgb(const QString& path) { return QImage(path).convertToFormat(QImage::Format_RGB32); }

// The box of the pixels that are not the background.
QRect drawnBox(const QImage& image, QRgb background) {
  QRect box;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) != background) box |= QRect(x, y, 1, 1);
  return box;
}

}  // namespace

class TestSnapshotFigures : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void fitFramesTheSetTightly_data();
  void fitFramesTheSetTightly();

 private:
  ProgramRun run(const QStringList& arguments) {
    return runProgram(QStringLiteral(WIRE_SNAPSHOT_PROGRAM), arguments, dir_.path());
  }
  QString path(const QString& name) const { return dir_.filePath(name); }
  QTemporaryDir dir_;
};

void TestSnapshotFigures::initTestCase() {
  QVERIFY(dir_.isValid());
  QVERIFY(writeFile(path("crossing.cve"), kCrossing));
  // Long and flat: 300 mm along x, 20 mm along y.
  QVERIFY(writeFile(path("wide.cve"), "2\n2\n-150 0 0\n150 0 0\n2\n0 -10 0\n0 10 0\n"));
  // Far from the origin and small.
  QVERIFY(writeFile(path("far.cve"), "1\n3\n500 500 500\n501 501 500\n502 500 500\n"));
}

// --fit puts the set across 90 % of the side it reaches first, centred: a square set in a
// landscape picture fills its height, a wide one its width.
void TestSnapshotFigures::fitFramesTheSetTightly_data() {
  QTest::addColumn<QString>("file");
  QTest::addColumn<QString>("size");
  QTest::addColumn<bool>("byHeight");
  QTest::newRow("square set, landscape") << "crossing.cve" << "400x300" << true;
  QTest::newRow("square set, portrait") << "crossing.cve" << "200x300" << false;
  QTest::newRow("wide set") << "wide.cve" << "400x300" << false;
  QTest::newRow("far small set") << "far.cve" << "300x300" << false;
}

void TestSnapshotFigures::fitFramesTheSetTightly() {
  QFETCH(QString, file);
  QFETCH(QString, size);
  QFETCH(bool, byHeight);
  const QString out = path(QString(QTest::currentDataTag()).replace(' ', '_').replace(',', '_') + ".png");
  const ProgramRun r = run({"--fit", "--size", size, "-o", out, path(file)});
  QVERIFY2(r.exitCode == 0 && !r.crashed, r.err.constData());
  const QImage image = rgb(out);
  const QRect box = drawnBox(image, qRgb(255, 255, 255));
  QVERIFY(!box.isEmpty());
  const int side = byHeight ? image.height() : image.width();
  const int spanned = byHeight ? box.height() : box.width();
  // 90 % of the side, give or take the width of a line at each end.
  QVERIFY2(std::abs(spanned - 0.9 * side) <= 2.0, qPrintable(QString("%1 of %2").arg(spanned).arg(side)));
  // The same margin on both sides of both axes, within a pixel.
  QVERIFY2(std::abs(box.left() - (image.width() - 1 - box.right())) <= 1, qPrintable(QString::number(box.left())));
  QVERIFY2(std::abs(box.top() - (image.height() - 1 - box.bottom())) <= 1, qPrintable(QString::number(box.top())));
}

WIREVIEWER_GUI_TEST_MAIN(TestSnapshotFigures)
#include "tst_snapshot_figures.moc"

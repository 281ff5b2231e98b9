// wire-snapshot's values, colour scale, view files and high-resolution figures, run as a
// person runs it: the grey map's ends and a distance read back from pixels, the colour bar,
// figures at several times the size and in tiles, and the errors of the new options.
#include <QColor>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <limits>

#include "gui_test_main.h"
#include "program_run.h"
#include "write_file.h"

namespace {

using testing_support::writeFile;

// One straight curve along x at height y and depth z, from x = -0.8 to 0.8, five points.
QByteArray lineAt(double y, double z = 0.0) {
  QByteArray text = "1\n5\n";
  for (int i = 0; i < 5; ++i)
    text += QByteArray::number(-0.8 + 0.4 * i) + " " + QByteArray::number(y) + " " + QByteArray::number(z) + "\n";
  return text;
}

QImage rgb(const QString& path) { return QImage(path).convertToFormat(QImage::Format_RGB32); }

// Pixels that differ, and the largest channel difference among them.
struct Difference {
  int pixels = 0;
  int largest = 0;
};
Difference compare(const QImage& a, const QImage& b) {
  Difference d;
  if (a.size() != b.size()) return {-1, 255};
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y);
      const QRgb q = b.pixel(x, y);
      if (p == q) continue;
      ++d.pixels;
      d.largest = std::max({d.largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                            std::abs(qBlue(p) - qBlue(q))});
    }
  }
  return d;
}

// The colours of the pixels of row y that are not the background, left to right.
QList<QRgb> lineColours(const QImage& image, int y, QRgb background) {
  QList<QRgb> colours;
  for (int x = 0; x < image.width(); ++x)
    if (image.pixel(x, y) != background) colours << image.pixel(x, y);
  return colours;
}

// The rows of column x that are not the background.
int coveredRows(const QImage& image, int x, QRgb background) {
  int rows = 0;
  for (int y = 0; y < image.height(); ++y) rows += image.pixel(x, y) != background ? 1 : 0;
  return rows;
}

const QRgb kNavy = qRgb(0, 0, 128);

}  // namespace

class TestSnapshotValues : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void greyMapRunsFromBlackToWhite();
  void distanceToAParallelLine();
  void colourBarShowsTheMap();
  void colourBarCoversNoCurve();
  void oneScaleForAGroup();
  void scaleMakesLinesWider();
  void tilesMeetWithoutSeams_data();
  void tilesMeetWithoutSeams();
  void viewFileSetsCameraAndChoices();
  void aMemberWithoutTheValueKeepsTheWireColour();
  void errors_data();
  void errors();

 private:
  ProgramRun run(const QStringList& arguments) {
    return runProgram(QStringLiteral(WIRE_SNAPSHOT_PROGRAM), arguments, dir_.path());
  }
  QString path(const char* name) const { return dir_.filePath(QString::fromLatin1(name)); }
  QTemporaryDir dir_;
};

void TestSnapshotValues::initTestCase() {
  QVERIFY(dir_.isValid());
  QVERIFY(writeFile(path("a.cve"), lineAt(0.0)));
  QVERIFY(writeFile(path("b.cve"), lineAt(0.5, 0.0)));
  QVERIFY(writeFile(path("pair.grp"), "a.cve\nb.cve\n"));
  QVERIFY(writeFile(path("knot.cve"), "1\n6\n0 0 0\n0.6 0.2 0.1\n0.5 0.7 -0.2\n-0.2 0.6 0.3\n-0.5 -0.2 0\n0.3 -0.5 0.2\n"));
}

// On the grey map with the range of the curve's arc length, the curve runs from black at its
// start to white at its end (through the middle grey), over a navy background.
void TestSnapshotValues::greyMapRunsFromBlackToWhite() {
  const ProgramRun r = run({"--color-by", "arc-length", "--colormap", "grey", "--range", "0,1.6", "--background-color",
                            "navy", "-o", path("grey.png"), path("a.cve")});
  QVERIFY2(r.exitCode == 0 && !r.crashed, r.err.constData());
  const QImage image = rgb(path("grey.png"));
  const QList<QRgb> row = lineColours(image, image.height() / 2, kNavy);
  QVERIFY(row.size() > 100);
  QVERIFY2(qGray(row.front()) <= 3, qPrintable(QString::number(qGray(row.front()))));
  QVERIFY2(qGray(row.back()) >= 252, qPrintable(QString::number(qGray(row.back()))));
  for (const QRgb c : row) QVERIFY(qRed(c) == qGreen(c) && qGreen(c) == qBlue(c));
  for (int i = 1; i < row.size(); ++i) QVERIFY(qGray(row[i]) >= qGray(row[i - 1]));
  QVERIFY(std::abs(qGray(row[row.size() / 2]) - 128) <= 3);
}

// Two parallel lines 0.5 apart: every sample of one is 0.5 from the nearest sample of the
// other (they share x), so on the grey map over [0, 1] the line is the middle grey, 128.
void TestSnapshotValues::distanceToAParallelLine() {
  const ProgramRun r = run({"--color-by", "distance:b.cve", "--colormap", "grey", "--range", "0,1",
                            "--background-color", "navy", "-o", path("distance.png"), path("a.cve")});
  QVERIFY2(r.exitCode == 0 && !r.crashed, r.err.constData());
  const QImage image = rgb(path("distance.png"));
  const QList<QRgb> row = lineColours(image, image.height() / 2, kNavy);
  QVERIFY(row.size() > 100);
  for (const QRgb c : row) QCOMPARE(c, qRgb(128, 128, 128));
}

// The bar holds the map's ends: viridis' top (253, 231, 37) and bottom (68, 1, 84) entries,
// right of the wire; without --colorbar neither is there.
void TestSnapshotValues::colourBarShowsTheMap() {
  for (const bool bar : {true, false}) {
    QStringList arguments{"--color-by", "curvature", "-o", path("bar.png"), path("knot.cve")};
    if (bar) arguments << "--colorbar";
    const ProgramRun r = run(arguments);
    QVERIFY2(r.exitCode == 0, r.err.constData());
    const QImage image = rgb(path("bar.png"));
    int top = 0;
    int bottom = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = image.width() * 3 / 4; x < image.width(); ++x) {
        top += image.pixel(x, y) == qRgb(253, 231, 37) ? 1 : 0;
        bottom += image.pixel(x, y) == qRgb(68, 1, 84) ? 1 : 0;
      }
    }
    QCOMPARE(top > 10 && bottom > 10, bar);
  }
}

// Curves run down the right edge and the upper left: the bar goes where it covers none of
// them, and every curve pixel of the picture without the bar is the same with it.
void TestSnapshotValues::colourBarCoversNoCurve() {
  QVERIFY(writeFile(path("edges.cve"),
                    "2\n5\n1.4 -1 0\n1.4 -0.5 0\n1.4 0 0\n1.4 0.5 0\n1.4 1 0\n"
                    "3\n-1.2 0.2 0\n-1.2 0.6 0\n-1.2 1 0\n"));
  const QStringList common{"--color-by", "arc-length", "--colormap", "grey", "--range", "0,2", "--wire-color", "black"};
  ProgramRun r = run(QStringList(common) << "-o" << path("plain.png") << path("edges.cve"));
  QVERIFY2(r.exitCode == 0, r.err.constData());
  r = run(QStringList(common) << "--colorbar" << "-o" << path("barred.png") << path("edges.cve"));
  QVERIFY2(r.exitCode == 0, r.err.constData());
  const QImage plain = rgb(path("plain.png"));
  const QImage barred = rgb(path("barred.png"));
  QCOMPARE(plain.size(), barred.size());
  const QRgb white = qRgb(255, 255, 255);
  int curvePixels = 0;
  int barPixels = 0;
  for (int y = 0; y < plain.height(); ++y) {
    for (int x = 0; x < plain.width(); ++x) {
      if (plain.pixel(x, y) != white) {
        ++curvePixels;
        QCOMPARE(barred.pixel(x, y), plain.pixel(x, y));
      } else if (barred.pixel(x, y) != white) {
        ++barPixels;
        // The bar sits in the free lower left corner.
        QVERIFY(x < plain.width() / 2 && y > plain.height() / 3);
      }
    }
  }
  QVERIFY(curvePixels > 150);
  QVERIFY(barPixels > 1000);
}

// In a group both images share one scale: the automatic range comes from both wires' values,
// so the same value has the same colour in both, and the grid image is the two side by side.
void TestSnapshotValues::oneScaleForAGroup() {
  QVERIFY(writeFile(path("short.cve"), "1\n3\n-0.4 0 0\n0 0 0\n0.4 0 0\n"));
  // The short one first: a scale of the first member alone would end at its end.
  QVERIFY(writeFile(path("mixed.grp"), "short.cve\na.cve\n"));
  const ProgramRun r = run({"--color-by", "arc-length", "--colormap", "grey", "--background-color", "navy",
                            "-o", path("mixed.png"), path("mixed.grp")});
  QVERIFY2(r.exitCode == 0, r.err.constData());
  const QImage longer = rgb(path("a.png"));
  const QImage shorter = rgb(path("short.png"));
  // The short curve (length 0.8) ends at about the 2nd-98th percentile share of the long one's
  // range (0..1.6): mid grey or darker, never white.
  const QList<QRgb> shortRow = lineColours(shorter, shorter.height() / 2, kNavy);
  const QList<QRgb> longRow = lineColours(longer, longer.height() / 2, kNavy);
  QVERIFY(!shortRow.isEmpty() && !longRow.isEmpty());
  QVERIFY2(qGray(shortRow.back()) < 160, qPrintable(QString::number(qGray(shortRow.back()))));
  QVERIFY(qGray(longRow.back()) > 240);
  QCOMPARE(qGray(shortRow.front()), qGray(longRow.front()));
  QCOMPARE(rgb(path("mixed.png")).size(), QSize(800, 300));
}

// At --scale 4 the image is four times the size and a line four times as wide: a 4x figure
// looks like the 1x one, only sharper.
void TestSnapshotValues::scaleMakesLinesWider() {
  for (const QStringList& mode : {QStringList{}, QStringList{"--color-by", "arc-length"}}) {
    QVERIFY(run(mode + QStringList{"--size", "200x150", "-o", path("one.png"), path("a.cve")}).exitCode == 0);
    QVERIFY(run(mode + QStringList{"--size", "200x150", "--scale", "4", "-o", path("four.png"), path("a.cve")}).exitCode == 0);
    const QImage one = rgb(path("one.png"));
    const QImage four = rgb(path("four.png"));
    QCOMPARE(four.size(), QSize(800, 600));
    const int thin = coveredRows(one, one.width() / 2, qRgb(255, 255, 255));
    const int wide = coveredRows(four, four.width() / 2, qRgb(255, 255, 255));
    // A smoothed line of width w covers about w + 1 rows, an unsmoothed one w.
    QVERIFY2(thin >= 1 && wide >= 2 * thin + 1 && wide <= 4 * thin + 1,
             qPrintable(QString("%1 rows at 1x, %2 at 4x").arg(thin).arg(wide)));
  }
}

void TestSnapshotValues::tilesMeetWithoutSeams_data() {
  QTest::addColumn<QStringList>("mode");
  QTest::addColumn<int>("pixels");   // may differ, of about 1.2 million
  QTest::addColumn<int>("largest");  // by at most this much in a channel
  // Lines and overlays land exactly where they land in the whole picture.
  QTest::newRow("lines and labels") << QStringList{"--labels"} << 0 << 0;
  // Unsmoothed value lines: llvmpipe's edge setup rounds by the frame's origin at a pixel or two.
  QTest::newRow("values and bar") << QStringList{"--color-by", "arc-length", "--colorbar", "--labels"} << 8 << 2;
}

// A figure drawn in tiles of 200 pixels (each with its overlap) against the same figure drawn
// whole: the seams do not show.
void TestSnapshotValues::tilesMeetWithoutSeams() {
  QFETCH(QStringList, mode);
  QFETCH(int, pixels);
  QFETCH(int, largest);
  const QStringList common = mode + QStringList{"--fit", "--scale", "3", "--size", "384x256"};
  ProgramRun r = run(common + QStringList{"-o", path("whole.png"), path("pair.grp")});
  QVERIFY2(r.exitCode == 0, r.err.constData());
  const QImage whole = rgb(path("whole.png"));
  r = run(common + QStringList{"--tile-size", "200", "-o", path("tiled.png"), path("pair.grp")});
  QVERIFY2(r.exitCode == 0, r.err.constData());
  const QImage tiled = rgb(path("tiled.png"));
  QCOMPARE(tiled.size(), QSize(2 * 1152, 768));
  const Difference d = compare(whole, tiled);
  QVERIFY2(d.pixels >= 0 && d.pixels <= pixels && d.largest <= largest,
           qPrintable(QString("%1 pixels differ, by up to %2").arg(d.pixels).arg(d.largest)));
}

// A view file's camera and choices: the written view turns the camera a quarter turn about
// its axis, so the line along x stands upright, and switches grey value colouring on.
void TestSnapshotValues::viewFileSetsCameraAndChoices() {
  const double s = std::sqrt(0.5);
  const QByteArray view = "wire-viewer view 1\n"
                          "camera-position: 0 0 3\n"
                          "camera-orientation: 0 0 " + QByteArray::number(s, 'g', 17) + " " +
                          QByteArray::number(s, 'g', 17) + "\n"
                          "camera-field-of-view: 1.0471975511965976\n"
                          "camera-pivot: 0 0 0\ncamera-scene-center: 0 0 0\ncamera-scene-radius: 1\n"
                          "coloring: value\nvalue: arc-length\ncolormap: grey\nrange: 0 1.6\n"
                          "background-color: 0 0 128 255\nviewer-size: 160 120\n";
  QVERIFY(writeFile(path("end-on.view"), view));
  const ProgramRun r = run({"--view", path("end-on.view"), "-o", path("end-on.png"), path("a.cve")});
  QVERIFY2(r.exitCode == 0, r.err.constData());
  const QImage image = rgb(path("end-on.png"));
  QCOMPARE(image.size(), QSize(160, 120));
  int tallest = 0;
  for (int x = 0; x < image.width(); ++x) tallest = std::max(tallest, coveredRows(image, x, kNavy));
  QVERIFY2(tallest > 40, qPrintable(QString::number(tallest)));
  QVERIFY(lineColours(image, image.height() / 2, kNavy).size() <= 3);
  const QList<QRgb> middle = lineColours(image, image.height() / 2, kNavy);
  QVERIFY(!middle.isEmpty());
  QVERIFY(qRed(middle.front()) == qGreen(middle.front()) && std::abs(qGray(middle.front()) - 128) <= 4);
  // The view's field of view is the camera's: a narrower one shows the line longer.
  QByteArray narrow = view;
  narrow.replace("camera-field-of-view: 1.0471975511965976", "camera-field-of-view: 0.6");
  QVERIFY(writeFile(path("narrow.view"), narrow));
  QVERIFY(run({"--view", path("narrow.view"), "-o", path("narrow.png"), path("a.cve")}).exitCode == 0);
  const QImage zoomed = rgb(path("narrow.png"));
  int taller = 0;
  for (int x = 0; x < zoomed.width(); ++x) taller = std::max(taller, coveredRows(zoomed, x, kNavy));
  QVERIFY2(taller > tallest * 3 / 2, qPrintable(QString("%1 rows, %2 at the wider view").arg(taller).arg(tallest)));
  // An option beside the view wins over it.
  QVERIFY(run({"--view", path("end-on.view"), "--size", "80x60", "-o", path("end-on.png"), path("a.cve")}).exitCode == 0);
  QCOMPARE(rgb(path("end-on.png")).size(), QSize(80, 60));
}

// A group of a .tck with its values (a .tsf beside it) and a curve file without: the .tck
// in the map's colours, the curve file in the wire colour as the window draws it, every
// image and the grid written, one line for the member without, exit 3.
void TestSnapshotValues::aMemberWithoutTheValueKeepsTheWireColour() {
  QByteArray points;
  QByteArray values;
  const auto put = [](QByteArray& to, float v) { to.append(reinterpret_cast<const char*>(&v), 4); };
  for (int i = 0; i < 5; ++i) {
    put(points, -0.8f + 0.4f * float(i)), put(points, 0.0f), put(points, 0.0f);
    put(values, float(i) / 4.0f);
  }
  for (int k = 0; k < 3; ++k) put(points, std::numeric_limits<float>::quiet_NaN());
  for (int k = 0; k < 3; ++k) put(points, std::numeric_limits<float>::infinity());
  put(values, std::numeric_limits<float>::quiet_NaN());
  put(values, std::numeric_limits<float>::infinity());
  const auto header = [](const QByteArray& magic) {
    QByteArray h = magic + "\ncount: 1\ndatatype: Float32LE\nfile: . 128\nEND\n";
    return h + QByteArray(128 - h.size(), '\n');
  };
  QVERIFY(writeFile(path("fa.tck"), header("mrtrix tracks") + points));
  QVERIFY(writeFile(path("fa_FA.tsf"), header("mrtrix track scalars") + values));
  QVERIFY(writeFile(path("mixed.grp"), "fa.tck\nb.cve\n"));
  const ProgramRun r = run({"--color-by", "scalar:FA", "--colormap", "grey", "--range", "0,1", "--wire-color", "red",
                            "-o", path("mixed-grid.png"), path("mixed.grp")});
  QVERIFY(!r.crashed);
  QCOMPARE(r.exitCode, 3);
  const QList<QByteArray> lines = r.err.trimmed().split('\n');
  QCOMPARE(lines.size(), 1);
  QVERIFY2(lines.front().contains("b.cve: no values FA") && lines.front().contains("wire colour"), r.err.constData());
  const QImage fa = rgb(path("fa.png"));
  const QImage b = rgb(path("b.png"));
  const QImage grid = rgb(path("mixed-grid.png"));
  QVERIFY(!fa.isNull() && !b.isNull() && !grid.isNull());
  int grey = 0;
  int red = 0;
  for (const QImage* image : {&fa, &b}) {
    for (int y = 0; y < image->height(); ++y) {
      for (int x = 0; x < image->width(); ++x) {
        const QRgb p = image->pixel(x, y);
        if (p == qRgb(255, 255, 255)) continue;
        const bool isRed = qRed(p) > 200 && qGreen(p) < 80 && qBlue(p) < 80;
        const bool isGrey = qRed(p) == qGreen(p) && qGreen(p) == qBlue(p);
        QVERIFY2(image == &fa ? isGrey : isRed, qPrintable(QStringLiteral("%1 %2 %3").arg(qRed(p)).arg(qGreen(p)).arg(qBlue(p))));
        (isRed ? red : grey) += 1;
      }
    }
  }
  QVERIFY(grey > 100 && red > 100);
}

void TestSnapshotValues::errors_data() {
  QTest::addColumn<QStringList>("arguments");
  QTest::addColumn<int>("exitCode");
  QTest::addColumn<QString>("message");
  QTest::newRow("value without name") << QStringList{"--color-by", "scalar:", "a.cve"} << 2 << "--color-by wants";
  QTest::newRow("unknown map") << QStringList{"--colormap", "jet", "a.cve"} << 2 << "--colormap wants viridis";
  QTest::newRow("empty range") << QStringList{"--range", "3,1", "a.cve"} << 2 << "--range wants LOW,HIGH";
  QTest::newRow("range of words") << QStringList{"--range", "low,high", "a.cve"} << 2 << "--range wants LOW,HIGH";
  QTest::newRow("scale too large") << QStringList{"--scale", "9", "a.cve"} << 2 << "--scale wants a whole number from 1 to 8";
  QTest::newRow("scale zero") << QStringList{"--scale", "0", "a.cve"} << 2 << "--scale wants";
  QTest::newRow("tiny tiles") << QStringList{"--tile-size", "4", "a.cve"} << 2 << "--tile-size wants";
  QTest::newRow("no view file") << QStringList{"--view", "missing.view", "a.cve"} << 1 << "missing.view";
  QTest::newRow("broken view file") << QStringList{"--view", "broken.view", "a.cve"} << 1 << "line 2: unknown setting";
  // Drawn in the wire colour, as the window draws it; the image is written (exit 3: something
  // asked for is not in it).
  QTest::newRow("scalar the file lacks") << QStringList{"--color-by", "scalar:FA", "a.cve"} << 3 << "no values FA";
  QTest::newRow("distance to nothing") << QStringList{"--color-by", "distance:none.cve", "a.cve"} << 1 << "none.cve";
}

void TestSnapshotValues::errors() {
  QFETCH(QStringList, arguments);
  QFETCH(int, exitCode);
  QFETCH(QString, message);
  QVERIFY(writeFile(path("broken.view"), "wire-viewer view 1\nzoom: 2\n"));
  const ProgramRun r = run(arguments);
  QVERIFY(!r.crashed);
  QCOMPARE(r.exitCode, exitCode);
  QVERIFY2(QString::fromUtf8(r.err).contains(message), r.err.constData());
}

WIREVIEWER_GUI_TEST_MAIN(TestSnapshotValues)
#include "tst_snapshot_values.moc"

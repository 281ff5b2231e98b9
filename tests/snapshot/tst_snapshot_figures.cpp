// wire-snapshot's figure options, run as a person runs it and read back from the PNG images it
// writes: tight framing, supersampled lines, halos, transparency and the rest, each against
// what the geometry of a small scene says the pixels must be.
#include <QColor>
#include <QImage>
#include <QRect>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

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

// Straight lines from (x0, y0, z0) to (x1, y1, z1), one curve each, in the curve file format.
QByteArray lines(const QList<std::array<double, 6>>& ends) {
  QByteArray text = QByteArray::number(ends.size()) + "\n";
  for (const auto& e : ends) {
    text += "2\n";
    for (int p = 0; p < 2; ++p)
      text += QByteArray::number(e[3 * p]) + " " + QByteArray::number(e[3 * p + 1]) + " " +
              QByteArray::number(e[3 * p + 2]) + "\n";
  }
  return text;
}

// The row of the image that holds the most pixels unlike the background.
int fullestRow(const QImage& image, QRgb background) {
  int best = 0;
  int most = -1;
  for (int y = 0; y < image.height(); ++y) {
    int count = 0;
    for (int x = 0; x < image.width(); ++x) count += image.pixel(x, y) != background ? 1 : 0;
    if (count > most) {
      most = count;
      best = y;
    }
  }
  return best;
}

// The channel OpenGL stores for a colour in [0, 1], rounded to nearest.
int byteOf(double value) { return static_cast<int>(std::lround(std::clamp(value, 0.0, 1.0) * 255.0)); }

// Pseudo-random curves through a 40 mm cube, the same on every run: a dense tangle.
QList<std::array<double, 6>> tangle(int count) {
  QList<std::array<double, 6>> ends;
  std::uint32_t state = 12345;
  const auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return double(state >> 8) / double(1u << 24) * 40.0 - 20.0;
  };
  for (int i = 0; i < count; ++i) ends << std::array<double, 6>{next(), next(), next(), next(), next(), next()};
  return ends;
}

}  // namespace

class TestSnapshotFigures : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void fitFramesTheSetTightly_data();
  void fitFramesTheSetTightly();
  void antialiasSpreadsOnePixelOfInk();
  void halosCutByDepth_data();
  void halosCutByDepth();
  void opacityBlendsFrontOverBack();
  void occlusionDarkensABundleOnly();
  void effectsAreDeterministic();
  void shinyTubesEndRoundAndShine();
  void controlPointsStayWithEffects();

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
  // Circles of radius 50 around the origin, a sphere of them: its box reaches far beyond it.
  QByteArray sphere = "12\n";
  for (int c = 0; c < 12; ++c) {
    sphere += "33\n";
    const double turn = std::acos(-1.0) * c / 12.0;
    for (int i = 0; i <= 32; ++i) {
      const double t = 2.0 * std::acos(-1.0) * i / 32.0;
      const double x = 50.0 * std::cos(t), y = 50.0 * std::sin(t);
      sphere += QByteArray::number(x * std::cos(turn)) + " " + QByteArray::number(y) + " " +
                QByteArray::number(x * std::sin(turn)) + "\n";
    }
  }
  QVERIFY(writeFile(path("sphere.cve"), sphere));
  // Far from the origin and small.
  QVERIFY(writeFile(path("far.cve"), "1\n3\n500 500 500\n501 501 500\n502 500 500\n"));
}

// --fit puts the set across 90 % of the side it reaches first, centred: a square set in a
// landscape picture fills its height, a wide one its width, a sphere of curves too (framed on
// its points, not on its box).
void TestSnapshotFigures::fitFramesTheSetTightly_data() {
  QTest::addColumn<QString>("file");
  QTest::addColumn<QString>("size");
  QTest::addColumn<bool>("byHeight");
  QTest::newRow("square set, landscape") << "crossing.cve" << "400x300" << true;
  QTest::newRow("square set, portrait") << "crossing.cve" << "200x300" << false;
  QTest::newRow("wide set") << "wide.cve" << "400x300" << false;
  QTest::newRow("far small set") << "far.cve" << "300x300" << false;
  QTest::newRow("sphere, on its points") << "sphere.cve" << "400x300" << true;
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

// A slanted black line on white, 4 x 4 samples a pixel: each column between its ends holds
// one pixel's worth of black (a line one pixel wide), spread over grey pixels.
void TestSnapshotFigures::antialiasSpreadsOnePixelOfInk() {
  QVERIFY(writeFile(path("slant.cve"), lines({{-50, -12, 0, 50, 12, 0}})));
  const ProgramRun r = run({"--fit", "--antialias", "4", "-o", path("smooth.png"), path("slant.cve")});
  QVERIFY2(r.exitCode == 0 && !r.crashed, r.err.constData());
  const QImage image = rgb(path("smooth.png"));
  const QRect box = drawnBox(image, qRgb(255, 255, 255));
  QVERIFY(box.width() > 300);
  int greys = 0;
  for (int x = box.left() + 4; x <= box.right() - 4; ++x) {
    int ink = 0;
    for (int y = 0; y < image.height(); ++y) {
      const QRgb p = image.pixel(x, y);
      QCOMPARE(qRed(p), qBlue(p));
      ink += 255 - qRed(p);
      greys += qRed(p) > 0 && qRed(p) < 255 ? 1 : 0;
    }
    // Rounding moves each of a column's few pixels by half a step at most.
    QVERIFY2(std::abs(ink - 255) <= 3, qPrintable(QString("column %1: %2").arg(x).arg(ink)));
  }
  QVERIFY(greys > box.width());
  // Without the option the line stays the plain one: black pixels, no grey.
  QCOMPARE(run({"--fit", "-o", path("plain.png"), path("slant.cve")}).exitCode, 0);
  const QImage plain = rgb(path("plain.png"));
  for (int y = 0; y < plain.height(); ++y)
    for (int x = 0; x < plain.width(); ++x) QVERIFY(plain.pixel(x, y) == qRgb(0, 0, 0) || plain.pixel(x, y) == qRgb(255, 255, 255));
}

// A line along y at height z crosses a line along x at height 0, seen from above: on the
// back line's row, the front line cuts a gap of the background on each side of it, as wide
// as the halos once the depth between them is kHaloFullDepth of the scene's size, none below
// kHaloSameDepth, and growing linearly between.
void TestSnapshotFigures::halosCutByDepth_data() {
  QTest::addColumn<double>("z");
  QTest::addColumn<QStringList>("option");
  QTest::addColumn<double>("width");
  QTest::newRow("default width, far apart") << 30.0 << QStringList{"--halos"} << 2.0;
  QTest::newRow("4 pixels, far apart") << 30.0 << QStringList{"--halos", "4"} << 4.0;
  QTest::newRow("4 pixels after =") << 30.0 << QStringList{"--halos=4"} << 4.0;
  QTest::newRow("same bundle") << 0.5 << QStringList{"--halos", "4"} << 4.0;
  QTest::newRow("part way") << 4.3 << QStringList{"--halos", "6"} << 6.0;
}

void TestSnapshotFigures::halosCutByDepth() {
  QFETCH(double, z);
  QFETCH(QStringList, option);
  QFETCH(double, width);
  const QString curves = path(QStringLiteral("halo-%1.cve").arg(z));
  QVERIFY(writeFile(curves, lines({{-50, 0, 0, 50, 0, 0}, {0, -50, z, 0, 50, z}})));
  const QString out = path(QStringLiteral("halo-%1-%2.png").arg(z).arg(option.join(QString())));
  const ProgramRun r = run(QStringList{"--fit", "-o", out} + option + QStringList{curves});
  QVERIFY2(r.exitCode == 0 && !r.crashed, r.err.constData());
  const QImage image = rgb(out);
  const QRgb white = qRgb(255, 255, 255);
  const int row = fullestRow(image, white);
  // The front line's column: the one black pixel of the row above the back line's.
  int front = -1;
  for (int x = 0; x < image.width(); ++x)
    if (image.pixel(x, row - 3) != white) front = x;
  QVERIFY(front > 0);
  QCOMPARE(image.pixel(front, row), qRgb(0, 0, 0));
  // The camera looks along -z: eye depths differ by z; the scene is the box's diagonal.
  const double share = z / std::sqrt(100.0 * 100.0 + 100.0 * 100.0 + z * z);
  const double reach = width * std::clamp((share - 0.01) / (0.05 - 0.01), 0.0, 1.0);
  const int gap = static_cast<int>(std::floor(reach));
  for (int side : {-1, 1}) {
    int cut = 0;
    while (cut < 40 && image.pixel(front + side * (cut + 1), row) == white) ++cut;
    QVERIFY2(cut == gap, qPrintable(QString("side %1: %2 pixels cut, not %3").arg(side).arg(cut).arg(gap)));
    QCOMPARE(image.pixel(front + side * (gap + 1), row), qRgb(0, 0, 0));
  }
}

// Colour by direction: the line along x is red, the one along y green, and the green one is
// 30 mm nearer the camera. At 0.5 a line alone shows half its colour over the white, and at
// the crossing the green one lies over the red one over the white:
// 0.5 green + 0.25 red + 0.25 white, whichever comes first in the file.
void TestSnapshotFigures::opacityBlendsFrontOverBack() {
  const std::array<double, 6> red{-50, 0, 0, 50, 0, 0};
  const std::array<double, 6> green{0, -50, 30, 0, 50, 30};
  QVERIFY(writeFile(path("rg.cve"), lines({red, green})));
  QVERIFY(writeFile(path("gr.cve"), lines({green, red})));
  const QStringList common{"--fit", "--color-by", "direction", "--opacity", "0.5", "-o"};
  QCOMPARE(run(common + QStringList{path("rg.png"), path("rg.cve")}).exitCode, 0);
  QCOMPARE(run(common + QStringList{path("gr.png"), path("gr.cve")}).exitCode, 0);
  const QImage image = rgb(path("rg.png"));
  QCOMPARE(rgb(path("gr.png")), image);
  const QRgb white = qRgb(255, 255, 255);
  const int row = fullestRow(image, white);
  int front = -1;
  for (int x = 0; x < image.width(); ++x)
    if (image.pixel(x, row - 3) != white) front = x;
  QVERIFY(front > 0);
  QCOMPARE(image.pixel(front - 20, row), qRgb(255, byteOf(0.5), byteOf(0.5)));
  QCOMPARE(image.pixel(front, row - 20), qRgb(byteOf(0.5), 255, byteOf(0.5)));
  QCOMPARE(image.pixel(front, row), qRgb(byteOf(0.5 * 0 + 0.25 * 1 + 0.25), byteOf(0.5 * 1 + 0.25 * 0 + 0.25),
                                         byteOf(0.25)));
  // Opacity 0 shows nothing; 1 is the opaque picture.
  QCOMPARE(run({"--fit", "--opacity", "0", "-o", path("none.png"), path("rg.cve")}).exitCode, 0);
  QVERIFY(drawnBox(rgb(path("none.png")), white).isEmpty());
}

// A bundle of 7 x 7 parallel lines 0.4 mm apart, across and in depth, and one line far from
// it: the strands inside the bundle darken; the lone line keeps the colour it has without
// occlusion, which on white is the wire colour c as c (c + 1) blends it.
void TestSnapshotFigures::occlusionDarkensABundleOnly() {
  QList<std::array<double, 6>> ends;
  for (int i = 0; i < 7; ++i)
    for (int j = 0; j < 7; ++j) ends << std::array<double, 6>{-50, 0.4 * i, 0.4 * j, 50, 0.4 * i, 0.4 * j};
  ends << std::array<double, 6>{-50, 40, 0, 50, 40, 0};
  QVERIFY(writeFile(path("bundle.cve"), lines(ends)));
  const QStringList common{"--fit", "--wire-color", "#4080c0", "--size", "400x400"};
  QCOMPARE(run(common + QStringList{"--ambient-occlusion", "-o", path("ao.png"), path("bundle.cve")}).exitCode, 0);
  const QImage image = rgb(path("ao.png"));
  const QRgb white = qRgb(255, 255, 255);
  const auto blended = [](int byte) { return byteOf(byte / 255.0 * (byte / 255.0 + 1.0)); };
  const QRgb wire = qRgb(blended(0x40), blended(0x80), blended(0xc0));
  const int x = image.width() / 2;
  QList<int> rows;
  for (int y = 0; y < image.height(); ++y)
    if (image.pixel(x, y) != white) rows << y;
  QVERIFY(rows.size() >= 4);
  // The lone line: the top row in the picture (y up is rows down).
  QCOMPARE(image.pixel(x, rows.front()), wire);
  // Inside the bundle some strands are darker than the wire colour; none is lighter.
  int darker = 0;
  for (int y : rows.mid(1)) {
    QVERIFY(qRed(image.pixel(x, y)) <= qRed(wire) && qBlue(image.pixel(x, y)) <= qBlue(wire));
    darker += qBlue(image.pixel(x, y)) < qBlue(wire) - 20 ? 1 : 0;
  }
  QVERIFY2(darker > 0, qPrintable(QString::number(rows.size())));
}

// Every effect at once on a tangle of 300 curves: the same pixels on 1 thread and on 8; with
// the curves in the file in the opposite order, the same but where two curves meet at one
// 24-bit depth, which the keys order by the curves' numbers: a pixel or so, by a level or two.
void TestSnapshotFigures::effectsAreDeterministic() {
  QList<std::array<double, 6>> ends = tangle(300);
  QVERIFY(writeFile(path("tangle.cve"), lines(ends)));
  std::reverse(ends.begin(), ends.end());
  QVERIFY(writeFile(path("reversed.cve"), lines(ends)));
  const QStringList effects{"--fit", "--color-by", "direction", "--tubes", "--antialias", "2", "--halos",
                            "--opacity",  "0.6", "--ambient-occlusion", "--depth-cue", "--shiny-tubes"};
  QList<QImage> images;
  for (const char* threads : {"1", "8"}) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("WIREVIEWER_THREADS", threads);
    for (const char* file : {"tangle", "reversed"}) {
      const QString out = path(QStringLiteral("%1-%2.png").arg(file, threads));
      const ProgramRun r = runProgram(QStringLiteral(WIRE_SNAPSHOT_PROGRAM),
                                      effects + QStringList{"-o", out, path(QString(file) + ".cve")}, dir_.path(),
                                      environment);
      QVERIFY2(r.exitCode == 0 && !r.crashed, r.err.constData());
      images << rgb(out);
    }
  }
  QVERIFY(drawnBox(images.front(), qRgb(255, 255, 255)).width() > 200);
  QCOMPARE(images[2], images[0]);
  QCOMPARE(images[3], images[1]);
  int differ = 0;
  int largest = 0;
  for (int y = 0; y < images[0].height(); ++y) {
    for (int x = 0; x < images[0].width(); ++x) {
      const QRgb p = images[0].pixel(x, y);
      const QRgb q = images[1].pixel(x, y);
      if (p == q) continue;
      ++differ;
      largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                          std::abs(qBlue(p) - qBlue(q))});
    }
  }
  QVERIFY2(differ <= 12 && largest <= 3, qPrintable(QString("%1 pixels, up to %2").arg(differ).arg(largest)));
}

// A red tube along x at 4 x (12 pixels wide): plain, it ends square, its last column as wide as
// the tube; shiny, a half disc of radius 6 rounds each end beyond it, narrowing column by
// column, and its middle takes a highlight of 0.6 white over the red, its edges pure red.
void TestSnapshotFigures::shinyTubesEndRoundAndShine() {
  QVERIFY(writeFile(path("tube.cve"), lines({{-50, 0, 0, 50, 0, 0}})));
  const QStringList common{"--fit", "--tubes", "--color-by", "direction", "--scale", "4", "--size", "200x150", "-o"};
  QCOMPARE(run(common + QStringList{path("square.png"), path("tube.cve")}).exitCode, 0);
  QCOMPARE(run(common + QStringList{path("round.png"), "--shiny-tubes", path("tube.cve")}).exitCode, 0);
  const QRgb white = qRgb(255, 255, 255);
  const auto rowsIn = [&](const QImage& image, int x) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y) n += image.pixel(x, y) != white ? 1 : 0;
    return n;
  };
  const QImage square = rgb(path("square.png"));
  const QImage round = rgb(path("round.png"));
  const QRect plain = drawnBox(square, white);
  const QRect shiny = drawnBox(round, white);
  QCOMPARE(rowsIn(square, plain.right()), 12);
  QCOMPARE(plain.height(), 12);
  QVERIFY2(std::abs(shiny.right() - plain.right() - 6) <= 1, qPrintable(QString::number(shiny.right() - plain.right())));
  QVERIFY2(std::abs(plain.left() - shiny.left() - 6) <= 1, qPrintable(QString::number(plain.left() - shiny.left())));
  QVERIFY(rowsIn(round, shiny.right()) <= 6);
  for (int x = shiny.right(); x > plain.right(); --x) QVERIFY(rowsIn(round, x) <= rowsIn(round, x - 1));
  const int middle = plain.center().x();
  QList<QRgb> across;
  for (int y = plain.top(); y <= plain.bottom(); ++y) across << round.pixel(middle, y);
  QVERIFY(across.contains(qRgb(255, byteOf(0.6), byteOf(0.6))));
  QCOMPARE(qGreen(across.front()), 0);
  QCOMPARE(qBlue(across.back()), 0);
}

// Control points are drawn over a figure as in the plain picture: the four ends of the
// crossing's lines, in the points' blue, with halos as without.
void TestSnapshotFigures::controlPointsStayWithEffects() {
  const auto bluePixels = [](const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) n += qBlue(image.pixel(x, y)) > qRed(image.pixel(x, y)) + 60 ? 1 : 0;
    return n;
  };
  QCOMPARE(run({"--fit", "--control-points", "-o", path("points.png"), path("crossing.cve")}).exitCode, 0);
  QCOMPARE(run({"--fit", "--control-points", "--halos", "-o", path("points-halos.png"), path("crossing.cve")}).exitCode, 0);
  const int plain = bluePixels(rgb(path("points.png")));
  QVERIFY(plain > 40);
  // The same dots, over the lines where the plain picture draws the lines over them.
  const int withHalos = bluePixels(rgb(path("points-halos.png")));
  QVERIFY2(withHalos >= plain && withHalos <= plain + plain / 5, qPrintable(QString("%1, %2").arg(withHalos).arg(plain)));
}

WIREVIEWER_GUI_TEST_MAIN(TestSnapshotFigures)
#include "tst_snapshot_figures.moc"

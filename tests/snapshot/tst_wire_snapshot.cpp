// Runs the wire-snapshot program on small curve files and groups and reads back its images:
// sizes, background and wire colours where they belong, the grid layout, the output lines
// and the error exits.
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

#include <cmath>
#include <fstream>
#include <memory>

#include "gui_test_main.h"
#include "program_run.h"
#include "sub_viewer.h"
#include "wire_loading.h"
#include "wire_model.h"
#include "write_file.h"

namespace {

using testing_support::writeFile;

using Run = ProgramRun;

// A curve file of one straight curve along x at height y, from x = -half to x = half.
QByteArray horizontalCurve(double y, double half = 0.8, double offset = 0.0) {
  QByteArray text = "1\n5\n";
  for (int i = 0; i < 5; ++i) {
    const double x = -half + half * 0.5 * i;
    text += QByteArray::number(x + offset) + " " + QByteArray::number(y + offset) + " " +
            QByteArray::number(offset) + "\n";
  }
  return text;
}

bool samePixel(QRgb a, QColor b, int tolerance = 0) {
  return std::abs(qRed(a) - b.red()) <= tolerance && std::abs(qGreen(a) - b.green()) <= tolerance &&
         std::abs(qBlue(a) - b.blue()) <= tolerance;
}

// Rows of the centre column whose pixels differ from the background.
QList<int> wireRows(const QImage& image, QColor background) {
  QList<int> rows;
  const int x = image.width() / 2;
  for (int y = 0; y < image.height(); ++y)
    if (!samePixel(image.pixel(x, y), background)) rows << y;
  return rows;
}

int countDifferent(const QImage& image, QColor background) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (!samePixel(image.pixel(x, y), background)) ++count;
  return count;
}

QStringList pngFiles(const QString& directory) {
  return QDir(directory).entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
}

}  // namespace

class TestWireSnapshot : public QObject {
  Q_OBJECT

 private slots:
  void help();
  void version();
  void aFileNamedDashIsAFile();
  void noNoteWithoutARuntimeFolder();
  void curveFile_data();
  void curveFile();
  void group_data();
  void group();
  void groupMembersDrawAsAlone();
  void membersWithoutExtensionKeepEveryImage();
  void memberImagesFollowTheOutputFolder();
  void largeGroupGridInImagesOfTenRows();
  void nameThatIsNotUtf8();
  void nameWithANewlineIsOneErrorLine();
  void fitFramesAFarWire();
  void groupFitFramesEveryMember();
  void matchesAViewerOnScreen();
  void errors_data();
  void errors();
  void goodInputsAreStillWritten();
  void groupWhoseNamesFailPartwayDrawsTheNamesBefore();
  void withoutDisplay_data();
  void withoutDisplay();

 private:
  // A run that has not ended after `limitMs` is killed and counts as crashed.
  Run run(const QStringList& arguments, const QString& directory,
          const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
          int limitMs = 120000);
};

Run TestWireSnapshot::run(const QStringList& arguments, const QString& directory,
                          const QProcessEnvironment& environment, int limitMs) {
  return runProgram(QStringLiteral(WIRE_SNAPSHOT_PROGRAM), arguments, directory, environment, limitMs);
}

void TestWireSnapshot::help() {
  QTemporaryDir dir;
  const Run result = run({QStringLiteral("--help")}, dir.path());
  QVERIFY(!result.crashed);
  QVERIFY2(result.exitCode == 0, result.err.constData());
  QVERIFY(result.out.startsWith("Usage: wire-snapshot"));
  QVERIFY(result.out.contains("xvfb-run"));
}

void TestWireSnapshot::version() {
  QTemporaryDir dir;
  const Run result = run({QStringLiteral("--version")}, dir.path());
  QVERIFY(!result.crashed);
  QCOMPARE(result.exitCode, 0);
  QVERIFY2(QRegularExpression(QStringLiteral("^wire-snapshot [0-9]+\\.[0-9]+(\\.[0-9]+)*\n$"))
               .match(QString::fromUtf8(result.out))
               .hasMatch(),
           result.out.constData());
  QCOMPARE(result.err, QByteArray());
}

// "-" names a file like any other (no option, nor standard input): its image is "-.png".
void TestWireSnapshot::aFileNamedDashIsAFile() {
  QTemporaryDir dir;
  QVERIFY(writeFile(dir.filePath(QStringLiteral("-")), horizontalCurve(0.0)));
  const Run result = run({QStringLiteral("-")}, dir.path());
  QVERIFY2(!result.crashed, result.err.constData());
  QVERIFY2(result.exitCode == 0, result.err.constData());
  QCOMPARE(result.out, QByteArray("wrote -.png\n"));
  const QImage image(dir.filePath(QStringLiteral("-.png")));
  QCOMPARE(image.size(), QSize(400, 300));
}

// Root outside a desktop login has no XDG_RUNTIME_DIR; the program makes its own, so the
// toolkit has nothing to warn about, and leaves no folder behind.
void TestWireSnapshot::noNoteWithoutARuntimeFolder() {
  QTemporaryDir dir;
  const QString temporary = dir.filePath(QStringLiteral("tmp"));
  QVERIFY(QDir().mkpath(temporary));
  QVERIFY(writeFile(dir.filePath(QStringLiteral("good.cve")), horizontalCurve(0.0)));
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
  environment.insert(QStringLiteral("TMPDIR"), temporary);
  const Run result = run({QStringLiteral("good.cve")}, dir.path(), environment);
  QVERIFY2(!result.crashed, result.err.constData());
  QCOMPARE(result.exitCode, 0);
  QCOMPARE(result.err, QByteArray());
  QCOMPARE(result.out, QByteArray("wrote good.png\n"));
  QCOMPARE(QDir(temporary).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

void TestWireSnapshot::curveFile_data() {
  QTest::addColumn<QStringList>("options");
  QTest::addColumn<QString>("image");  // expected output, relative to the directory
  QTest::addColumn<QSize>("size");
  QTest::addColumn<QColor>("background");
  QTest::addColumn<QColor>("wire");  // as the blending shows it over the background
  QTest::newRow("defaults") << QStringList{} << "line.png" << QSize(400, 300) << QColor(Qt::white)
                            << QColor(Qt::black);
  QTest::newRow("size and colours")
      << QStringList{"--size", "120x90", "--wire-color", "red", "--background-color", "#102030"}
      << "line.png" << QSize(120, 90) << QColor(0x10, 0x20, 0x30) << QColor(255, 0, 0);
  QTest::newRow("option=value forms, -o")
      << QStringList{"--size=64x48", "--background-color=black", "--wire-color=#808080", "-o", "out/pic.png"}
      << "out/pic.png" << QSize(64, 48) << QColor(Qt::black) << QColor(64, 64, 64);
}

void TestWireSnapshot::curveFile() {
  QFETCH(QStringList, options);
  QFETCH(QString, image);
  QFETCH(QSize, size);
  QFETCH(QColor, background);
  QFETCH(QColor, wire);
  QTemporaryDir dir;
  QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("out")));
  QVERIFY(writeFile(dir.filePath(QStringLiteral("line.cve")), horizontalCurve(0.0)));

  const Run result = run(options + QStringList{dir.filePath(QStringLiteral("line.cve"))}, dir.path());
  QVERIFY2(!result.crashed, result.err.constData());
  QVERIFY2(result.exitCode == 0, result.err.constData());
  const QString written = image.startsWith("out/") ? image : dir.filePath(image);
  QCOMPARE(result.out, QByteArray("wrote " + written.toUtf8() + "\n"));
  QCOMPARE(pngFiles(dir.path()).size() + pngFiles(dir.filePath("out")).size(), 1);

  const QImage picture(dir.filePath(image));
  QVERIFY(!picture.isNull());
  QCOMPARE(picture.size(), size);
  for (const QPoint corner : {QPoint(0, 0), QPoint(size.width() - 1, 0), QPoint(0, size.height() - 1),
                              QPoint(size.width() - 1, size.height() - 1)})
    QVERIFY(samePixel(picture.pixel(corner), background));
  // The curve crosses the middle of the view, drawn in the wire colour.
  const QList<int> rows = wireRows(picture, background);
  QVERIFY(!rows.isEmpty());
  for (const int y : rows) {
    QVERIFY(std::abs(y - size.height() / 2) <= 2);
    QVERIFY2(samePixel(picture.pixel(size.width() / 2, y), wire, 2),
             qPrintable(QString::number(picture.pixel(size.width() / 2, y), 16)));
  }
}

// One viewer draws every member of a group in turn: each image is the one the member's curve
// file gives alone, pixel for pixel, whatever the members before it were (their tubes
// included).
void TestWireSnapshot::groupMembersDrawAsAlone() {
  QTemporaryDir dir;
  QByteArray names;
  for (int i = 0; i < 3; ++i) {
    const QString name = QStringLiteral("c%1.cve").arg(i);
    QVERIFY(writeFile(dir.filePath(name), horizontalCurve(0.4 - 0.3 * i, 0.3 + 0.2 * i)));
    names += name.toUtf8() + "\n";
  }
  QVERIFY(writeFile(dir.filePath(QStringLiteral("set.grp")), names));
  const QStringList options{QStringLiteral("--size"), QStringLiteral("120x90"), QStringLiteral("--tubes"),
                            QStringLiteral("--color-by"), QStringLiteral("curve"), QStringLiteral("--labels")};
  const Run group = run(options + QStringList{QStringLiteral("set.grp")}, dir.path());
  QVERIFY2(!group.crashed && group.exitCode == 0, group.err.constData());
  for (int i = 0; i < 3; ++i) {
    const QImage member(dir.filePath(QStringLiteral("c%1.png").arg(i)));
    const QString alonePath = dir.filePath(QStringLiteral("alone%1.png").arg(i));
    const Run alone = run(options + QStringList{QStringLiteral("-o"), alonePath, QStringLiteral("c%1.cve").arg(i)},
                          dir.path());
    QVERIFY2(!alone.crashed && alone.exitCode == 0, alone.err.constData());
    QVERIFY(!member.isNull());
    QVERIFY2(member == QImage(alonePath), qPrintable(QStringLiteral("member %1").arg(i)));
  }
}

// Members without an extension all have the snapshot name "png": the second image is
// numbered instead of replacing the first, and standard error says so.
void TestWireSnapshot::membersWithoutExtensionKeepEveryImage() {
  QTemporaryDir dir;
  QVERIFY(writeFile(dir.filePath(QStringLiteral("upper")), horizontalCurve(0.5)));
  QVERIFY(writeFile(dir.filePath(QStringLiteral("lower")), horizontalCurve(-0.5)));
  QVERIFY(writeFile(dir.filePath(QStringLiteral("set.grp")), "upper\nlower\n"));
  const Run result = run({QStringLiteral("--size"), QStringLiteral("80x60"), QStringLiteral("set.grp")}, dir.path());
  QVERIFY2(!result.crashed && result.exitCode == 0, result.err.constData());
  QCOMPARE(result.out, QByteArray("wrote ./png\nwrote ./png-2\nwrote set.png\n"));
  QCOMPARE(result.err, QByteArray("wire-snapshot: ./png was written already in this run; this image is ./png-2\n"));
  // Each image is its own member's: the upper curve above the middle, the lower below.
  const QImage first(dir.filePath(QStringLiteral("png")), "PNG");
  const QImage second(dir.filePath(QStringLiteral("png-2")), "PNG");
  QVERIFY(!first.isNull() && !second.isNull());
  const QList<int> upper = wireRows(first, Qt::white);
  const QList<int> lower = wireRows(second, Qt::white);
  QVERIFY(!upper.isEmpty() && !lower.isEmpty());
  QVERIFY(upper.back() < 30 && lower.front() > 30);
}

// With -o, the members' images go beside the grid image, not among the curve files.
void TestWireSnapshot::memberImagesFollowTheOutputFolder() {
  QTemporaryDir dir;
  QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("in")));
  QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("out")));
  QVERIFY(writeFile(dir.filePath(QStringLiteral("in/c0.cve")), horizontalCurve(0.2)));
  QVERIFY(writeFile(dir.filePath(QStringLiteral("in/c1.cve")), horizontalCurve(-0.2)));
  QVERIFY(writeFile(dir.filePath(QStringLiteral("in/set.grp")), "c0.cve c1.cve\n"));
  const Run result = run({QStringLiteral("--size"), QStringLiteral("60x40"), QStringLiteral("-o"),
                          QStringLiteral("out/grid.png"), QStringLiteral("in/set.grp")},
                         dir.path());
  QVERIFY2(!result.crashed && result.exitCode == 0, result.err.constData());
  QCOMPARE(result.out, QByteArray("wrote out/c0.png\nwrote out/c1.png\nwrote out/grid.png\n"));
  QCOMPARE(pngFiles(dir.filePath(QStringLiteral("out"))), (QStringList{"c0.png", "c1.png", "grid.png"}));
  QCOMPARE(pngFiles(dir.filePath(QStringLiteral("in"))), QStringList());
}

// A grid of 1000 viewers was one image of 800 x 150,000 pixels: the grid now goes into
// images of at most ten rows, the group's snapshot name first, then NAME-2.png and on.
void TestWireSnapshot::largeGroupGridInImagesOfTenRows() {
  QTemporaryDir dir;
  QByteArray names;
  for (int i = 0; i < 45; ++i) {
    const QString name = QStringLiteral("m%1.cve").arg(i);
    QVERIFY(writeFile(dir.filePath(name), horizontalCurve(0.0)));
    names += name.toUtf8() + '\n';
  }
  QVERIFY(writeFile(dir.filePath(QStringLiteral("big.grp")), names));
  const Run result = run({QStringLiteral("--size"), QStringLiteral("20x15"), QStringLiteral("big.grp")}, dir.path());
  QVERIFY2(!result.crashed && result.exitCode == 0, result.err.constData());
  // Each grid image follows the members it shows.
  const QList<QByteArray> lines = result.out.split('\n');
  QCOMPARE(lines.size(), 45 + 3 + 1);
  QCOMPARE(lines[19], QByteArray("wrote ./m19.png"));
  QCOMPARE(lines[20], QByteArray("wrote big.png"));
  QCOMPARE(lines[41], QByteArray("wrote big-2.png"));
  QCOMPARE(lines[47], QByteArray("wrote big-3.png"));
  QCOMPARE(QImage(dir.filePath(QStringLiteral("big.png"))).size(), QSize(40, 150));
  QCOMPARE(QImage(dir.filePath(QStringLiteral("big-2.png"))).size(), QSize(40, 150));
  QCOMPARE(QImage(dir.filePath(QStringLiteral("big-3.png"))).size(), QSize(40, 45));
}

namespace {

// A file at a path given as bytes (QFile would take it as text).
bool writeBytesFile(const QByteArray& path, const QByteArray& content) {
  std::ofstream out(path.toStdString(), std::ios::binary);
  out.write(content.constData(), content.size());
  return bool(out);
}

bool bytesFileExists(const QByteArray& path) {
  struct stat info {};
  return ::stat(path.constData(), &info) == 0;
}

}  // namespace

// A Latin-1 name (not UTF-8) once failed with "No such file or directory": the name went
// through text and lost its byte. It is given here as the shell gives it, byte for byte.
void TestWireSnapshot::nameThatIsNotUtf8() {
  QTemporaryDir dir;
  const QByteArray folder = QFile::encodeName(dir.path());
  QVERIFY(writeBytesFile(folder + "/caf\xe9.cve", horizontalCurve(0.0)));
  QVERIFY(writeBytesFile(folder + "/odd.grp", "caf\xe9.cve\n"));
  const auto runWithBytes = [&](const char* argument) {
    return runProgram(QStringLiteral("/bin/sh"),
                      {QStringLiteral("-c"), QStringLiteral("exec \"$0\" --size 40x30 \"$(printf '%1')\"").arg(argument),
                       QStringLiteral(WIRE_SNAPSHOT_PROGRAM)},
                      dir.path());
  };
  const ProgramRun alone = runWithBytes("caf\\351.cve");
  QVERIFY2(!alone.crashed && alone.exitCode == 0, alone.err.constData());
  QCOMPARE(alone.out, QByteArray("wrote caf\xe9.png\n"));
  QVERIFY(bytesFileExists(folder + "/caf\xe9.png"));
  const ProgramRun group = runWithBytes("odd.grp");
  QVERIFY2(!group.crashed && group.exitCode == 0, group.err.constData());
  QCOMPARE(group.out, QByteArray("wrote ./caf\xe9.png\nwrote odd.png\n"));
  QCOMPARE(group.err, QByteArray());
}

// wire-viewer escapes a control byte in a name; wire-snapshot printed it, breaking its one
// error line in two.
void TestWireSnapshot::nameWithANewlineIsOneErrorLine() {
  QTemporaryDir dir;
  QVERIFY(writeFile(dir.filePath(QStringLiteral("two\nlines.cve")), "2\n3\n0 0 0\n"));
  const Run result = run({QStringLiteral("two\nlines.cve")}, dir.path());
  QVERIFY(!result.crashed);
  QCOMPARE(result.exitCode, 1);
  QVERIFY2(result.err.startsWith("wire-snapshot: two\\x0alines.cve: "), result.err.constData());
  QCOMPARE(result.err.count('\n'), 1);
}

void TestWireSnapshot::group_data() {
  QTest::addColumn<int>("count");
  QTest::addColumn<bool>("relative");  // the group given by its bare name, run in its directory
  QTest::addColumn<QStringList>("options");
  QTest::addColumn<QColor>("background");
  const QColor white(Qt::white);
  QTest::newRow("one viewer") << 1 << false << QStringList{} << white;
  QTest::newRow("two viewers") << 2 << false << QStringList{} << white;
  QTest::newRow("three viewers") << 3 << false << QStringList{} << white;
  QTest::newRow("five viewers") << 5 << false << QStringList{} << white;
  QTest::newRow("relative path") << 3 << true << QStringList{} << white;
  // The empty cell of an odd group shows the chosen background, as the viewers do.
  QTest::newRow("three viewers, background colour")
      << 3 << false << QStringList{"--background-color", "#204060"} << QColor(0x20, 0x40, 0x60);
}

void TestWireSnapshot::group() {
  QFETCH(int, count);
  QFETCH(bool, relative);
  QFETCH(QStringList, options);
  QFETCH(QColor, background);
  const QSize cell(100, 81);
  QTemporaryDir dir;
  // Curve i runs at its own height, so each viewer can be told by the row of its curve.
  QByteArray names;
  for (int i = 0; i < count; ++i) {
    const QString name = QStringLiteral("c%1.cve").arg(i);
    QVERIFY(writeFile(dir.filePath(name), horizontalCurve(0.5 - 0.25 * i)));
    names += name.toUtf8() + (i % 2 == 0 ? " \t" : "\n");
  }
  QVERIFY(writeFile(dir.filePath(QStringLiteral("set.grp")), names));

  const QString groupArgument = relative ? QStringLiteral("set.grp") : dir.filePath(QStringLiteral("set.grp"));
  const Run result =
      run(options + QStringList{QStringLiteral("--size"), QStringLiteral("100x81"), groupArgument}, dir.path());
  QVERIFY2(!result.crashed, result.err.constData());
  QVERIFY2(result.exitCode == 0, result.err.constData());
  const QString prefix = relative ? QStringLiteral(".") : dir.path();
  QByteArray expectedOut;
  for (int i = 0; i < count; ++i) expectedOut += "wrote " + (prefix + QStringLiteral("/c%1.png").arg(i)).toUtf8() + "\n";
  expectedOut += "wrote " + (relative ? QByteArray("set.png") : dir.filePath("set.png").toUtf8()) + "\n";
  QCOMPARE(result.out, expectedOut);

  QList<QImage> viewers;
  int previousRow = -1;
  for (int i = 0; i < count; ++i) {
    const QImage image = QImage(dir.filePath(QStringLiteral("c%1.png").arg(i))).convertToFormat(QImage::Format_RGB32);
    QCOMPARE(image.size(), cell);
    QVERIFY(samePixel(image.pixel(0, 0), background));
    const QList<int> rows = wireRows(image, background);
    QVERIFY2(!rows.isEmpty(), "a viewer without its curve");
    for (const int y : rows) QVERIFY(samePixel(image.pixel(cell.width() / 2, y), Qt::black));
    QVERIFY2(rows.first() > previousRow + 2, "curves not in file order");
    previousRow = rows.last();
    viewers << image;
  }

  const QImage grid = QImage(dir.filePath(QStringLiteral("set.png"))).convertToFormat(QImage::Format_RGB32);
  const int columns = count > 1 ? 2 : 1;
  const int rows = (count + 1) / 2;
  QCOMPARE(grid.size(), QSize(columns * cell.width(), rows * cell.height()));
  for (int i = 0; i < rows * columns; ++i) {
    const QImage part = grid.copy(QRect(QPoint((i % 2) * cell.width(), (i / 2) * cell.height()), cell));
    if (i < count) {
      QVERIFY2(part == viewers[i], qPrintable(QString("viewer %1 is not at row %2, column %3").arg(i).arg(i / 2).arg(i % 2)));
    } else {
      QCOMPARE(countDifferent(part, background), 0);  // the empty cell shows the background
    }
  }
}

void TestWireSnapshot::fitFramesAFarWire() {
  QTemporaryDir dir;
  // Far outside the unit cube the viewer's default camera looks at.
  QVERIFY(writeFile(dir.filePath(QStringLiteral("far.cve")), horizontalCurve(0.0, 40.0, 500.0)));
  const QStringList common{QStringLiteral("--size"), QStringLiteral("200x150"), QStringLiteral("-o")};

  Run result = run(common + QStringList{QStringLiteral("plain.png"), QStringLiteral("far.cve")}, dir.path());
  QVERIFY2(result.exitCode == 0, result.err.constData());
  QCOMPARE(countDifferent(QImage(dir.filePath(QStringLiteral("plain.png"))), Qt::white), 0);

  result = run(common + QStringList{QStringLiteral("fit.png"), QStringLiteral("--fit"), QStringLiteral("far.cve")},
               dir.path());
  QVERIFY2(result.exitCode == 0, result.err.constData());
  QCOMPARE(result.out, QByteArray("wrote fit.png\n"));
  const QImage fitted(dir.filePath(QStringLiteral("fit.png")));
  // The whole curve in view, across most of the width, through the centre.
  int left = fitted.width();
  int right = -1;
  for (int y = 0; y < fitted.height(); ++y) {
    for (int x = 0; x < fitted.width(); ++x) {
      if (samePixel(fitted.pixel(x, y), Qt::white)) continue;
      QVERIFY(std::abs(y - fitted.height() / 2) <= 2);
      left = std::min(left, x);
      right = std::max(right, x);
    }
  }
  QVERIFY2(right - left > fitted.width() / 2, qPrintable(QString("%1..%2").arg(left).arg(right)));
  QVERIFY(left > 0 && right < fitted.width() - 1);
}

void TestWireSnapshot::groupFitFramesEveryMember() {
  QTemporaryDir dir;
  // Two wires 100 units apart, far outside the default view: one around (-50, -50, -50), the
  // other around (50, 50, 50). The coupled cameras frame the box of both.
  QVERIFY(writeFile(dir.filePath(QStringLiteral("low.cve")), horizontalCurve(0.0, 10.0, -50.0)));
  QVERIFY(writeFile(dir.filePath(QStringLiteral("high.cve")), horizontalCurve(0.0, 10.0, 50.0)));
  QVERIFY(writeFile(dir.filePath(QStringLiteral("pair.grp")), "low.cve high.cve\n"));
  const QSize cell(200, 150);
  const Run result = run({QStringLiteral("--size"), QStringLiteral("200x150"), QStringLiteral("--fit"),
                          QStringLiteral("pair.grp")},
                         dir.path());
  QVERIFY2(result.exitCode == 0, result.err.constData());
  QCOMPARE(result.out, QByteArray("wrote ./low.png\nwrote ./high.png\nwrote pair.png\n"));

  // The box of the pixels that differ from the background.
  const auto drawnBox = [](const QImage& image) {
    QRect box;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (!samePixel(image.pixel(x, y), Qt::white)) box |= QRect(x, y, 1, 1);
    return box;
  };
  const QImage low(dir.filePath(QStringLiteral("low.png")));
  const QImage high(dir.filePath(QStringLiteral("high.png")));
  const QRect lowBox = drawnBox(low);
  const QRect highBox = drawnBox(high);
  // Both wires in view, whole, and each where the shared camera puts it: the low one down on
  // the left, the high one up on the right.
  for (const QRect& box : {lowBox, highBox}) {
    QVERIFY2(!box.isEmpty(), "a member's wire is out of view");
    QVERIFY2(box.left() > 0 && box.top() > 0 && box.right() < cell.width() - 1 && box.bottom() < cell.height() - 1,
             qPrintable(QStringLiteral("a wire reaches the edge: %1,%2 %3x%4")
                            .arg(box.x()).arg(box.y()).arg(box.width()).arg(box.height())));
  }
  QVERIFY2(lowBox.right() < cell.width() / 2 && lowBox.top() > cell.height() / 2, "the low wire is not down on the left");
  QVERIFY2(highBox.left() > cell.width() / 2 && highBox.bottom() < cell.height() / 2, "the high wire is not up on the right");
  const QImage grid(dir.filePath(QStringLiteral("pair.png")));
  QCOMPARE(grid.copy(QRect(QPoint(0, 0), cell)), low);
  QCOMPARE(grid.copy(QRect(QPoint(cell.width(), 0), cell)), high);
}

void TestWireSnapshot::matchesAViewerOnScreen() {
  QTemporaryDir dir;
  QByteArray curve = "2\n4\n-0.6 -0.4 0\n-0.2 0.5 0.3\n0.3 -0.2 -0.2\n0.7 0.4 0\n3\n-0.5 0.6 0\n0 0 0.5\n0.5 -0.6 0\n";
  QVERIFY(writeFile(dir.filePath(QStringLiteral("w.cve")), curve));
  const Run result = run({QStringLiteral("--size"), QStringLiteral("160x120"), QStringLiteral("--wire-color"),
                          QStringLiteral("#3060c0"), QStringLiteral("w.cve")},
                         dir.path());
  QVERIFY2(result.exitCode == 0, result.err.constData());
  const QImage written = QImage(dir.filePath(QStringLiteral("w.png"))).convertToFormat(QImage::Format_RGB32);

  // The same file in a viewer shown on screen, loaded the way "Load Wire" loads it.
  WireModel model;
  readCurveFile(dir.filePath(QStringLiteral("w.cve")).toStdString(), model);
  auto viewer = std::make_unique<SubViewer>();
  viewer->setWire(std::move(model));
  viewer->resize(160, 120);
  viewer->show();
  QVERIFY(QTest::qWaitForWindowExposed(viewer.get()));
  viewer->grabFramebuffer();
  viewer->wireColor = QColor(0x30, 0x60, 0xc0);
  const QImage shown = viewer->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
  QVERIFY(countDifferent(shown, Qt::white) > 100);
  QVERIFY2(written == shown, "the snapshot differs from what the viewer shows");
}

void TestWireSnapshot::errors_data() {
  QTest::addColumn<QStringList>("arguments");
  QTest::addColumn<int>("exitCode");
  QTest::addColumn<QString>("message");  // part of standard error
  // Present in the directory: good.cve, short.cve (ends before its counts are met),
  // empty.grp, missing.grp naming absent.cve, self.grp naming self.cve, pic.png, the FIFOs
  // pipe.cve and pipe.grp (no writer ever opens them), piped.grp naming good.cve and pipe.cve.
  QTest::newRow("no input") << QStringList{} << 2 << "no curve file";
  QTest::newRow("unknown option") << QStringList{"--bogus", "good.cve"} << 2 << "bogus";
  QTest::newRow("zero size") << QStringList{"--size", "0x10", "good.cve"} << 2 << "--size";
  QTest::newRow("size without height") << QStringList{"--size", "400", "good.cve"} << 2 << "--size";
  QTest::newRow("size too large") << QStringList{"--size", "100000x10", "good.cve"} << 2 << "--size";
  QTest::newRow("size missing its value") << QStringList{"good.cve", "--size"} << 2 << "size";
  QTest::newRow("bad wire colour") << QStringList{"--wire-color", "notacolour", "good.cve"} << 2 << "--wire-color";
  QTest::newRow("bad background colour") << QStringList{"--background-color", "#12", "good.cve"} << 2
                                         << "--background-color";
  QTest::newRow("unknown colouring") << QStringList{"--color-by", "rainbow", "good.cve"} << 2 << "--color-by";
  QTest::newRow("colouring twice") << QStringList{"--color-by", "curve", "--color-by", "wire", "good.cve"} << 2
                                   << "--color-by";
  QTest::newRow("-o with two inputs") << QStringList{"-o", "x.png", "good.cve", "good.cve"} << 2 << "-o";
  QTest::newRow("missing curve file") << QStringList{"absent.cve"} << 1 << "absent.cve";
  QTest::newRow("directory as curve file") << QStringList{"sub"} << 1 << "sub";
  QTest::newRow("curve file ends early") << QStringList{"short.cve"} << 1 << "short.cve";
  QTest::newRow("unwritable output") << QStringList{"-o", "no/such/dir/x.png", "good.cve"} << 1 << "cannot write";
  QTest::newRow("image would replace its input") << QStringList{"pic.png"} << 1 << "pic.png";
  QTest::newRow("missing group") << QStringList{"absent.grp"} << 1 << "absent.grp";
  QTest::newRow("group names a missing file") << QStringList{"missing.grp"} << 1 << "absent.cve";
  QTest::newRow("empty group") << QStringList{"empty.grp"} << 1 << "names no curve file";
  QTest::newRow("member image is the grid image") << QStringList{"self.grp"} << 1 << "self.png";
  QTest::newRow("FIFO as curve file") << QStringList{"pipe.cve"} << 1
                                      << "wire-snapshot: pipe.cve: cannot read: it is not a regular file\n";
  QTest::newRow("FIFO as group") << QStringList{"pipe.grp"} << 1
                                 << "wire-snapshot: pipe.grp: cannot read: it is not a regular file (group file)\n";
  QTest::newRow("group names a FIFO") << QStringList{"piped.grp"} << 1
                                      << "wire-snapshot: ./pipe.cve: cannot read: it is not a regular file\n";
}

void TestWireSnapshot::errors() {
  QFETCH(QStringList, arguments);
  QFETCH(int, exitCode);
  QFETCH(QString, message);
  QTemporaryDir dir;
  QVERIFY(writeFile(dir.filePath(QStringLiteral("good.cve")), horizontalCurve(0.0)));
  QVERIFY(writeFile(dir.filePath(QStringLiteral("short.cve")), "1\n3\n0 0 0\n1 1 1\n"));
  QVERIFY(writeFile(dir.filePath(QStringLiteral("empty.grp")), " \n\t\n"));
  QVERIFY(writeFile(dir.filePath(QStringLiteral("missing.grp")), "good.cve\nabsent.cve\n"));
  QVERIFY(writeFile(dir.filePath(QStringLiteral("self.grp")), "self.cve\n"));
  QVERIFY(writeFile(dir.filePath(QStringLiteral("self.cve")), horizontalCurve(0.0)));
  QVERIFY(writeFile(dir.filePath(QStringLiteral("pic.png")), horizontalCurve(0.0)));
  QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub")));
  QVERIFY(writeFile(dir.filePath(QStringLiteral("piped.grp")), "good.cve\npipe.cve\n"));
  for (const char* fifo : {"pipe.cve", "pipe.grp"})
    QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath(QString::fromLatin1(fifo))).constData(), 0600), 0);

  // A bad input ends at once; one that blocks (a FIFO opened for reading waits for a writer)
  // is killed after a while and fails the row.
  const Run result = run(arguments, dir.path(), QProcessEnvironment::systemEnvironment(), 30000);
  QVERIFY2(!result.crashed, result.err.constData());
  QVERIFY2(result.exitCode == exitCode, result.err.constData());
  QVERIFY2(result.err.contains(message.toUtf8()), result.err.constData());
  // The command suggested works as given: wire-snapshot itself is not on the PATH.
  if (message == QLatin1String("xvfb-run")) {
    QVERIFY2(result.err.contains("\"-screen 0 1600x1200x24\" " WIRE_SNAPSHOT_PROGRAM " FILE..."), result.err.constData());
  }
  QCOMPARE(result.out, QByteArray());
  // Nothing written, and the curve file named pic.png is untouched.
  QCOMPARE(pngFiles(dir.path()), QStringList{QStringLiteral("pic.png")});
  QFile pic(dir.filePath(QStringLiteral("pic.png")));
  QVERIFY(pic.open(QIODevice::ReadOnly));
  QCOMPARE(pic.readAll(), horizontalCurve(0.0));
}

// As in the window, a group whose names fail partway shows the curve files named before the
// fault, with the reason in one line; the run still ends as failed.
void TestWireSnapshot::groupWhoseNamesFailPartwayDrawsTheNamesBefore() {
  QTemporaryDir dir;
  QVERIFY(writeFile(dir.filePath(QStringLiteral("good.cve")), horizontalCurve(0.0)));
  QVERIFY(writeFile(dir.filePath(QStringLiteral("long.grp")), "good.cve " + QByteArray(65537, 'n') + " good.cve\n"));
  const Run result = run({QStringLiteral("long.grp")}, dir.path());
  QVERIFY2(!result.crashed && result.exitCode == 1, result.err.constData());
  QCOMPARE(result.err,
           QByteArray("wire-snapshot: long.grp: name 2 is longer than 65536 bytes; no further names are read (group file)\n"));
  QCOMPARE(result.out, QByteArray("wrote ./good.png\nwrote long.png\n"));
  const Run alone = run({QStringLiteral("-o"), QStringLiteral("alone.png"), QStringLiteral("good.cve")}, dir.path());
  QVERIFY2(!alone.crashed && alone.exitCode == 0, alone.err.constData());
  const QImage member(dir.filePath(QStringLiteral("good.png")));
  QVERIFY(!member.isNull());
  QVERIFY(member == QImage(dir.filePath(QStringLiteral("alone.png"))));
  QCOMPARE(QImage(dir.filePath(QStringLiteral("long.png"))).size(), member.size());
}

void TestWireSnapshot::goodInputsAreStillWritten() {
  QTemporaryDir dir;
  QVERIFY(writeFile(dir.filePath(QStringLiteral("a.cve")), horizontalCurve(0.0)));
  QVERIFY(writeFile(dir.filePath(QStringLiteral("b.cve")), horizontalCurve(0.2)));
  const Run result = run({QStringLiteral("a.cve"), QStringLiteral("absent.cve"), QStringLiteral("b.cve")}, dir.path());
  QVERIFY(!result.crashed);
  QVERIFY2(result.exitCode == 1, result.err.constData());
  QCOMPARE(result.out, QByteArray("wrote a.png\nwrote b.png\n"));
  QVERIFY(result.err.contains("absent.cve"));
}

void TestWireSnapshot::withoutDisplay_data() {
  QTest::addColumn<QString>("display");   // empty: unset
  QTest::addColumn<QString>("platform");  // empty: unset
  QTest::addColumn<QString>("message");
  QTest::newRow("no DISPLAY") << QString() << QString() << "xvfb-run";
  QTest::newRow("unreachable DISPLAY") << ":4711" << QString() << "xvfb-run";
  QTest::newRow("platform without OpenGL") << QString() << "offscreen" << "OpenGL";
}

void TestWireSnapshot::withoutDisplay() {
  QFETCH(QString, display);
  QFETCH(QString, platform);
  QFETCH(QString, message);
  QTemporaryDir dir;
  QVERIFY(writeFile(dir.filePath(QStringLiteral("good.cve")), horizontalCurve(0.0)));
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.remove(QStringLiteral("DISPLAY"));
  environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
  environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
  if (!display.isEmpty()) environment.insert(QStringLiteral("DISPLAY"), display);
  if (!platform.isEmpty()) {
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    // Qt's offscreen plugin never frees its own screen objects; in a sanitized build that
    // would be the exit code, not ours.
    const QString asan = environment.value(QStringLiteral("ASAN_OPTIONS"));
    environment.insert(QStringLiteral("ASAN_OPTIONS"), asan + (asan.isEmpty() ? "" : ":") + "detect_leaks=0");
  }

  const Run result = run({QStringLiteral("good.cve")}, dir.path(), environment);
  QVERIFY2(!result.crashed, result.err.constData());
  QVERIFY2(result.exitCode == 2, result.err.constData());
  QVERIFY2(result.err.contains(message.toUtf8()), result.err.constData());
  // The command suggested works as given: wire-snapshot itself is not on the PATH.
  if (message == QLatin1String("xvfb-run")) {
    QVERIFY2(result.err.contains("\"-screen 0 1600x1200x24\" " WIRE_SNAPSHOT_PROGRAM " FILE..."), result.err.constData());
  }
  QCOMPARE(result.out, QByteArray());
  QVERIFY(pngFiles(dir.path()).isEmpty());
}

WIREVIEWER_GUI_TEST_MAIN(TestWireSnapshot)
#include "tst_wire_snapshot.moc"

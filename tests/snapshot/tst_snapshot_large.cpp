// wire-snapshot on the sets the window frames and on large sets: a streamline file in
// millimetres is framed as the window frames it when it loads, and its image is the window's
// settled picture, on the model path and on the compact store's; what the store's path cannot
// draw is left out of an image that is still written, with exit status 3 and one line saying
// what is missing.
#include <QAction>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/time.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "group_viewer.h"
#include "gui_test_main.h"
#include "held_run.h"
#include "picture_compare.h"
#include "program_run.h"
#include "sub_viewer.h"
#include "write_file.h"

namespace {

using testing_support::HeldRun;
using testing_support::runHeldAtFirstOutput;
using testing_support::differing;
using testing_support::rgb;
using testing_support::withLoadPath;
using testing_support::writeFile;

void appendFloat(QByteArray& out, double v) {
  const auto f = static_cast<float>(v);
  char b[4];
  std::memcpy(b, &f, 4);
  out.append(b, 4);
}

// Three bent streamlines of a few centimetres around (60, -30, 20) mm: far outside the view of
// the starting camera, which looks at the unit sphere around the origin.
QByteArray millimetreTck() {
  QByteArray out = "mrtrix tracks\ndatatype: Float32LE\nfile: . 64\nEND\n";
  out += QByteArray(64 - out.size(), ' ');
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  for (int c = 0; c < 3; ++c) {
    for (int i = 0; i < 9; ++i) {
      const double t = 0.5 * i + c;
      appendFloat(out, 60 + 18 * std::cos(t)), appendFloat(out, -45 + 4 * i + 3 * c), appendFloat(out, 20 + 12 * std::sin(t));
    }
    appendFloat(out, nan), appendFloat(out, nan), appendFloat(out, nan);
  }
  appendFloat(out, inf), appendFloat(out, inf), appendFloat(out, inf);
  return out;
}

int drawnPixels(const QImage& image) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) count += image.pixel(x, y) != qRgb(255, 255, 255);
  return count;
}

}  // namespace

class TestSnapshotLarge : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void cleanup();
  void framedAsTheWindowFramesIt_data();
  void framedAsTheWindowFramesIt();
  void groupFramedAsTheWindowFramesIt();
  void effectsMatchTheWindowAtRest_data();
  void effectsMatchTheWindowAtRest();
  void whatIsNotAvailableIsSaid_data();
  void whatIsNotAvailableIsSaid();
  void dataAtAnOddOffsetAsAligned();
  void fileChangedWhileReadFails_data();
  void fileChangedWhileReadFails();

 private:
  ProgramRun snapshot(const QStringList& arguments, const QString& loadPath) {
    return runProgram(QStringLiteral(WIRE_SNAPSHOT_PROGRAM), arguments, dir_.path(), withLoadPath(loadPath));
  }
  // The window's picture of the file, settled (every curve at full detail), with the View
  // menu's tubes toggled on when asked; its viewer's size in `size`.
  QImage windowPicture(const QString& loadPath, bool tubes, QSize& size);

  QTemporaryDir dir_;
  QString tck_;
};

void TestSnapshotLarge::initTestCase() {
  QVERIFY(dir_.isValid());
  tck_ = dir_.filePath(QStringLiteral("mm.tck"));
  QVERIFY(writeFile(tck_, millimetreTck()));
  // Its values "fa" beside it: 0 .. 8 along each track.
  QByteArray tsf = "mrtrix track scalars\ndatatype: Float32LE\nfile: . 64\nEND\n";
  tsf += QByteArray(64 - tsf.size(), ' ');
  for (int c = 0; c < 3; ++c) {
    for (int i = 0; i < 9; ++i) appendFloat(tsf, i);
    appendFloat(tsf, std::numeric_limits<double>::quiet_NaN());
  }
  appendFloat(tsf, std::numeric_limits<double>::infinity());
  QVERIFY(writeFile(dir_.filePath(QStringLiteral("mm_fa.tsf")), tsf));
}

void TestSnapshotLarge::cleanup() { qunsetenv("WIREVIEWER_LOAD_PATH"); }

QImage TestSnapshotLarge::windowPicture(const QString& loadPath, bool tubes, QSize& size) {
  qputenv("WIREVIEWER_LOAD_PATH", loadPath.toUtf8());
  groupViewer window;
  window.show();
  if (!QTest::qWaitForWindowExposed(&window)) return QImage();
  window.loadFiles({tck_});
  SubViewer* viewer = window.viewers.front();
  if (tubes) window.tubesAction->trigger();
  // The picture the window settles to, drawn at once.
  viewer->setFullDetail(true);
  size = viewer->size();
  return rgb(viewer->grabFramebuffer());
}

// Tube mode too: the model's tubes, 0.005 mm thick, are drawn as pixel tubes as in the window;
// the store's are pixel tubes anyway, and the run says its swept tubes are missing.
void TestSnapshotLarge::framedAsTheWindowFramesIt_data() {
  QTest::addColumn<QString>("loadPath");
  QTest::addColumn<bool>("tubes");
  QTest::addColumn<int>("exitCode");
  QTest::newRow("model") << "model" << false << 0;
  QTest::newRow("compact store") << "store" << false << 0;
  QTest::newRow("model, tubes") << "model" << true << 0;
  QTest::newRow("compact store, tubes") << "store" << true << 3;
}

void TestSnapshotLarge::framedAsTheWindowFramesIt() {
  QFETCH(QString, loadPath);
  QFETCH(bool, tubes);
  QFETCH(int, exitCode);
  QSize size;
  const QImage shown = windowPicture(loadPath, tubes, size);
  QVERIFY(!shown.isNull());
  QVERIFY2(drawnPixels(shown) > 300, "the window does not frame the streamlines");
  const QString image = dir_.filePath(QStringLiteral("framed.png"));
  QStringList arguments{"--size", QStringLiteral("%1x%2").arg(size.width()).arg(size.height()), "-o", image, tck_};
  if (tubes) arguments.prepend(QStringLiteral("--tubes"));
  const ProgramRun run = snapshot(arguments, loadPath);
  QVERIFY2(!run.crashed && run.exitCode == exitCode, run.err.constData());
  const QImage written = rgb(QImage(image));
  QCOMPARE(written.size(), shown.size());
  const int differ = differing(written, shown);
  QVERIFY2(differ == 0, qPrintable(QString("%1 pixels differ from the window's").arg(differ)));
}

// A group of the streamline file and a curve file in the starting view: the window frames its
// coupled cameras on the whole group, since one member is framed when it loads, and so does
// wire-snapshot for every member's image.
void TestSnapshotLarge::groupFramedAsTheWindowFramesIt() {
  QVERIFY(writeFile(dir_.filePath(QStringLiteral("near.cve")), "1\n3\n-0.5 0 0\n0 0.4 0.2\n0.5 0 0\n"));
  const QString group = dir_.filePath(QStringLiteral("both.grp"));
  QVERIFY(writeFile(group, "mm.tck near.cve\n"));
  groupViewer window;
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  window.loadFiles({group});
  QCOMPARE(window.viewers.size(), std::size_t(2));
  const QSize size = window.viewers[0]->size();
  QCOMPARE(window.viewers[1]->size(), size);
  const ProgramRun run =
      runProgram(QStringLiteral(WIRE_SNAPSHOT_PROGRAM),
                 {"--size", QStringLiteral("%1x%2").arg(size.width()).arg(size.height()), group}, dir_.path());
  QVERIFY2(!run.crashed && run.exitCode == 0, run.err.constData());
  const char* const images[2] = {"mm.png", "near.png"};
  const int least[2] = {300, 0};  // the unit-sized curve is a few pixels in the framed group
  for (int i = 0; i < 2; ++i) {
    const QImage shown = rgb(window.viewers[std::size_t(i)]->grabFramebuffer());
    const QImage written = rgb(QImage(dir_.filePath(QString::fromLatin1(images[i]))));
    QVERIFY2(drawnPixels(shown) > least[i], images[i]);
    const int differ = differing(written, shown);
    QVERIFY2(differ == 0, qPrintable(QString("%1: %2 pixels differ from the window's").arg(images[i]).arg(differ)));
  }
}

// The View menu's figure effects, on the model's path and the store's: the window's picture
// once it has settled (after its moving frame and the refinement that follows) is the image
// wire-snapshot writes with the same effects.
void TestSnapshotLarge::effectsMatchTheWindowAtRest_data() {
  QTest::addColumn<QString>("loadPath");
  QTest::newRow("model") << "model";
  QTest::newRow("compact store") << "store";
}

void TestSnapshotLarge::effectsMatchTheWindowAtRest() {
  QFETCH(QString, loadPath);
  qputenv("WIREVIEWER_LOAD_PATH", loadPath.toUtf8());
  groupViewer window;
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  window.loadFiles({tck_});
  SubViewer* viewer = window.viewers.front();
  window.directionColoringAction->trigger();
  for (QAction* effect : {window.smoothLinesAction, window.halosAction, window.transparencyAction,
                          window.ambientOcclusionAction})
    effect->trigger();
  QTRY_VERIFY_WITH_TIMEOUT(viewer->fullDetailShown(), 60000);
  const QImage shown = rgb(viewer->grabFramebuffer());
  const QString image = dir_.filePath(QStringLiteral("effects.png"));
  const ProgramRun run = snapshot({"--size", QStringLiteral("%1x%2").arg(viewer->width()).arg(viewer->height()),
                                   "--color-by", "direction", "--antialias", "2", "--halos", "--opacity", "0.5",
                                   "--ambient-occlusion", "-o", image, tck_},
                                  loadPath);
  QVERIFY2(!run.crashed && run.exitCode == 0, run.err.constData());
  const QImage written = rgb(QImage(image));
  QVERIFY(drawnPixels(shown) > 300);
  QCOMPARE(written.size(), shown.size());
  const int differ = differing(written, shown);
  QVERIFY2(differ == 0, qPrintable(QString("%1 pixels differ from the window's").arg(differ)));
}

void TestSnapshotLarge::whatIsNotAvailableIsSaid_data() {
  QTest::addColumn<QString>("loadPath");
  QTest::addColumn<QStringList>("options");
  QTest::addColumn<int>("exitCode");
  QTest::addColumn<QStringList>("missing");  // named on the one line of standard error
  QTest::newRow("tubes of a model") << "model" << QStringList{"--tubes"} << 0 << QStringList{};
  QTest::newRow("tubes of a store") << "store" << QStringList{"--tubes"} << 3 << QStringList{"swept tubes (--tubes"};
  QTest::newRow("control points of a store") << "store" << QStringList{"--control-points"} << 0 << QStringList{};
  QTest::newRow("arc length on a store") << "store" << QStringList{"--color-by", "arc-length"} << 0 << QStringList{};
  QTest::newRow("curvature on a store") << "store" << QStringList{"--color-by", "curvature"} << 0 << QStringList{};
  QTest::newRow("distances on a store") << "store" << QStringList{"--color-by", "distance:" + tck_} << 0
                                        << QStringList{};
  QTest::newRow("a store's own values") << "store" << QStringList{"--color-by", "scalar:fa"} << 0 << QStringList{};
  QTest::newRow("tubes with control points") << "store" << QStringList{"--control-points", "--tubes"} << 3
                                            << QStringList{"swept tubes"};
}

void TestSnapshotLarge::whatIsNotAvailableIsSaid() {
  QFETCH(QString, loadPath);
  QFETCH(QStringList, options);
  QFETCH(int, exitCode);
  QFETCH(QStringList, missing);
  const QString image = dir_.filePath(QStringLiteral("asked.png"));
  QFile::remove(image);
  const QStringList size{"--size", "320x240"};
  const ProgramRun run = snapshot(size + options + QStringList{"-o", image, tck_}, loadPath);
  QVERIFY(!run.crashed);
  QVERIFY2(run.exitCode == exitCode, run.err.constData());
  QCOMPARE(run.out, QByteArray("wrote " + image.toUtf8() + "\n"));
  const QImage written = rgb(QImage(image));
  QVERIFY2(drawnPixels(written) > 300, "the image of what was loaded is not written");
  if (missing.isEmpty()) {
    QCOMPARE(run.err, QByteArray());
    // Values drawn: viridis's colours, not the wire's black.
    if (options.contains("--color-by")) {
      int coloured = 0;
      for (int y = 0; y < written.height(); ++y)
        for (int x = 0; x < written.width(); ++x) {
          const QRgb c = written.pixel(x, y);
          coloured += qRed(c) != qGreen(c) || qGreen(c) != qBlue(c);
        }
      QVERIFY2(coloured > 300, qPrintable(QString::number(coloured)));
    }
    return;
  }
  QCOMPARE(run.err.count('\n'), 1);
  QVERIFY2(run.err.startsWith("wire-snapshot: " + tck_.toUtf8() + ": not available for a compact store of 3 curves"),
           run.err.constData());
  for (const QString& what : missing) QVERIFY2(run.err.contains(what.toUtf8()), run.err.constData());
  // The store draws control points: they are never said to be missing.
  QVERIFY2(!run.err.contains("control points"), run.err.constData());

  // What is drawn is the rest: without the control points or the values, the plain picture.
  const QString plainImage = dir_.filePath(QStringLiteral("plain.png"));
  const ProgramRun plain = snapshot(size + QStringList{"-o", plainImage, tck_}, loadPath);
  QVERIFY2(plain.exitCode == 0, plain.err.constData());
  const QImage plainPicture = rgb(QImage(plainImage));
  if (!options.contains("--tubes")) QCOMPARE(differing(written, plainPicture), 0);
  // Pixel tubes, 3 pixels wide.
  if (options.contains("--tubes")) QVERIFY(drawnPixels(written) > 2 * drawnPixels(plainPicture));
}

// The same streamlines with their data one byte further on, as nibabel writes a .tck (at
// wherever its header ends): the compact store reads them in place, and the picture, the
// framing and the export are those of the aligned file.
void TestSnapshotLarge::dataAtAnOddOffsetAsAligned() {
  QByteArray odd = millimetreTck();
  odd.replace("file: . 64", "file: . 65");
  odd.insert(64, ' ');
  const QString oddTck = dir_.filePath(QStringLiteral("odd.tck"));
  QVERIFY(writeFile(oddTck, odd));
  QImage pictures[2];
  QByteArray exports[2];
  const QString files[2] = {tck_, oddTck};
  for (int i = 0; i < 2; ++i) {
    const QString image = dir_.filePath(QStringLiteral("aligned%1.png").arg(i));
    const QString exported = dir_.filePath(QStringLiteral("aligned%1.tck").arg(i));
    const ProgramRun run = snapshot({"--size", "320x240", "--export", exported, "-o", image, files[i]}, "store");
    QVERIFY2(!run.crashed && run.exitCode == 0, run.err.constData());
    QCOMPARE(run.err, QByteArray());
    pictures[i] = rgb(QImage(image));
    QFile file(exported);
    QVERIFY(file.open(QIODevice::ReadOnly));
    exports[i] = file.readAll();
  }
  QVERIFY2(drawnPixels(pictures[0]) > 300, "the aligned file is not drawn");
  QCOMPARE(differing(pictures[1], pictures[0]), 0);
  QVERIFY(exports[0].size() > 3 * 9 * 12);
  QCOMPARE(exports[1], exports[0]);
}

// The file changes on disk after wire-snapshot has read it and exported its curves, before it
// draws them (held at its first line of output, the export's): the picture could lack
// curves, or show bytes that were never read, so it is not written; the run says why on one
// line and fails.
void TestSnapshotLarge::fileChangedWhileReadFails_data() {
  QTest::addColumn<QString>("change");
  QTest::addColumn<QString>("told");
  // Three streamlines of 9 points after a 64-byte header: each 10 triplets of 12 bytes.
  QTest::newRow("cut") << "cut" << "(it was cut to 234 bytes, and the curves beyond are not drawn)";
  QTest::newRow("rewritten") << "rewrite" << "(it was rewritten, and none of its 3 curves is drawn)";
  QTest::newRow("grown") << "append" << "(it grew to 536 bytes)";
}

void TestSnapshotLarge::fileChangedWhileReadFails() {
  QFETCH(QString, change);
  QFETCH(QString, told);
  const QByteArray bytes = millimetreTck();
  QCOMPARE(bytes.size(), 436);
  const QString tck = dir_.filePath(QStringLiteral("held.tck"));
  const QString image = dir_.filePath(QStringLiteral("held.png"));
  const QString exported = dir_.filePath(QStringLiteral("held-out.tck"));
  QFile::remove(image);
  QVERIFY(writeFile(tck, bytes));
  // Its time lies in the past, so a change moves it on (file times are coarse).
  const timeval past[2] = {{1000000000, 0}, {1000000000, 0}};
  QVERIFY(::utimes(QFile::encodeName(tck).constData(), past) == 0);
  const HeldRun run = runHeldAtFirstOutput(
      QStringLiteral(WIRE_SNAPSHOT_PROGRAM), {"--size", "320x240", "--export", exported, "-o", image, tck},
      withLoadPath("store"), [&] {
        const QByteArray name = QFile::encodeName(tck);
        if (change == "cut") {
          QVERIFY(::truncate(name.constData(), 234) == 0);
        } else {
          QFile file(tck);
          QVERIFY(file.open(QIODevice::ReadWrite));
          QByteArray other = bytes;
          for (int i = 64; i < other.size() - 12; ++i) other[i] = char(other[i] ^ 0x11);
          if (change == "rewrite") QVERIFY(file.write(other) == other.size());
          if (change == "append") QVERIFY(file.seek(bytes.size()) && file.write(QByteArray(100, '\n')) == 100);
        }
      });
  QVERIFY2(run.held, "wire-snapshot did not stop at its first line of output");
  QVERIFY2(run.exited && run.exitCode == 1, run.err.constData());
  QCOMPARE(run.out, QByteArray("exported 3 of 3 curves to " + exported.toUtf8() + "\n"));
  QCOMPARE(run.err, "wire-snapshot: " + tck.toUtf8() + ": the file changed on disk while it was read " + told.toUtf8() +
                        "; no image of it is written\n");
  QVERIFY(!QFile::exists(image));
}

WIREVIEWER_GUI_TEST_MAIN(TestSnapshotLarge)
#include "tst_snapshot_large.moc"

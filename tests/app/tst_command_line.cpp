// wire-viewer run as a person runs it: its options and errors, and the window it opens for
// the files it is given, read back as pixels (the program writes its own window to a PNG,
// with the title and status line as the image's texts, when WIREVIEWER_GRAB_WINDOW asks).
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <fstream>

#include "gui_test_main.h"
#include "program_run.h"
#include "test_support.h"
#include "volume_fixtures.h"

using namespace testing_support;

namespace {

struct Run : ProgramRun {
  QImage window;  // null unless a grab was asked for and written
};

Run runViewer(const QStringList& arguments, const QString& directory, const QString& grab = QString(),
              QProcessEnvironment environment = QProcessEnvironment::systemEnvironment()) {
  if (!grab.isEmpty()) environment.insert(QStringLiteral("WIREVIEWER_GRAB_WINDOW"), grab);
  Run run;
  static_cast<ProgramRun&>(run) = runProgram(QStringLiteral(WIRE_VIEWER_PROGRAM), arguments, directory, environment);
  // The toolkit's note about a missing runtime directory is the environment's, not ours.
  QByteArray err;
  for (const QByteArray& line : run.err.split('\n')) {
    if (!line.isEmpty() && !line.startsWith("QStandardPaths:")) err += line + '\n';
  }
  run.err = err;
  if (!grab.isEmpty()) run.window.load(grab);
  return run;
}

// Dark pixels (the black wire on white) in the viewer area of the grabbed window, left and
// right of its middle. The menu bar and the status bar, whose text is dark too, are left out.
QPair<int, int> darkPixelsLeftRight(const QImage& window) {
  int left = 0;
  int right = 0;
  for (int y = 40; y < window.height() - 40; ++y) {
    for (int x = 0; x < window.width(); ++x) {
      if (qGray(window.pixel(x, y)) < 128) ++(x < window.width() / 2 ? left : right);
    }
  }
  return {left, right};
}

}  // namespace

class CommandLineTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void options_data();
  void options();
  void withoutDisplay_data();
  void withoutDisplay();
  void noNoteWithoutARuntimeFolder();
  void largeGroupShowsItsFirstPage();
  void nameThatIsNotUtf8_data();
  void nameThatIsNotUtf8();
  void windows_data();
  void windows();
  void streamlineFilesPrintOneLine_data();
  void streamlineFilesPrintOneLine();
  void volumeOptions_data();
  void volumeOptions();
  void volumeIndexOption();

 private:
  QString path(const QString& name) const { return dir_->filePath(name); }
  std::unique_ptr<QTemporaryDir> dir_;
};

void CommandLineTest::init() {
  dir_ = std::make_unique<QTemporaryDir>();
  QVERIFY(dir_->isValid());
  // Left of the centre of the starting view, and far outside it.
  QVERIFY(writeFile(path("near.cve"), curveAround(-0.9, -0.3, 0.0)));
  QVERIFY(writeFile(path("near2.cve"), curveAround(-0.8, 0.1, 0.2)));
  QVERIFY(writeFile(path("far.cve"), curveAround(1000, 2000, 500)));
  QVERIFY(writeFile(path("far2.cve"), curveAround(1001, 2000, 499)));
  QVERIFY(writeFile(path("-dash.cve"), curveAround(-0.9, -0.3, 0.0)));
  QVERIFY(writeFile(path("-"), curveAround(-0.9, -0.3, 0.0)));
  QVERIFY(writeFile(path("pair.grp"), "far.cve\nfar2.cve\n"));
}

void CommandLineTest::options_data() {
  QTest::addColumn<QStringList>("arguments");
  QTest::addColumn<int>("exitCode");
  QTest::addColumn<QString>("out");  // a pattern the whole standard output matches
  QTest::addColumn<QString>("err");  // a pattern the whole standard error matches
  const QString usage = QStringLiteral("Usage: wire-viewer \\[OPTIONS\\] \\[FILE\\.\\.\\.\\]\n(.*\n)*");
  QTest::newRow("--help") << QStringList{"--help"} << 0 << usage << "";
  QTest::newRow("-h") << QStringList{"-h"} << 0 << usage << "";
  QTest::newRow("--help after a file") << QStringList{"near.cve", "--help"} << 0 << usage << "";
  QTest::newRow("--version") << QStringList{"--version"} << 0 << "wire-viewer [0-9]+\\.[0-9]+(\\.[0-9]+)*\n" << "";
  QTest::newRow("unknown option") << QStringList{"--frobnicate", "near.cve"} << 2 << ""
                                  << "wire-viewer: unknown option '--frobnicate'[^\n]*--help[^\n]*\n";
  // The toolkit's own options are not taken either.
  QTest::newRow("a toolkit option") << QStringList{"-style", "fusion"} << 2 << ""
                                    << "wire-viewer: unknown option '-style'[^\n]*\n";
  QTest::newRow("a file that looks like an option") << QStringList{"-dash.cve"} << 2 << ""
                                                    << "wire-viewer: unknown option '-dash.cve'[^\n]*\n";
}

// Help and version on standard output with exit 0; a wrong option is one line on standard
// error and exit 2, before any window opens.
void CommandLineTest::options() {
  QFETCH(QStringList, arguments);
  QFETCH(int, exitCode);
  QFETCH(QString, out);
  QFETCH(QString, err);
  const Run run = runViewer(arguments, dir_->path());
  QVERIFY2(!run.crashed, run.err.constData());
  QCOMPARE(run.exitCode, exitCode);
  const auto whole = [](const QString& pattern) {
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern));
  };
  QVERIFY2(whole(out).match(QString::fromUtf8(run.out)).hasMatch(), run.out.constData());
  QVERIFY2(whole(err).match(QString::fromUtf8(run.err)).hasMatch(), run.err.constData());
}

void CommandLineTest::withoutDisplay_data() {
  QTest::addColumn<QString>("display");  // empty: unset
  QTest::newRow("no DISPLAY") << QString();
  QTest::newRow("unreachable DISPLAY") << ":4711";
}

// No abort from the toolkit: one line that says what is missing and how to run it instead.
void CommandLineTest::withoutDisplay() {
  QFETCH(QString, display);
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.remove(QStringLiteral("DISPLAY"));
  environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
  environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
  if (!display.isEmpty()) environment.insert(QStringLiteral("DISPLAY"), display);
  const Run run = runViewer({QStringLiteral("near.cve")}, dir_->path(), QString(), environment);
  QVERIFY2(!run.crashed, run.err.constData());
  QCOMPARE(run.exitCode, 2);
  QCOMPARE(run.out, QByteArray());
  QCOMPARE(run.err.count('\n'), 1);
  QVERIFY2(run.err.startsWith("wire-viewer: "), run.err.constData());
  QVERIFY2(run.err.contains("xvfb-run"), run.err.constData());
  QVERIFY2(run.err.contains(display.isEmpty() ? "DISPLAY" : display.toUtf8()), run.err.constData());
  // Commands that work as given: wire-viewer itself is not on the PATH.
  QVERIFY2(run.err.contains("xvfb-run -a bash scripts/run.sh FILE..."), run.err.constData());
  QVERIFY2(run.err.contains("xvfb-run -a " WIRE_VIEWER_PROGRAM " FILE..."), run.err.constData());
}

// Root outside a desktop login has no XDG_RUNTIME_DIR; the program makes its own, so the
// toolkit has nothing to warn about, and leaves no folder behind.
void CommandLineTest::noNoteWithoutARuntimeFolder() {
  const QString temporary = path(QStringLiteral("tmp"));
  QVERIFY(QDir().mkpath(temporary));
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
  environment.insert(QStringLiteral("TMPDIR"), temporary);
  environment.insert(QStringLiteral("WIREVIEWER_GRAB_WINDOW"), path(QStringLiteral("window.png")));
  const ProgramRun run = runProgram(QStringLiteral(WIRE_VIEWER_PROGRAM), {QStringLiteral("near.cve")}, dir_->path(),
                                    environment);
  QVERIFY2(!run.crashed, run.err.constData());
  QCOMPARE(run.exitCode, 0);
  QCOMPARE(run.err, QByteArray());
  QVERIFY(QFile::exists(path(QStringLiteral("window.png"))));
  QCOMPARE(QDir(temporary).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

// 175 members and more once left every viewer 0 pixels high: none was drawn, and the window
// never got to its first frame. Now the grid shows a page of rows at a time.
void CommandLineTest::largeGroupShowsItsFirstPage() {
  QByteArray names;
  for (int i = 0; i < 200; ++i) {
    const QString name = QStringLiteral("m%1.cve").arg(i);
    QVERIFY(writeFile(path(name), curveAround(-0.5, -0.3, 0.0)));
    names += name.toUtf8() + '\n';
  }
  QVERIFY(writeFile(path("big.grp"), names));
  const Run run = runViewer({QStringLiteral("big.grp")}, dir_->path(), path("window.png"));
  QVERIFY2(!run.crashed, "the window never drew its viewers");
  QCOMPARE(run.exitCode, 0);
  QVERIFY(!run.window.isNull());
  QCOMPARE(run.window.text(QStringLiteral("Title")), QStringLiteral("big.grp"));
  QVERIFY2(run.window.text(QStringLiteral("Status")).startsWith(QStringLiteral("big.grp: 200 files, 200 curves")),
           qPrintable(run.window.text(QStringLiteral("Status"))));
  const QPair<int, int> dark = darkPixelsLeftRight(run.window);
  QVERIFY(dark.first > 0);
  QVERIFY(dark.second > 0);
}

void CommandLineTest::nameThatIsNotUtf8_data() {
  QTest::addColumn<QString>("argument");  // as printf writes it
  QTest::addColumn<QString>("title");
  QTest::addColumn<QByteArray>("out");
  QTest::newRow("the file") << "caf\\351.cve" << QString::fromUtf8("caf\uFFFD.cve") << QByteArray("1\n4\n");
  QTest::newRow("a group naming it") << "odd.grp" << "odd.grp"
                                     << QByteArray("png_file : odd.png\ncaf\xe9.cve\npng file : caf\xe9.png\n1\n4\n");
}

// A Latin-1 name (not UTF-8) once failed with "No such file or directory": the name went
// through text and lost its byte. It is given here as the shell gives it, byte for byte.
void CommandLineTest::nameThatIsNotUtf8() {
  QFETCH(QString, argument);
  QFETCH(QString, title);
  QFETCH(QByteArray, out);
  const QByteArray folder = QFile::encodeName(dir_->path());
  {
    std::ofstream curve((folder + "/caf\xe9.cve").toStdString(), std::ios::binary);
    curve << curveAround(-0.5, -0.3, 0.0).toStdString();
    std::ofstream group((folder + "/odd.grp").toStdString(), std::ios::binary);
    group << "caf\xe9.cve\n";
  }
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("WIREVIEWER_GRAB_WINDOW"), path(QStringLiteral("window.png")));
  const ProgramRun run = runProgram(
      QStringLiteral("/bin/sh"),
      {QStringLiteral("-c"), QStringLiteral("exec \"$0\" \"$(printf '%1')\"").arg(argument), QStringLiteral(WIRE_VIEWER_PROGRAM)},
      dir_->path(), environment);
  QVERIFY2(!run.crashed && run.exitCode == 0, run.err.constData());
  QCOMPARE(run.out, out);
  QVERIFY2(!run.err.contains("No such file"), run.err.constData());
  const QImage window(path(QStringLiteral("window.png")));
  QVERIFY(!window.isNull());
  QCOMPARE(window.text(QStringLiteral("Title")), title);
  QVERIFY(darkPixelsLeftRight(window).first > 0);
}

void CommandLineTest::windows_data() {
  QTest::addColumn<QStringList>("arguments");
  QTest::addColumn<QString>("title");
  QTest::addColumn<QString>("status");  // a pattern
  QTest::addColumn<QByteArray>("out");
  QTest::addColumn<bool>("drawnLeft");
  QTest::addColumn<bool>("drawnRight");
  QTest::newRow("no file: the empty window") << QStringList{} << "" << "" << QByteArray() << false << false;
  QTest::newRow("one near wire") << QStringList{"near.cve"} << "near.cve"
                                 << "near\\.cve: 1 curve, 4 points, 58 samples, [0-9,]+ ms" << QByteArray("1\n4\n")
                                 << true << false;
  // The curve lies right of centre; framed, it is drawn across the middle.
  QTest::newRow("one far wire") << QStringList{"far.cve"} << "far.cve"
                                << "far\\.cve: 1 curve, 4 points, 58 samples, [0-9,]+ ms" << QByteArray("1\n4\n")
                                << true << true;
  // Each wire lies left in its own viewer, so the right viewer draws right of the middle.
  QTest::newRow("two files") << QStringList{"near.cve", "near2.cve"} << "2 files"
                             << "2 files: 2 curves, 8 points, 116 samples, [0-9,]+ ms"
                             << QByteArray("near.cve\npng file : near.png\n1\n4\nnear2.cve\npng file : near2.png\n1\n4\n")
                             << true << true;
  QTest::newRow("a group") << QStringList{"pair.grp"} << "pair.grp"
                           << "pair\\.grp: 2 files, 2 curves, 8 points, 116 samples, [0-9,]+ ms"
                           << QByteArray("png_file : pair.png\nfar.cve\npng file : far.png\n1\n4\n"
                                         "far2.cve\npng file : far2.png\n1\n4\n")
                           << true << true;
  QTest::newRow("a file name after --") << QStringList{"--", "-dash.cve"} << "-dash.cve"
                                        << "-dash\\.cve: 1 curve, 4 points, 58 samples, [0-9,]+ ms"
                                        << QByteArray("1\n4\n") << true << false;
  QTest::newRow("a file named -") << QStringList{"-"} << "-" << "-: 1 curve, 4 points, 58 samples, [0-9,]+ ms"
                                  << QByteArray("1\n4\n") << true << false;
  QTest::newRow("a missing file") << QStringList{"absent.cve"} << "absent.cve"
                                  << "absent\\.cve: cannot open: No such file or directory" << QByteArray() << false
                                  << false;
}

// The window the program opens: its title, its status line, the standard output of the load,
// and wires drawn where the viewers are (one viewer fills the window, two share it).
void CommandLineTest::windows() {
  QFETCH(QStringList, arguments);
  QFETCH(QString, title);
  QFETCH(QString, status);
  QFETCH(QByteArray, out);
  QFETCH(bool, drawnLeft);
  QFETCH(bool, drawnRight);
  const Run run = runViewer(arguments, dir_->path(), path("window.png"));
  QVERIFY2(!run.crashed, run.err.constData());
  QVERIFY2(run.exitCode == 0, run.err.constData());
  QCOMPARE(run.out, out);
  QVERIFY(!run.window.isNull());
  QCOMPARE(run.window.text(QStringLiteral("Title")), title);
  QVERIFY2(QRegularExpression(QRegularExpression::anchoredPattern(status))
               .match(run.window.text(QStringLiteral("Status")))
               .hasMatch(),
           qPrintable(run.window.text(QStringLiteral("Status"))));
  const QPair<int, int> dark = darkPixelsLeftRight(run.window);
  QCOMPARE(dark.first > 0, drawnLeft);
  QCOMPARE(dark.second > 0, drawnRight);
  // The one line on standard error of a file that cannot be read, nothing otherwise.
  QCOMPARE(run.err.count('\n'), status.contains("cannot open") ? 1 : 0);
}

void CommandLineTest::streamlineFilesPrintOneLine_data() {
  QTest::addColumn<QStringList>("arguments");
  QTest::addColumn<QString>("status");  // a pattern
  QTest::addColumn<QByteArray>("out");
  // 100 streamlines of 139 points draw more samples than a frame: the compact store.
  QTest::newRow("a .tck drawn as a model") << QStringList{"small.tck"}
                                           << "small\\.tck: 3 curves, 12 points, 174 samples, [0-9,]+ ms"
                                           << QByteArray("tck: 3 curves, 12 points\n");
  QTest::newRow("a .tck in the compact store") << QStringList{"large.tck"}
                                               << "large\\.tck: 100 curves, 13,900 points, [0-9,]+ ms, compact store, mapped"
                                               << QByteArray("tck: 100 curves, 13900 points\n");
  QTest::newRow("a .vtk") << QStringList{"one.vtk"} << "one\\.vtk: 1 curve, 4 points, 58 samples, [0-9,]+ ms"
                          << QByteArray("vtk: 1 curve, 4 points\n");
  QTest::newRow("beside a curve file") << QStringList{"small.tck", "near.cve"}
                                       << "2 files: 4 curves, 16 points, 232 samples, [0-9,]+ ms"
                                       << QByteArray("small.tck\npng file : small.png\ntck: 3 curves, 12 points\n"
                                                     "near.cve\npng file : near.png\n1\n4\n");
}

// A streamline or polyline file prints one line of what was read, however many curves it
// holds and whichever way it is held; a curve file beside it still echoes every count.
void CommandLineTest::streamlineFilesPrintOneLine() {
  QFETCH(QStringList, arguments);
  QFETCH(QString, status);
  QFETCH(QByteArray, out);
  QVERIFY(writeFile(path("small.tck"), tckText(3, 4)));
  QVERIFY(writeFile(path("large.tck"), tckText(100, 139)));
  QVERIFY(writeFile(path("one.vtk"), "# vtk DataFile Version 3.0\nline\nASCII\nDATASET POLYDATA\nPOINTS 4 float\n"
                                     "0 0 0\n0.6 0.1 0\n0.7 0.6 0.1\n0.1 0.7 0\nLINES 1 5\n4 0 1 2 3\n"));
  const Run run = runViewer(arguments, dir_->path(), path("window.png"));
  QVERIFY2(!run.crashed && run.exitCode == 0, run.err.constData());
  QCOMPARE(run.out, out);
  QCOMPARE(run.err, QByteArray());
  QVERIFY(!run.window.isNull());
  QVERIFY2(QRegularExpression(QRegularExpression::anchoredPattern(status))
               .match(run.window.text(QStringLiteral("Status")))
               .hasMatch(),
           qPrintable(run.window.text(QStringLiteral("Status"))));
}

// The commonest grey of a picture's middle row, neither the white around nor black, and how
// many pixels have it.
static int commonestGreyOfMiddleRow(const QImage& picture, int& count) {
  const QImage image = picture.convertToFormat(QImage::Format_RGB32);
  int histogram[256] = {};
  for (int x = 0; x < image.width(); ++x) ++histogram[qGray(image.pixel(x, image.height() / 2))];
  int commonest = 21;
  for (int g = 21; g < 250; ++g)
    if (histogram[g] > histogram[commonest]) commonest = g;
  count = histogram[commonest];
  return commonest;
}

void CommandLineTest::volumeOptions_data() {
  QTest::addColumn<QStringList>("options");
  QTest::addColumn<int>("grey");  // the slice's commonest grey: 200 of the window, over white
  QTest::newRow("window 0 to 250") << QStringList{"--volume-range", "0,250"} << 204;
  QTest::newRow("window 0 to 400") << QStringList{"--volume-range=0,400"} << 128;
  QTest::newRow("half opaque") << QStringList{"--volume-range", "0,250", "--volume-opacity", "0.5"} << 230;
  // viridis's published midpoint, #21918c, as grey.
  QTest::newRow("viridis") << QStringList{"--volume-range", "0,400", "--volume-colormap", "viridis"}
                           << qGray(0x21, 0x91, 0x8c);
}

// --slice, --volume-range and --volume-opacity as wire-snapshot takes them: the one axial
// plane named, its grey from the window and the opacity, read from the window's pixels.
void CommandLineTest::volumeOptions() {
  QFETCH(QStringList, options);
  QFETCH(int, grey);
  QVERIFY(volume_fixtures::writeCube(path("cube.nii"), 200));
  QVERIFY(writeFile(path("lines.tck"), volume_fixtures::tck({{-4.0f, 3.0f}, {4.0f, -3.0f}})));
  const Run run = runViewer(QStringList{"--volume", "cube.nii", "--slice", "axial:0"} + options + QStringList{"lines.tck"},
                            dir_->path(), path("window.png"));
  QVERIFY2(!run.crashed && run.exitCode == 0, run.err.constData());
  QVERIFY(!run.window.isNull());
  QCOMPARE(run.window.text(QStringLiteral("Status")), QStringLiteral("cube.nii: 21 x 21 x 21 voxels, placed by its sform"));
  // The middle row crosses the slice: its commonest grey, neither the white around nor black.
  int count = 0;
  const int commonest = commonestGreyOfMiddleRow(run.window, count);
  QVERIFY2(std::abs(commonest - grey) <= 3, qPrintable(QString::number(commonest)));
  QVERIFY2(count > 20, "the slice covers part of the row");
}

// --volume-index: the second volume of a 4D file (100 of a window to 250, over white), not
// the first (200); an index the file lacks is one line, and the curves stay.
void CommandLineTest::volumeIndexOption() {
  const QString script = QStringLiteral(
                             "import numpy as np, nibabel as nib\n"
                             "a = np.eye(4); a[:3, 3] = -10\n"
                             "d = np.stack([np.full((21, 21, 21), v, np.uint8) for v in (200, 100)], axis=-1)\n"
                             "nib.save(nib.Nifti1Image(d, a), '%1')\n")
                             .arg(path("two.nii"));
  const ProgramRun made = runProgram(QStringLiteral("/usr/bin/python3"), {"-c", script}, dir_->path());
  QVERIFY2(!made.crashed && made.exitCode == 0, made.err.constData());
  QVERIFY(writeFile(path("lines.tck"), volume_fixtures::tck({{-4.0f, 3.0f}, {4.0f, -3.0f}})));
  const QStringList common{"--volume", "two.nii", "--slice", "axial:0", "--volume-range", "0,250"};
  Run run = runViewer(common + QStringList{"--volume-index", "1", "lines.tck"}, dir_->path(), path("second.png"));
  QVERIFY2(!run.crashed && run.exitCode == 0, run.err.constData());
  QVERIFY(!run.window.isNull());
  int count = 0;
  const int commonest = commonestGreyOfMiddleRow(run.window, count);
  QVERIFY2(std::abs(commonest - 102) <= 3, qPrintable(QString::number(commonest)));

  run = runViewer(common + QStringList{"--volume-index=5", "lines.tck"}, dir_->path(), path("none.png"));
  QVERIFY2(!run.crashed && run.exitCode == 0, run.err.constData());
  QVERIFY2(run.err.contains("so there is no volume 5"), run.err.constData());
  QVERIFY(!run.window.isNull());
  QVERIFY2(run.window.text(QStringLiteral("Status")).contains(QStringLiteral("no volume 5")),
           qPrintable(run.window.text(QStringLiteral("Status"))));
}

WIREVIEWER_GUI_TEST_MAIN(CommandLineTest)

#include "tst_command_line.moc"

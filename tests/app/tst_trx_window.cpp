// TRX tractograms in the window and in wire-snapshot, as files written by Python's zipfile and
// numpy (tests/io/reference/trx_write.py): archives and folders open through Open Files'
// load path, Export Shown Curves writes the same TRX as wire-snapshot --export, and every
// broken file is one line naming it, with exit status 1 from wire-snapshot.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QMenu>
#include <QTemporaryDir>
#include <QLocale>
#include <QtTest>

#include <sys/time.h>
#include <unistd.h>

#include <cstring>
#include <memory>

#include "group_viewer.h"
#include "gui_test_main.h"
#include "modal_driver.h"
#include "program_run.h"
#include "sub_viewer.h"
#include "test_support.h"
#include "trx_reader.h"

using namespace testing_support;

namespace {

QByteArray contentOf(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

class TestTrxWindow : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void archivesAndFoldersOpenAsOneViewerEach();
  void exportShownCurvesWritesWhatWireSnapshotWrites();
  void brokenFilesAreOneLineAndExitOne();
  void groupsChooseTheCurvesShown();
  void theGroupsListShowsHidesAndShowsOnly();
  void groupValuesColourTheirCurves_data();
  void groupValuesColourTheirCurves();
  void mappedFileChangedOnDiskIsTold_data();
  void mappedFileChangedOnDiskIsTold();

 private:
  QString good(const char* name) const { return dir_->filePath(QStringLiteral("good/") + name); }
  std::unique_ptr<QTemporaryDir> dir_;
};

void TestTrxWindow::initTestCase() {
  dir_ = std::make_unique<QTemporaryDir>();
  QVERIFY(dir_->isValid());
  const ProgramRun run = runProgram(QStringLiteral("/usr/bin/python3"),
                                    {QStringLiteral(WIREVIEWER_SOURCE_DIR "/tests/io/reference/trx_write.py"), dir_->path()},
                                    dir_->path());
  QVERIFY2(run.exitCode == 0, run.err.constData());
}

void TestTrxWindow::archivesAndFoldersOpenAsOneViewerEach() {
  groupViewer window;
  FdCapture out(1);
  window.loadFiles({good("stored_float16_uint64.trx"), good("folder_float32_uint32_nosentinel")});
  const QByteArray printed = out.finish();
  QCOMPARE(window.viewers.size(), std::size_t{2});
  QVERIFY2(printed.contains("trx: 7 curves, 24 points\n"), printed.constData());
  for (SubViewer* viewer : window.viewers) {
    QCOMPARE(viewer->curveCount(), std::size_t{7});
    QVERIFY(viewer->trxArrays != nullptr);
    QStringList keys;
    for (const NamedValues& v : viewer->values()) keys << QString::fromStdString(v.key);
    QCOMPARE(keys, (QStringList{"scalar:color[0]", "scalar:color[1]", "scalar:color[2]", "scalar:fa", "scalar:weight",
                                "scalar:group:mean"}));
  }
  QVERIFY(showAndSettle(window));
}

void TestTrxWindow::exportShownCurvesWritesWhatWireSnapshotWrites() {
  groupViewer window;
  {
    FdCapture out(1);
    window.loadFiles({good("stored_float16_uint64.trx")});
  }
  QVERIFY(showAndSettle(window));
  const QString windowExport = dir_->filePath("window.trx");
  {
    ModalDriver driver(chooseFile(windowExport));
    window.exportShownAction->trigger();
  }
  QCOMPARE(window.statusText(), QStringLiteral("exported 7 of 7 curves to %1").arg(windowExport));
  const TrxFile back = readTrx(windowExport.toStdString());
  QCOMPARE(QString::fromStdString(back.error), QString());
  QCOMPARE(back.positions.dtype, TrxDtype::float16);
  QCOMPARE(back.dpv.size(), std::size_t{2});
  QCOMPARE(back.groups.size(), std::size_t{2});

  const QString headlessExport = dir_->filePath("headless.trx");
  const ProgramRun run = runProgram(QStringLiteral(WIRE_SNAPSHOT_PROGRAM),
                                    {"-o", dir_->filePath("x.png"), "--export", headlessExport,
                                     good("stored_float16_uint64.trx")},
                                    dir_->path());
  QCOMPARE(run.exitCode, 0);
  QVERIFY2(run.out.contains("exported 7 of 7 curves to "), run.out.constData());
  QCOMPARE(contentOf(headlessExport), contentOf(windowExport));
}

void TestTrxWindow::brokenFilesAreOneLineAndExitOne() {
  QFile cases(dir_->filePath("bad/cases.txt"));
  QVERIFY(cases.open(QIODevice::ReadOnly));
  int seen = 0;
  for (const QByteArray& line : cases.readAll().split('\n')) {
    if (line.isEmpty()) continue;
    ++seen;
    const QList<QByteArray> parts = line.split('\t');
    const QString file = dir_->filePath("bad/" + QString::fromUtf8(parts[0]) + ".trx");
    const ProgramRun run = runProgram(QStringLiteral(WIRE_SNAPSHOT_PROGRAM), {"-o", dir_->filePath("bad.png"), file},
                                      dir_->path());
    QVERIFY2(!run.crashed, parts[0].constData());
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.err.count('\n'), 1);
    QVERIFY2(run.err.contains(parts[0] + ".trx: ") && run.err.contains(parts[1]), run.err.constData());
  }
  QVERIFY(seen > 10);
}

// The file's groups left {0, 2, 3} and right {3, 5, 6}, of 7 streamlines (1 and 4 in none).
void TestTrxWindow::groupsChooseTheCurvesShown() {
  groupViewer window;
  {
    FdCapture out(1);
    window.loadFiles({good("deflated_float32_uint64.trx")});
  }
  QVERIFY(showAndSettle(window));
  SubViewer* viewer = window.viewers[0];
  QVERIFY(viewer->curveGroups != nullptr);
  const struct {
    GroupChoice choice;
    std::vector<std::uint8_t> shown;
  } cases[] = {
      {{true, {"left"}, false}, {1, 0, 1, 1, 0, 0, 0}},
      {{true, {"left", "right"}, false}, {1, 0, 1, 1, 0, 1, 1}},
      {{true, {"right"}, true}, {0, 1, 0, 1, 1, 1, 1}},
      {{true, {}, true}, {0, 1, 0, 0, 1, 0, 0}},
      {{true, {}, false}, {0, 0, 0, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    Dissection d;
    d.groups = c.choice;
    window.setDissection(d);
    QVERIFY(viewer->shownCurves() != nullptr);
    QCOMPARE(*viewer->shownCurves(), c.shown);
    viewer->grabFramebuffer();  // draws the chosen curves without fault
  }
  window.setDissection(Dissection{});
  QCOMPARE(viewer->shownCurveCount(), std::size_t{7});

  // wire-snapshot --group: the union, exported with the groups renumbered; an unknown name
  // is one line naming it.
  const QString exported = dir_->filePath("grouped.trx");
  const ProgramRun run = runProgram(QStringLiteral(WIRE_SNAPSHOT_PROGRAM),
                                    {"-o", dir_->filePath("g.png"), "--group", "left", "--group", "right", "--export",
                                     exported, good("deflated_float32_uint64.trx")},
                                    dir_->path());
  QCOMPARE(run.exitCode, 0);
  QVERIFY2(run.out.contains("exported 5 of 7 curves to "), run.out.constData());
  const TrxFile back = readTrx(exported.toStdString());
  QCOMPARE(back.curveCount(), std::size_t{5});
  QCOMPARE(back.groups.size(), std::size_t{2});
  const ProgramRun unknown = runProgram(QStringLiteral(WIRE_SNAPSHOT_PROGRAM),
                                        {"-o", dir_->filePath("g.png"), "--group", "left", "--group", "nope",
                                         good("deflated_float32_uint64.trx")},
                                        dir_->path());
  QCOMPARE(unknown.exitCode, 1);
  QCOMPARE(unknown.err.count('\n'), 1);
  QVERIFY2(unknown.err.contains("deflated_float32_uint64.trx: no group named \"nope\""), unknown.err.constData());
}

// The Dissection menu's Groups list, as a person uses it, on a grid of a TRX file beside a
// curve file: the file's groups left {0, 2, 3} and right {3, 5, 6} (1 and 4 in none).
void TestTrxWindow::theGroupsListShowsHidesAndShowsOnly() {
  QVERIFY(writeFile(dir_->filePath("line.cve"), "1\n2\n0 0 0\n1 0 0\n"));
  groupViewer window;
  QStringList before;
  for (QAction* a : window.dissectionMenu->actions()) before << a->text();
  {
    FdCapture out(1);
    window.loadFiles({dir_->filePath("line.cve")});
  }
  QStringList withCurveFile;
  for (QAction* a : window.dissectionMenu->actions()) withCurveFile << a->text();
  QCOMPARE(withCurveFile, before);  // no groups, no list
  {
    FdCapture out(1);
    window.loadFiles({good("folder_float64_uint64"), dir_->filePath("line.cve")});
  }
  QVERIFY(showAndSettle(window));
  QMenu* groups = nullptr;
  for (QAction* a : window.dissectionMenu->actions())
    if (a->text() == QStringLiteral("Groups")) groups = a->menu();
  QVERIFY(groups != nullptr);
  QMap<QString, QAction*> entries;
  QStringList texts;
  for (QAction* a : groups->actions()) {
    if (a->isSeparator()) continue;
    texts << a->text();
    entries[a->text()] = a;
  }
  QCOMPARE(texts, (QStringList{"left (3 curves)", "right (3 curves)", "Ungrouped (2 curves)", "Show Only",
                               "Show All Groups"}));
  SubViewer* trx = window.viewers[0];
  SubViewer* line = window.viewers[1];
  const auto shown = [](SubViewer* v) {
    return v->shownCurves() != nullptr ? *v->shownCurves() : std::vector<std::uint8_t>(v->curveCount(), 1);
  };
  for (QAction* a : {entries["left (3 curves)"], entries["right (3 curves)"], entries["Ungrouped (2 curves)"]})
    QVERIFY(a->isChecked());
  // The file's values of a group (left's mean is 0.5, right has none), in the status line on hover.
  QCOMPARE(entries["left (3 curves)"]->statusTip(), QStringLiteral("left: mean 0.5"));
  QCOMPARE(entries["right (3 curves)"]->statusTip(), QString());
  entries["left (3 curves)"]->trigger();  // hide left
  QCOMPARE(shown(trx), (std::vector<std::uint8_t>{0, 1, 0, 1, 1, 1, 1}));
  QVERIFY(!entries["left (3 curves)"]->isChecked());
  QCOMPARE(shown(line), (std::vector<std::uint8_t>{1}));  // a file without groups stays whole
  entries["Ungrouped (2 curves)"]->trigger();  // hide the curves in none
  QCOMPARE(shown(trx), (std::vector<std::uint8_t>{0, 0, 0, 1, 0, 1, 1}));
  QCOMPARE(window.curveCountsText(), QStringLiteral("folder_float64_uint64: 3 of 7 curves, line.cve: 1 of 1 curves"));
  entries["left (3 curves)"]->trigger();  // and left again
  entries["Ungrouped (2 curves)"]->trigger();
  QCOMPARE(shown(trx), std::vector<std::uint8_t>(7, 1));
  QVERIFY(!window.dissection().groups.active);  // everything shown is no choice at all
  QMenu* only = entries["Show Only"]->menu();
  QVERIFY(only != nullptr);
  for (QAction* a : only->actions()) {
    if (a->text() == QStringLiteral("right")) a->trigger();
  }
  QCOMPARE(shown(trx), (std::vector<std::uint8_t>{0, 0, 0, 1, 0, 1, 1}));
  QVERIFY(entries["right (3 curves)"]->isChecked());
  QVERIFY(!entries["left (3 curves)"]->isChecked());
  trx->grabFramebuffer();
  entries["Show All Groups"]->trigger();
  QCOMPARE(shown(trx), std::vector<std::uint8_t>(7, 1));
}

// Colour by a group's value, in wire-snapshot's pixels on both drawing paths: a folder of three
// straight streamlines along x (top y = 0.5, middle y = 0, bottom y = -0.5), group a holding the
// top one with mean 0 and group b the middle one with mean 1, the bottom one in none; on the
// grey map over [0, 1] the top is black, the middle white, and the bottom, without a value, the
// mid grey of values without one (128).
void TestTrxWindow::groupValuesColourTheirCurves_data() {
  QTest::addColumn<QString>("path");
  QTest::newRow("model") << "model";
  QTest::newRow("store") << "store";
}

void TestTrxWindow::groupValuesColourTheirCurves() {
  QFETCH(QString, path);
  QTemporaryDir work;
  QVERIFY(work.isValid());
  const QDir folder(work.filePath("bundles"));
  for (const char* sub : {"groups", "dpg/a", "dpg/b"}) QVERIFY(folder.mkpath(sub));
  const auto little32 = [](QByteArray& to, quint32 v) {
    for (int k = 0; k < 4; ++k) to.append(char((v >> (8 * k)) & 0xff));
  };
  const auto float32 = [&](QByteArray& to, float f) {
    quint32 bits = 0;
    std::memcpy(&bits, &f, 4);
    little32(to, bits);
  };
  QByteArray positions, offsets, a, b, meanA, meanB;
  for (const float y : {0.5f, 0.0f, -0.5f}) {
    for (const float x : {-1.0f, 0.0f, 1.0f}) float32(positions, x), float32(positions, y), float32(positions, 0.0f);
  }
  for (const quint32 o : {0u, 3u, 6u}) little32(offsets, o);
  little32(a, 0);
  little32(b, 1);
  float32(meanA, 0.0f);
  float32(meanB, 1.0f);
  QVERIFY(writeFile(folder.filePath("header.json"),
                    R"({"VOXEL_TO_RASMM": [[1,0,0,0],[0,1,0,0],[0,0,1,0],[0,0,0,1]], "DIMENSIONS": [1,1,1],)"
                    R"( "NB_STREAMLINES": 3, "NB_VERTICES": 9})"));
  QVERIFY(writeFile(folder.filePath("positions.3.float32"), positions));
  QVERIFY(writeFile(folder.filePath("offsets.uint32"), offsets));
  QVERIFY(writeFile(folder.filePath("groups/a.uint32"), a));
  QVERIFY(writeFile(folder.filePath("groups/b.uint32"), b));
  QVERIFY(writeFile(folder.filePath("dpg/a/mean.float32"), meanA));
  QVERIFY(writeFile(folder.filePath("dpg/b/mean.float32"), meanB));
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("WIREVIEWER_LOAD_PATH", path);
  const QString image = work.filePath("bundles.png");
  const ProgramRun run = runProgram(QStringLiteral(WIRE_SNAPSHOT_PROGRAM),
                                    {"--color-by", "scalar:group:mean", "--colormap", "grey", "--range", "0,1",
                                     "--background-color", "blue", "--size", "200x200", "-o", image, folder.path()},
                                    work.path(), environment);
  QVERIFY2(!run.crashed && run.exitCode == 0, run.err.constData());
  const QImage picture = QImage(image).convertToFormat(QImage::Format_RGB32);
  QVERIFY(!picture.isNull());
  // The grey of each drawn band of rows, top to bottom (the blue background left out).
  QList<int> bands;
  bool inBand = false;
  for (int y = 0; y < picture.height(); ++y) {
    const QRgb p = picture.pixel(picture.width() / 2, y);
    const bool drawn = !(qBlue(p) > 150 && qRed(p) < 60 && qGreen(p) < 60);
    if (drawn && !inBand) bands << -1;
    if (drawn && qRed(p) == qGreen(p) && qGreen(p) == qBlue(p)) bands.last() = std::max(bands.last(), qGreen(p));
    inBand = drawn;
  }
  QCOMPARE(bands.size(), 3);
  QVERIFY2(bands[0] >= 0 && bands[0] < 40, qPrintable(QString::number(bands[0])));
  QVERIFY2(bands[1] > 200, qPrintable(QString::number(bands[1])));
  QCOMPARE(bands[2], 128);
}

// A mapped TRX file changed by another program while it is shown, as a mapped .tck is: the
// large file's 100 streamlines of 139 float32 points (tests/io/reference/trx_write.py), as an
// archive (its points at byte `at` of it) and as a folder (the points a file of their own).
// It grows, then is cut within streamline 42: the store keeps the first 41, and an export
// writes them with only the arrays still in the file, bit for bit; rewritten at its length,
// it shows and exports nothing.
void TestTrxWindow::mappedFileChangedOnDiskIsTold_data() {
  QTest::addColumn<QString>("source");   // under large/
  QTest::addColumn<QString>("watched");  // the file whose pages are the points, within the copy
  QTest::addColumn<QString>("name");     // as the status line names it
  QTest::addColumn<qint64>("at");        // where the points start in it
  QTest::addColumn<QString>("cutAlso");  // a file of the folder cut as well, before the export
  QTest::addColumn<QString>("leftOut");  // what the export then leaves out
  QTest::newRow("archive") << "stored.trx" << "" << "copy.trx" << qint64{271} << ""
                           << "; left out, no longer in the file: dpv/fa.float32, dps/weight.float64, "
                              "groups/even.uint32, dpg/even/mean.float32";
  QTest::newRow("folder") << "folder" << "/positions.3.float32" << "copy/positions.3.float32" << qint64{0}
                          << "/dpv/fa.float32" << "; left out, no longer in the file: dpv/fa.float32";
}

void TestTrxWindow::mappedFileChangedOnDiskIsTold() {
  QFETCH(QString, source);
  QFETCH(QString, watched);
  QFETCH(QString, name);
  QFETCH(qint64, at);
  QFETCH(QString, cutAlso);
  QFETCH(QString, leftOut);
  QTemporaryDir work;
  QVERIFY(work.isValid());
  const QString copy = work.filePath(source.endsWith(".trx") ? "copy.trx" : "copy");
  QCOMPARE(runProgram("/bin/cp", {"-r", dir_->filePath("large/" + source), copy}, work.path()).exitCode, 0);
  const QString file = copy + watched;
  const QByteArray original = contentOf(file);
  const QByteArray weight = contentOf(dir_->filePath("large/folder/dps/weight.float64"));
  // Its time lies in the past, so every change moves it on (file times are coarse).
  const timeval past[2] = {{1000000000, 0}, {1000000000, 0}};
  QVERIFY(::utimes(QFile::encodeName(file).constData(), past) == 0);
  groupViewer window;
  {
    FdCapture out(1);
    window.loadFiles({copy});
  }
  QVERIFY(showAndSettle(window));
  SubViewer* viewer = window.viewers.front();
  QVERIFY(!viewer->showsModel());
  QVERIFY2(window.statusText().endsWith(", compact store, mapped"), qPrintable(window.statusText()));

  QFile appended(file);
  QVERIFY(appended.open(QIODevice::Append));
  QCOMPARE(appended.write("12345678"), qint64{8});
  appended.close();
  QTRY_COMPARE_WITH_TIMEOUT(window.statusText(),
                            QStringLiteral("%1: the file grew to %2 bytes on disk; the 100 curves read are shown, not "
                                           "what was added")
                                .arg(name, QLocale(QLocale::English).toString(original.size() + 8)),
                            10000);
  QCOMPARE(int(viewer->store()->availableCurves()), 100);

  const qint64 cut = at + 41 * 139 * 12 + 100;
  QVERIFY(::truncate(QFile::encodeName(file).constData(), cut) == 0);
  QTRY_COMPARE_WITH_TIMEOUT(window.statusText(),
                            QStringLiteral("%1: the file was cut to %2 bytes on disk; the first 41 of 100 curves are shown")
                                .arg(name, QLocale(QLocale::English).toString(cut)),
                            10000);
  QCOMPARE(int(viewer->store()->availableCurves()), 41);
  viewer->grabFramebuffer();  // draws what is left without touching the lost pages
  if (!cutAlso.isEmpty()) QVERIFY(::truncate(QFile::encodeName(copy + cutAlso).constData(), 1000) == 0);
  const QString exported = work.filePath("out.trx");
  QVERIFY(window.exportShownCurves(exported));
  QCOMPARE(window.statusText(), "exported 41 of 100 curves to " + exported + leftOut);
  const TrxFile back = readTrx(exported.toStdString());
  QCOMPARE(QString::fromStdString(back.error), QString());
  QCOMPARE(back.curveCount(), std::size_t{41});
  QCOMPARE(QByteArray(back.positions.data, int(back.positions.bytes)), original.mid(int(at), 41 * 139 * 12));
  if (cutAlso.isEmpty()) {
    QVERIFY(back.dpv.empty() && back.dps.empty() && back.groups.empty() && back.dpg.empty());
  } else {
    QCOMPARE(back.dpv.size(), std::size_t{0});
    QCOMPARE(back.dps.size(), std::size_t{1});
    QCOMPARE(QByteArray(back.dps[0].data, int(back.dps[0].bytes)), weight.left(41 * 8));
    QCOMPARE(back.groups.size(), std::size_t{1});
    QCOMPARE(int(back.groups[0].values()), 21);  // the even streamlines of the first 41
  }

  // The whole length again, other bytes in it: nothing of it is what was read.
  QByteArray other = original;
  for (int i = int(at); i < other.size(); ++i) other[i] = char(other[i] ^ 0x5a);
  QVERIFY(writeFile(file, other));
  QTRY_COMPARE_WITH_TIMEOUT(
      window.statusText(),
      QStringLiteral("%1: the file was rewritten on disk; none of its 100 curves are shown (load it again)").arg(name),
      10000);
  QCOMPARE(int(viewer->store()->availableCurves()), 0);
  viewer->grabFramebuffer();
  QVERIFY(!window.exportShownCurves(work.filePath("again.trx")));
  QVERIFY(!QFile::exists(work.filePath("again.trx")));
}

WIREVIEWER_GUI_TEST_MAIN(TestTrxWindow)
#include "tst_trx_window.moc"

// TRX tractograms in the window and in wire-snapshot, as files written by Python's zipfile and
// numpy (tests/io/reference/trx_write.py): archives and folders open through Open Files'
// load path, Export Shown Curves writes the same TRX as wire-snapshot --export, and every
// broken file is one line naming it, with exit status 1 from wire-snapshot.
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMap>
#include <QMenu>
#include <QTemporaryDir>
#include <QtTest>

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

WIREVIEWER_GUI_TEST_MAIN(TestTrxWindow)
#include "tst_trx_window.moc"

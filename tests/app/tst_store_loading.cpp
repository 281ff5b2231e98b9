// Large sets in the window: a file whose model would not draw within a frame takes the
// compact store, through every way a load comes in; the viewer holds the store, the status
// line says which path was taken, standard output has the format's one line, and a mapped
// file cut short on disk is told in the status line.
#include <QStatusBar>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QAction>
#include <QtTest>

#include <sys/time.h>
#include <unistd.h>

#include <cstring>
#include <memory>

#include "group_viewer.h"
#include "gui_test_main.h"
#include "sub_viewer.h"
#include "tck_reader.h"
#include "test_support.h"

using namespace testing_support;

namespace {

// Byte where streamline c (from 0) of tckText(_, points) ends: the header, then points + 1 triplets each.
qint64 endOfStreamline(int c, int points) { return 128 + (qint64(c) * (points + 1) + points) * 12; }

QString withoutTime(QString status) {
  return status.replace(QRegularExpression(QStringLiteral("[0-9,]+ ms")), QStringLiteral("N ms"));
}

}  // namespace

class StoreLoadingTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void oneFile_data();
  void oneFile();
  void coupledViewersShareTheFrame();
  void severalFilesMixModelsAndStores();
  void fileCutOnDiskIsTold();
  void unitComesFromTheFormatRead_data();
  void unitComesFromTheFormatRead();

 private:
  QString path(const QString& name) const { return dir_->filePath(name); }
  std::unique_ptr<QTemporaryDir> dir_;
};

void StoreLoadingTest::init() {
  dir_ = std::make_unique<QTemporaryDir>();
  QVERIFY(dir_->isValid());
}

// 100 streamlines of 139 points: 262,300 samples, more than a frame's 262,144.
void StoreLoadingTest::oneFile_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<bool>("store");
  QTest::addColumn<QString>("status");
  QTest::addColumn<QByteArray>("out");
  QTest::newRow("mapped") << tckText(100, 139) << true
                          << "set.tck: 100 curves, 13,900 points, N ms, compact store, mapped"
                          << QByteArray("tck: 100 curves, 13900 points\n");
  QTest::newRow("mapped at an odd offset") << [] {
    // As nibabel writes it: the data starts wherever the header ends.
    QByteArray bytes = tckText(100, 139);
    bytes.replace("file: . 128", "file: . 129");
    return bytes.insert(128, '\n');
  }() << true << "set.tck: 100 curves, 13,900 points, N ms, compact store, mapped"
      << QByteArray("tck: 100 curves, 13900 points\n");
  QTest::newRow("converted") << tckText(100, 139, true) << true << "set.tck: 100 curves, 13,900 points, N ms, compact store, copied: big-endian data"
                             << QByteArray("tck: 100 curves, 13900 points\n");
  QTest::newRow("a model") << tckText(3, 4) << false << "set.tck: 3 curves, 12 points, 174 samples, N ms"
                           << QByteArray("tck: 3 curves, 12 points\n");
}

void StoreLoadingTest::oneFile() {
  QFETCH(QByteArray, bytes);
  QFETCH(bool, store);
  QFETCH(QString, status);
  QFETCH(QByteArray, out);
  QVERIFY(writeFile(path("set.tck"), bytes));
  groupViewer window;
  FdCapture output(1);
  window.loadFiles({path("set.tck")});
  QCOMPARE(output.finish(), out);
  QCOMPARE(int(window.viewers.size()), 1);
  const SubViewer* viewer = window.viewers.front();
  QCOMPARE(!viewer->showsModel(), store);
  QCOMPARE(viewer->wire.polylines.empty(), store);
  QCOMPARE(int(viewer->curveCount()), store ? 100 : 3);
  QCOMPARE(withoutTime(window.statusText()), status);
}

// Each file alone draws 100 streamlines of 70 points, 131,200 samples, within a frame; two
// coupled viewers redraw together and have half a frame each, so a group of two takes the
// compact store for both.
void StoreLoadingTest::coupledViewersShareTheFrame() {
  QVERIFY(writeFile(path("a.tck"), tckText(100, 70)));
  QVERIFY(writeFile(path("b.tck"), tckText(100, 70)));
  QVERIFY(writeFile(path("set.grp"), "a.tck b.tck\n"));
  groupViewer window;
  FdCapture alone(1);
  window.loadFiles({path("a.tck")});
  alone.finish();
  QVERIFY(window.viewers.front()->showsModel());

  FdCapture output(1);
  window.loadFiles({path("set.grp")});
  const QByteArray expected = "png_file : " + path("set.png").toUtf8() +
                              "\na.tck\npng file : a.png\ntck: 100 curves, 7000 points\n"
                              "b.tck\npng file : b.png\ntck: 100 curves, 7000 points\n";
  QCOMPARE(output.finish(), expected);
  QCOMPARE(int(window.viewers.size()), 2);
  for (const SubViewer* viewer : window.viewers) QVERIFY(!viewer->showsModel());
  QCOMPARE(withoutTime(window.statusText()),
           QStringLiteral("set.grp: 2 files, 200 curves, 14,000 points, N ms, compact store, mapped"));
}

void StoreLoadingTest::severalFilesMixModelsAndStores() {
  QVERIFY(writeFile(path("small.cve"), curveText({4})));
  QVERIFY(writeFile(path("big.tck"), tckText(100, 139)));
  groupViewer window;
  FdCapture output(1);
  window.loadFiles({path("small.cve"), path("big.tck")});
  output.finish();
  QCOMPARE(int(window.viewers.size()), 2);
  QVERIFY(window.viewers[0]->showsModel());
  QVERIFY(!window.viewers[1]->showsModel());
  QCOMPARE(withoutTime(window.statusText()),
           QStringLiteral("2 files: 101 curves, 13,904 points, 58 samples, N ms, 1 in compact stores, mapped"));
}

// Another program cuts the shown file short: the store stops at the streamlines still wholly
// in it, and the status line says so without waiting for a frame to fault on the lost pages;
// a second cut is told as well, an export writes only what is still in the file, and a file
// rewritten in place shows and exports nothing of what its pages hold now.
void StoreLoadingTest::fileCutOnDiskIsTold() {
  const QByteArray bytes = tckText(100, 139);
  QVERIFY(writeFile(path("big.tck"), bytes));
  // Its time lies in the past, so every change moves it on (file times are coarse).
  const timeval past[2] = {{1000000000, 0}, {1000000000, 0}};
  QVERIFY(::utimes(QFile::encodeName(path("big.tck")).constData(), past) == 0);
  groupViewer window;
  FdCapture output(1);
  window.loadFiles({path("big.tck")});
  output.finish();
  QVERIFY(showAndSettle(window));
  // Within streamline 42: 128 + (40 * 140 + 139) * 12 + 100 bytes.
  const qint64 cut = endOfStreamline(40, 139) + 100;
  QCOMPARE(cut, qint64{69096});
  QVERIFY(::truncate(QFile::encodeName(path("big.tck")).constData(), cut) == 0);
  QTRY_COMPARE_WITH_TIMEOUT(
      window.statusText(),
      QStringLiteral("big.tck: the file was cut to 69,096 bytes on disk; the first 41 of 100 curves are shown"), 10000);
  QCOMPARE(int(window.viewers.front()->store()->availableCurves()), 41);
  QVERIFY(window.viewers.front()->store()->shrunk());

  const qint64 second = endOfStreamline(9, 139) + 5;
  QVERIFY(::truncate(QFile::encodeName(path("big.tck")).constData(), second) == 0);
  QTRY_COMPARE_WITH_TIMEOUT(
      window.statusText(),
      QStringLiteral("big.tck: the file was cut to 16,921 bytes on disk; the first 10 of 100 curves are shown"), 10000);
  QVERIFY(window.exportShownCurves(path("out.tck")));
  QCOMPARE(window.statusText(), QStringLiteral("exported 10 of 100 curves to ") + path("out.tck"));
  QFile out(path("out.tck"));
  QVERIFY(out.open(QIODevice::ReadOnly));
  const std::vector<Polyline> all = parseTck(bytes.toStdString()).polylines;
  QCOMPARE(parseTck(out.readAll().toStdString()).polylines, std::vector<Polyline>(all.begin(), all.begin() + 10));

  // The whole length again, other bytes in it: nothing of it is what was read.
  QByteArray other = bytes;
  for (int i = 128; i < other.size(); ++i) other[i] = char(other[i] ^ 0x5a);
  QVERIFY(writeFile(path("big.tck"), other));
  QTRY_COMPARE_WITH_TIMEOUT(
      window.statusText(),
      QStringLiteral("big.tck: the file was rewritten on disk; none of its 100 curves are shown (load it again)"), 10000);
  QCOMPARE(int(window.viewers.front()->store()->availableCurves()), 0);
  QVERIFY(!window.exportShownCurves(path("again.tck")));
  QVERIFY(!QFile::exists(path("again.tck")));
}

// The coordinates' unit is the format's, as the load detected it, not the file name's: a
// .tck under another name is read as a .tck and measured in millimetres; a curve file is not.
void StoreLoadingTest::unitComesFromTheFormatRead_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<QString>("unit");
  QTest::newRow("tck") << "set.tck" << tckText(3, 4) << "mm";
  QTest::newRow("tck under another name") << "set.lines" << tckText(3, 4) << "mm";
  QTest::newRow("curve file") << "set.cve" << curveText({4}) << "";
}

void StoreLoadingTest::unitComesFromTheFormatRead() {
  QFETCH(QString, name);
  QFETCH(QByteArray, bytes);
  QFETCH(QString, unit);
  QVERIFY(writeFile(path(name), bytes));
  groupViewer window;
  FdCapture output(1);
  window.loadFiles({path(name)});
  output.finish();
  QCOMPARE(int(window.viewers.size()), 1);
  const SubViewer* viewer = window.viewers.front();
  QCOMPARE(QString::fromStdString(viewer->lengthUnit()), unit);
  window.valueScale.value = "arc-length";
  window.valueColoringAction->setChecked(true);
  const NamedValues* arc = viewer->valuesFor("arc-length");
  QVERIFY(arc != nullptr);
  QCOMPARE(QString::fromStdString(arc->unit), unit);
}

WIREVIEWER_GUI_TEST_MAIN(StoreLoadingTest)
#include "tst_store_loading.moc"

// The progress dialog of a long load: it names the file and counts the curves built, and its
// Cancel button leaves the viewer with the curves built so far; a quick load shows none.
#include <QLabel>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

#include <chrono>
#include <memory>

#include "group_viewer.h"
#include "gui_test_main.h"
#include "load_progress.h"
#include "sub_viewer.h"
#include "test_support.h"

using namespace testing_support;

namespace {

constexpr int kCurves = 200;
constexpr int kPointsPerCurve = 100;

// What the driven dialog showed when it came up.
struct ShownProgress {
  QString label;
  int maximum = -1;
};

}  // namespace

class LoadProgressTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void cleanup();
  void cancelKeepsTheCurvesBuilt();
  void quickLoadShowsNoDialog();

 private:
  QString path(const QString& name) const { return dir_->filePath(name); }
  std::unique_ptr<QTemporaryDir> dir_;
};

void LoadProgressTest::initTestCase() {
  dir_ = std::make_unique<QTemporaryDir>();
  QVERIFY(dir_->isValid());
  QList<int> counts;
  for (int i = 0; i < kCurves; ++i) counts << kPointsPerCurve;
  QVERIFY(writeFile(path("big.cve"), curveText(counts)));
  QVERIFY(writeFile(path("small.cve"), curveText({4, 5})));
}

void LoadProgressTest::cleanup() {
  LoadProgress::setMinimumDuration(std::chrono::milliseconds(500));
  qunsetenv("WIREVIEWER_THREADS");
  qunsetenv("WIREVIEWER_LOAD_PATH");
  QVERIFY(QApplication::activeModalWidget() == nullptr);
}

void LoadProgressTest::cancelKeepsTheCurvesBuilt() {
  // One core and no wait before the dialog: the build runs through many progress reports. The
  // model's build: by size, a wire of more samples than a frame draws takes the compact store.
  qputenv("WIREVIEWER_THREADS", "1");
  qputenv("WIREVIEWER_LOAD_PATH", "model");
  LoadProgress::setMinimumDuration(std::chrono::milliseconds(0));
  groupViewer window;
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));

  ShownProgress shown;
  ModalDriver driver([&shown](QDialog* dialog) {
    if (auto* label = dialog->findChild<QLabel*>()) shown.label = label->text();
    if (auto* bar = dialog->findChild<QProgressBar*>()) shown.maximum = bar->maximum();
    if (auto* cancel = dialog->findChild<QPushButton*>()) QTest::mouseClick(cancel, Qt::LeftButton);
  });
  FdCapture err(2);
  FdCapture out(1);
  window.loadFiles({path("big.cve")});
  const QByteArray printed = out.finish();
  const QByteArray errors = err.finish();

  QVERIFY(driver.seen().seen);
  QCOMPARE(driver.seen().className, QStringLiteral("QProgressDialog"));
  QVERIFY2(shown.label.startsWith(QStringLiteral("Loading big.cve: ")), qPrintable(shown.label));
  QVERIFY2(shown.label.endsWith(QStringLiteral(" of 200 curves built")), qPrintable(shown.label));
  QCOMPARE(shown.maximum, kCurves);

  // Every count was read and echoed before the build began.
  QByteArray expected = QByteArray::number(kCurves) + "\n";
  for (int i = 0; i < kCurves; ++i) expected += QByteArray::number(kPointsPerCurve) + "\n";
  QCOMPARE(printed, expected);

  QCOMPARE(int(window.viewers.size()), 1);
  const WireModel& wire = window.viewers.front()->wire;
  const int kept = int(wire.polylines.size());
  QVERIFY2(kept < kCurves, "the build ran to the end");
  QCOMPARE(int(wire.samples.size()), kept);
  QCOMPARE(int(wire.tubes.size()), kept);
  for (const Polyline& p : wire.polylines) QCOMPARE(int(p.size()), kPointsPerCurve);

  const QString message = QStringLiteral("loading cancelled; the first %1 of 200 curves are shown").arg(kept);
  QVERIFY2(window.statusText().contains(message), qPrintable(window.statusText()));
  QVERIFY2(errors.contains((path("big.cve") + ": " + message + "\n").toUtf8()), errors.constData());
  for (QWidget* top : QApplication::topLevelWidgets()) {
    QVERIFY(!(qobject_cast<QProgressDialog*>(top) != nullptr && top->isVisible()));
  }
}

void LoadProgressTest::quickLoadShowsNoDialog() {
  groupViewer window;
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  ModalDriver driver([](QDialog* dialog) { dialog->reject(); });
  FdCapture out(1);
  window.loadFiles({path("small.cve")});
  out.finish();
  QTest::qWait(50);
  QVERIFY(!driver.seen().seen);
  QCOMPARE(int(window.viewers.front()->wire.polylines.size()), 2);
  QVERIFY(!window.statusText().contains(QStringLiteral("cancelled")));
}

WIREVIEWER_GUI_TEST_MAIN(LoadProgressTest)
#include "tst_load_progress.moc"

// Load cycles on the main window: group loads of eight files alternating with single loads
// and cancelled dialogs leave no viewer, connection, widget or (under LeakSanitizer) memory
// behind. The 200-cycle run with resident-memory figures is the load_cycles program.
#include <QApplication>
#include <QTemporaryDir>
#include <QtTest>

#include <string>

#include "fd_capture.h"
#include "group_viewer.h"
#include "gui_test_main.h"
#include "load_cycle.h"

class TestLoadCycles : public QObject {
  Q_OBJECT

 private slots:
  void cyclesLeaveNothingBehind();
};

void TestLoadCycles::cyclesLeaveNothingBehind() {
  constexpr int kCycles = 12;
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  LoadCycles cycles(dir.path());
  QVERIFY(cycles.filesWritten());

  QString failure;
  int done = 0;
  QByteArray output;
  {
    groupViewer window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    testing_support::FdCapture capture(1);
    for (; done < kCycles && failure.isEmpty(); ++done) failure = cycles.runCycle(window);
    output = capture.finish();
  }
  QVERIFY2(failure.isEmpty(), qPrintable(QStringLiteral("cycle %1: %2").arg(done).arg(failure)));
  std::string expected;
  for (int i = 0; i < kCycles; ++i) expected += cycles.expectedOutputPerCycle();
  QCOMPARE(QString::fromUtf8(output), QString::fromStdString(expected));
}

WIREVIEWER_GUI_TEST_MAIN(TestLoadCycles)

#include "tst_load_cycles.moc"

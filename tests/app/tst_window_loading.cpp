// What the window shows after a load from the command line, a drop or "Open Files…": the
// viewers and their files, the output lines, the title and the status line, and a camera
// that shows the wire (today's default camera when that already does).
#include <QDropEvent>
#include <QGLViewer/camera.h>
#include <QGLViewer/manipulatedCameraFrame.h>
#include <QGridLayout>
#include <QMimeData>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>

#include "group_viewer.h"
#include "gui_test_main.h"
#include "sub_viewer.h"
#include "test_support.h"

using namespace testing_support;

namespace {

// QObject::receivers is protected; a pointer to it, named through a derived class, is not.
struct ReceiverCount : QObject {
  static int of(const QObject* sender, const char* signal) {
    return (sender->*(&ReceiverCount::receivers))(signal);
  }
};

int totalConnections(const groupViewer& window) {
  int total = 0;
  for (SubViewer* viewer : window.viewers) {
    total += ReceiverCount::of(viewer, SIGNAL(Viewer_Frame(qglviewer::ManipulatedCameraFrame*)));
  }
  return total;
}

std::array<double, 16> frameMatrix(const SubViewer* viewer) {
  std::array<double, 16> m{};
  viewer->camera()->frame()->getMatrix(m.data());
  return m;
}

bool sameBits(const std::array<double, 16>& a, const std::array<double, 16>& b) {
  return std::memcmp(a.data(), b.data(), sizeof(double) * 16) == 0;
}

// Milliseconds differ from run to run.
QString withoutTime(QString status) {
  return status.replace(QRegularExpression(QStringLiteral("[0-9,]+ ms")), QStringLiteral("N ms"));
}

// A curve of four points around `centre`, bent so its samples spread in x and y.
QByteArray curveAround(double x, double y, double z) {
  QByteArray text = "1\n4\n";
  const double offsets[4][3] = {{0, 0, 0}, {0.6, 0.1, 0}, {0.7, 0.6, 0.1}, {0.1, 0.7, 0}};
  for (const auto& o : offsets) {
    text += QByteArray::number(x + o[0], 'g', 17) + " " + QByteArray::number(y + o[1], 'g', 17) + " " +
            QByteArray::number(z + o[2], 'g', 17) + "\n";
  }
  return text;
}

// Pixels of the viewer's own frame that are not its background.
int drawnPixels(SubViewer* viewer) {
  const QImage image = viewer->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
  const QRgb background = viewer->backColor.rgb();
  int count = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if ((image.pixel(x, y) & 0xffffff) != (background & 0xffffff)) ++count;
    }
  }
  return count;
}

}  // namespace

class WindowLoadingTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void loads_data();
  void loads();
  void visibleWireKeepsTheDefaultCamera();
  void farWireIsFramed_data();
  void farWireIsFramed();

 private:
  QString path(const QString& name) const { return dir_->filePath(name); }
  std::unique_ptr<QTemporaryDir> dir_;
};

void WindowLoadingTest::init() {
  dir_ = std::make_unique<QTemporaryDir>();
  QVERIFY(dir_->isValid());
  QVERIFY(writeFile(path("a.cve"), curveText({4})));
  QVERIFY(writeFile(path("b.cve"), curveText({3, 5})));
  QVERIFY(writeFile(path("set.grp"), "a.cve b.cve\n"));
  QVERIFY(writeFile(path("bad.cve"), "2\n3\n0 0 0\n1 0 0\n2 1 x\n"));
}

// Samples per curve: 19 m - 18 for m points at 20 samples per segment, so 4 points give 58,
// 3 give 39 and 5 give 77.
void WindowLoadingTest::loads_data() {
  QTest::addColumn<QStringList>("files");
  QTest::addColumn<QByteArray>("out");  // DIR stands for the directory
  QTest::addColumn<QString>("title");
  QTest::addColumn<QString>("status");
  QTest::addColumn<QStringList>("snapshots");
  QTest::addColumn<int>("connections");

  QTest::newRow("one curve file, as Load Wire") << QStringList{"a.cve"} << QByteArray("1\n4\n") << "a.cve"
                                                << "a.cve: 1 curve, 4 points, 58 samples, N ms" << QStringList{""}
                                                << 0;
  QTest::newRow("one group, as callLoadGroups")
      << QStringList{"set.grp"}
      << QByteArray("png_file : DIR/set.png\na.cve\npng file : a.png\n1\n4\nb.cve\npng file : b.png\n2\n3\n5\n")
      << "set.grp"
      << "set.grp: 2 files, 3 curves, 12 points, 174 samples, N ms" << QStringList{"a.png", "b.png"} << 2;
  QTest::newRow("several files, coupled")
      << QStringList{"b.cve", "a.cve"}
      << QByteArray("DIR/b.cve\npng file : DIR/b.png\n2\n3\n5\nDIR/a.cve\npng file : DIR/a.png\n1\n4\n")
      << "2 files"
      << "2 files: 3 curves, 12 points, 174 samples, N ms" << QStringList{"DIR/b.png", "DIR/a.png"} << 2;
  QTest::newRow("a group among several files brings its files")
      << QStringList{"set.grp", "a.cve"}
      << QByteArray("DIR/a.cve\npng file : DIR/a.png\n1\n4\nDIR/b.cve\npng file : DIR/b.png\n2\n3\n5\n"
                    "DIR/a.cve\npng file : DIR/a.png\n1\n4\n")
      << "3 files"
      << "3 files: 4 curves, 16 points, 232 samples, N ms"
      << QStringList{"DIR/a.png", "DIR/b.png", "DIR/a.png"} << 6;
  QTest::newRow("a missing file beside a good one")
      << QStringList{"missing.cve", "a.cve"}
      << QByteArray("DIR/missing.cve\npng file : DIR/missing.png\nDIR/a.cve\npng file : DIR/a.png\n1\n4\n")
      << "2 files"
      << "2 files: 1 curve, 4 points, 58 samples, N ms; missing.cve: cannot open: No such file or directory"
      << QStringList{"DIR/missing.png", "DIR/a.png"} << 2;
  QTest::newRow("one missing file") << QStringList{"missing.cve"} << QByteArray() << "missing.cve"
                                    << "missing.cve: cannot open: No such file or directory"
                                    << QStringList{""} << 0;
}

// Each load: the output lines, one viewer per file in order with its file and snapshot name,
// coupling as in a group, the title and the status line.
void WindowLoadingTest::loads() {
  QFETCH(QStringList, files);
  QFETCH(QByteArray, out);
  QFETCH(QString, title);
  QFETCH(QString, status);
  QFETCH(QStringList, snapshots);
  QFETCH(int, connections);
  QStringList paths;
  for (const QString& file : files) paths << path(file);

  groupViewer window;
  FdCapture err(2);
  FdCapture captured(1);
  window.loadFiles(paths);
  const QByteArray printed = captured.finish();
  err.finish();

  QCOMPARE(printed, out.replace("DIR", dir_->path().toUtf8()));
  QCOMPARE(window.windowTitle(), title);
  QCOMPARE(withoutTime(window.statusBar()->currentMessage()), status);
  QCOMPARE(int(window.viewers.size()), snapshots.size());
  QCOMPARE(window.grid->count(), snapshots.size());
  for (int i = 0; i < snapshots.size(); ++i) {
    QCOMPARE(window.viewers[i]->snapshotName, QString(snapshots[i]).replace("DIR", dir_->path()));
    QVERIFY(!window.viewers[i]->sourcePath.isEmpty());
  }
  QCOMPARE(totalConnections(window), connections);
}

// A wire that the starting camera shows keeps that camera to the last bit: the same matrix
// as a viewer that never had a wire.
void WindowLoadingTest::visibleWireKeepsTheDefaultCamera() {
  QVERIFY(writeFile(path("near.cve"), curveAround(0.2, -0.3, 0.1)));
  SubViewer reference;
  reference.resize(400, 300);
  reference.show();
  QVERIFY(QTest::qWaitForWindowExposed(&reference));
  QVERIFY(QTest::qWaitFor([&] { return reference.wireColor.isValid(); }, 5000));

  groupViewer window;
  FdCapture out(1);
  window.loadFiles({path("near.cve")});
  out.finish();
  QVERIFY(window.viewers.front()->wireInDefaultView());
  QVERIFY(showAndSettle(window));
  SubViewer* viewer = window.viewers.front();
  QVERIFY(sameBits(frameMatrix(viewer), frameMatrix(&reference)));
  // The base class puts the camera on the z axis at 1 / sin(pi / 8) from the origin,
  // looking down -z.
  const std::array<double, 16> m = frameMatrix(viewer);
  QCOMPARE(m[12], 0.0);
  QCOMPARE(m[13], 0.0);
  QVERIFY(std::fabs(m[14] - 1.0 / std::sin(std::acos(-1.0) / 8.0)) < 1e-12);
  QCOMPARE(viewer->camera()->fieldOfView(), reference.camera()->fieldOfView());
  QVERIFY(drawnPixels(viewer) > 0);
}

void WindowLoadingTest::farWireIsFramed_data() {
  QTest::addColumn<QStringList>("centres");  // "x y z" per file
  QTest::newRow("one far wire") << QStringList{"1000 2000 500"};
  QTest::newRow("far wire behind the camera") << QStringList{"0 0 40"};
  QTest::newRow("a near and a far wire, coupled") << QStringList{"0 0 0", "1000 2000 500"};
  QTest::newRow("two far wires, coupled") << QStringList{"1000 2000 500", "1001 2000 499"};
}

// Out of sight with the starting camera: every viewer is framed on the wires (a coupled
// grid on all of them, with the same camera everywhere), and draws them.
void WindowLoadingTest::farWireIsFramed() {
  QFETCH(QStringList, centres);
  QStringList paths;
  for (int i = 0; i < centres.size(); ++i) {
    const QStringList c = centres[i].split(' ');
    paths << path(QStringLiteral("w%1.cve").arg(i));
    QVERIFY(writeFile(paths.back(), curveAround(c[0].toDouble(), c[1].toDouble(), c[2].toDouble())));
  }
  groupViewer window;
  FdCapture out(1);
  window.loadFiles(paths);
  out.finish();
  QVERIFY(showAndSettle(window));
  for (SubViewer* viewer : window.viewers) {
    QVERIFY2(drawnPixels(viewer) > 0, qPrintable(viewer->sourcePath));
    QVERIFY(sameBits(frameMatrix(viewer), frameMatrix(window.viewers.front())));
  }
}

WIREVIEWER_GUI_TEST_MAIN(WindowLoadingTest)

#include "tst_window_loading.moc"

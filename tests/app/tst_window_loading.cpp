// What the window shows after a load from the command line, a drop or "Open Files…": the
// viewers and their files, the output lines, the title and the status line, and a camera
// that shows the wire (today's default camera when that already does).
#include <QAction>
#include <QCursor>
#include <QFileInfo>
#include <QTimer>
#include <QDropEvent>
#include <QGLViewer/camera.h>
#include <QGLViewer/manipulatedCameraFrame.h>
#include <QGridLayout>
#include <QMimeData>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QUrl>
#include <QTabWidget>
#include <QTextEdit>
#include <QtTest>

#include <array>
#include <vector>
#include <limits>
#include <cmath>
#include <cstring>
#include <memory>

#include "curve_formats.h"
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

QTabWidget* visibleHelpWindow() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* tabs = qobject_cast<QTabWidget*>(widget);
    if (tabs != nullptr && tabs->isVisible()) return tabs;
  }
  return nullptr;
}

}  // namespace

class WindowLoadingTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void loads_data();
  void loads();
  void readerMessageInTheStatusLine();
  void libraryShowEntireSceneFramesTheWire();
  void visibleWireKeepsTheDefaultCamera();
  void farWireIsFramed_data();
  void farWireIsFramed();
  void streamlineFilesAreFramedOnLoad_data();
  void streamlineFilesAreFramedOnLoad();
  void fitViewFramesEveryViewer_data();
  void fitViewFramesEveryViewer();
  void fitViewFramesTightly();
  void fitKeyFramesTheCoupledViewers();
  void drops_data();
  void drops();
  void openFiles_data();
  void openFiles();
  void loadCurveGroupEntry();
  void cancelledLoadNamesNothing_data();
  void cancelledLoadNamesNothing();
  void waitCursorDuringALoad();
  void quitEntry();
  void helpDescribesTheProgram();

 private:
  QString path(const QString& name) const { return dir_->filePath(name); }
  // One curve file per "x y z" centre, loaded together as the command line would.
  bool loadWiresAround(groupViewer& window, const QStringList& centres);
  std::unique_ptr<QTemporaryDir> dir_;
};

bool WindowLoadingTest::loadWiresAround(groupViewer& window, const QStringList& centres) {
  QStringList paths;
  for (int i = 0; i < centres.size(); ++i) {
    const QStringList c = centres[i].split(' ');
    paths << path(QStringLiteral("w%1.cve").arg(i));
    if (!writeFile(paths.back(), curveAround(c[0].toDouble(), c[1].toDouble(), c[2].toDouble()))) return false;
  }
  FdCapture out(1);
  window.loadFiles(paths);
  out.finish();
  return int(window.viewers.size()) == centres.size();
}

void WindowLoadingTest::init() {
  dir_ = std::make_unique<QTemporaryDir>();
  QVERIFY(dir_->isValid());
  QVERIFY(writeFile(path("a.cve"), curveText({4})));
  QVERIFY(writeFile(path("b.cve"), curveText({3, 5})));
  QVERIFY(writeFile(path("set.grp"), "a.cve b.cve\n"));
  // A name no file name can have ends the names: a.cve is read, b.cve no longer.
  QVERIFY(writeFile(path("long.grp"), "a.cve " + QByteArray(65537, 'n') + " b.cve\n"));
  // One complete curve, then a malformed token in the second.
  QVERIFY(writeFile(path("bad.cve"), "2\n3\n0 0 0\n1 0 0\n2 1 0\n3\n0 0 x\n"));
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
  QTest::newRow("two missing files: the first is told")
      << QStringList{"missing.cve", "a.cve", "gone.cve"}
      << QByteArray("DIR/missing.cve\npng file : DIR/missing.png\nDIR/a.cve\npng file : DIR/a.png\n1\n4\n"
                    "DIR/gone.cve\npng file : DIR/gone.png\n")
      << "3 files"
      << "3 files: 1 curve, 4 points, 58 samples, N ms; missing.cve: cannot open: No such file or directory"
      << QStringList{"DIR/missing.png", "DIR/a.png", "DIR/gone.png"} << 6;
  QTest::newRow("a group whose names fail partway shows the names before")
      << QStringList{"long.grp"} << QByteArray("png_file : DIR/long.png\na.cve\npng file : a.png\n1\n4\n")
      << "long.grp"
      << "long.grp: 1 file, 1 curve, 4 points, 58 samples, N ms; "
         "long.grp: name 2 is longer than 65536 bytes; no further names are read"
      << QStringList{"a.png"} << 0;
  QTest::newRow("the group's problem comes before its members'")
      << QStringList{"long.grp", "missing.cve"}
      << QByteArray("DIR/a.cve\npng file : DIR/a.png\n1\n4\nDIR/missing.cve\npng file : DIR/missing.png\n")
      << "2 files"
      << "2 files: 1 curve, 4 points, 58 samples, N ms; "
         "long.grp: name 2 is longer than 65536 bytes; no further names are read"
      << QStringList{"DIR/a.png", "DIR/missing.png"} << 2;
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
  QCOMPARE(withoutTime(window.statusText()), status);
  QCOMPARE(int(window.viewers.size()), snapshots.size());
  QCOMPARE(window.grid->count(), snapshots.size());
  for (int i = 0; i < snapshots.size(); ++i) {
    QCOMPARE(window.viewers[i]->snapshotName, QString(snapshots[i]).replace("DIR", dir_->path()));
    QVERIFY(!window.viewers[i]->sourcePath.isEmpty());
  }
  QCOMPARE(totalConnections(window), connections);
}

// The reader's message shows after the counts of what it kept, as on standard error. The
// reader keeps the curve it was reading, empty, so the model holds two curves.
void WindowLoadingTest::readerMessageInTheStatusLine() {
  groupViewer window;
  FdCapture err(2);
  FdCapture out(1);
  window.loadFiles({path("bad.cve")});
  QCOMPARE(out.finish(), QByteArray("2\n3\n3\n"));
  const QByteArray line = err.finish();
  const QByteArray prefix = path("bad.cve").toUtf8() + ": ";
  QVERIFY2(line.startsWith(prefix) && line.endsWith('\n') && line.count('\n') == 1, line.constData());
  const QString message = QString::fromUtf8(line.mid(prefix.size()).chopped(1));
  QCOMPARE(withoutTime(window.statusText()),
           "bad.cve: 2 curves, 3 points, 39 samples, N ms; " + message);
}

// The scene is the wire's, so the viewer library's own "show entire scene" (a double click
// with the middle button) brings a wire back that the camera turned away from.
void WindowLoadingTest::libraryShowEntireSceneFramesTheWire() {
  groupViewer window;
  QVERIFY(loadWiresAround(window, {"30 -20 10"}));
  QVERIFY(showAndSettle(window));
  SubViewer* viewer = window.viewers.front();
  viewer->camera()->setPosition(qglviewer::Vec(0.0, 0.0, 100.0));
  viewer->camera()->setViewDirection(qglviewer::Vec(0.0, 0.0, 1.0));
  QCOMPARE(drawnPixels(viewer), 0);
  QTest::mouseDClick(viewer, Qt::MiddleButton, Qt::NoModifier, viewer->rect().center());
  QTRY_VERIFY(drawnPixels(viewer) > 0);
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
  groupViewer window;
  QVERIFY(loadWiresAround(window, centres));
  QVERIFY(showAndSettle(window));
  for (SubViewer* viewer : window.viewers) {
    QVERIFY2(drawnPixels(viewer) > 0, qPrintable(viewer->sourcePath));
    QVERIFY(sameBits(frameMatrix(viewer), frameMatrix(window.viewers.front())));
  }
}

namespace {

// Eight arcs on a sphere of radius 3 around the origin, as a tractogram lies around the
// starting camera (which sits 2.6 units from the origin and sees some of them): as .tck, .obj
// or a curve file.
std::vector<std::vector<std::array<float, 3>>> arcsAroundTheCamera() {
  std::vector<std::vector<std::array<float, 3>>> arcs;
  for (int a = 0; a < 8; ++a) {
    std::vector<std::array<float, 3>> arc;
    for (int i = 0; i < 12; ++i) {
      const double theta = 0.25 + 0.22 * i, phi = 0.785 * a;
      arc.push_back({float(3 * std::sin(theta) * std::cos(phi)), float(3 * std::sin(theta) * std::sin(phi)),
                     float(3 * std::cos(theta))});
    }
    arcs.push_back(arc);
  }
  return arcs;
}

QByteArray arcsAs(const QString& format) {
  const auto arcs = arcsAroundTheCamera();
  QByteArray text;
  if (format == QLatin1String("tck")) {
    QByteArray data;
    const auto put = [&data](float v) { data.append(reinterpret_cast<const char*>(&v), sizeof v); };
    for (const auto& arc : arcs) {
      for (const auto& p : arc) put(p[0]), put(p[1]), put(p[2]);
      for (int i = 0; i < 3; ++i) put(std::numeric_limits<float>::quiet_NaN());
    }
    for (int i = 0; i < 3; ++i) put(std::numeric_limits<float>::infinity());
    QByteArray header = "mrtrix tracks\ndatatype: Float32LE\ncount: 8\nfile: . 64\nEND\n";
    header.append(QByteArray(64 - header.size(), ' '));
    return header + data;
  }
  if (format == QLatin1String("obj")) {
    int index = 1;
    for (const auto& arc : arcs) {
      QByteArray line = "l";
      for (const auto& p : arc) {
        text += "v " + QByteArray::number(p[0], 'g', 9) + " " + QByteArray::number(p[1], 'g', 9) + " " +
                QByteArray::number(p[2], 'g', 9) + "\n";
        line += " " + QByteArray::number(index++);
      }
      text += line + "\n";
    }
    return text;
  }
  text = QByteArray::number(int(arcs.size())) + "\n";
  for (const auto& arc : arcs) {
    text += QByteArray::number(int(arc.size())) + "\n";
    for (const auto& p : arc) {
      text += QByteArray::number(p[0], 'g', 9) + " " + QByteArray::number(p[1], 'g', 9) + " " +
              QByteArray::number(p[2], 'g', 9) + "\n";
    }
  }
  return text;
}

// The camera stands outside the sphere around the wire, looking at its centre: all in view.
bool framedFromOutside(const SubViewer* viewer) {
  const qglviewer::Camera* camera = viewer->camera();
  const qglviewer::Vec toCentre = camera->sceneCenter() - camera->position();
  const double cosine = (toCentre * camera->viewDirection()) / toCentre.norm();
  return toCentre.norm() > camera->sceneRadius() && cosine > 0.999999;
}

}  // namespace

void WindowLoadingTest::streamlineFilesAreFramedOnLoad_data() {
  QTest::addColumn<QStringList>("files");  // NAME.FORMAT, the arcs written in that format
  QTest::addColumn<bool>("framed");
  QTest::newRow(".tck") << QStringList{"arcs.tck"} << true;
  QTest::newRow(".obj") << QStringList{"arcs.obj"} << true;
  QTest::newRow("a curve file keeps the starting camera") << QStringList{"arcs.cve"} << false;
  QTest::newRow("a curve file and a .tck, coupled") << QStringList{"arcs.cve", "arcs.tck"} << true;
}

// A tractogram opened with the starting camera inside it is a tangle (solid black when it is
// large): files of the streamline formats are framed as they load.
void WindowLoadingTest::streamlineFilesAreFramedOnLoad() {
  QFETCH(QStringList, files);
  QFETCH(bool, framed);
  QStringList paths;
  for (const QString& file : files) {
    paths << path(file);
    QVERIFY(writeFile(paths.back(), arcsAs(QFileInfo(file).suffix())));
  }
  groupViewer window;
  FdCapture out(1);
  window.loadFiles(paths);
  out.finish();
  QCOMPARE(int(window.viewers.size()), files.size());
  // The starting camera sees the arcs (the curve file keeps it): only the format decides.
  QVERIFY(showAndSettle(window));
  for (SubViewer* viewer : window.viewers) {
    QCOMPARE(framedFromOutside(viewer), framed);
    QVERIFY(sameBits(frameMatrix(viewer), frameMatrix(window.viewers.front())));
    QVERIFY2(drawnPixels(viewer) > 0, qPrintable(viewer->sourcePath));
  }
  if (!framed) {
    const std::array<double, 16> m = frameMatrix(window.viewers.front());
    QVERIFY(std::fabs(m[14] - 1.0 / std::sin(std::acos(-1.0) / 8.0)) < 1e-12);
  }
}

void WindowLoadingTest::fitViewFramesEveryViewer_data() {
  QTest::addColumn<QStringList>("centres");
  QTest::newRow("one wire") << QStringList{"0.2 -0.3 0.1"};
  QTest::newRow("three coupled wires") << QStringList{"0.2 -0.3 0.1", "5 5 5", "-3 1 0"};
}

// Cameras turned away from their wires: Fit View brings every wire back, and coupled viewers
// get one and the same camera.
void WindowLoadingTest::fitViewFramesEveryViewer() {
  QFETCH(QStringList, centres);
  groupViewer window;
  QVERIFY(loadWiresAround(window, centres));
  QVERIFY(showAndSettle(window));
  for (SubViewer* viewer : window.viewers) {
    viewer->camera()->setPosition(qglviewer::Vec(0.0, 0.0, 100.0));
    viewer->camera()->setViewDirection(qglviewer::Vec(0.0, 0.0, 1.0));
    QCOMPARE(drawnPixels(viewer), 0);
  }
  window.fitViewAction->trigger();
  for (SubViewer* viewer : window.viewers) {
    QVERIFY2(drawnPixels(viewer) > 0, qPrintable(viewer->sourcePath));
    QVERIFY(sameBits(frameMatrix(viewer), frameMatrix(window.viewers.front())));
  }
}

// Fit View puts two crossing 100 mm lines across 90 % of the side of the viewer they reach
// first, centred, whatever the camera looked at before.
void WindowLoadingTest::fitViewFramesTightly() {
  QVERIFY(writeFile(path("crossing.cve"), "2\n2\n-50 0 0\n50 0 0\n2\n0 -50 0\n0 50 0\n"));
  groupViewer window;
  FdCapture out(1);
  window.loadFiles({path("crossing.cve")});
  out.finish();
  QVERIFY(showAndSettle(window));
  SubViewer* viewer = window.viewers.front();
  viewer->camera()->setPosition(qglviewer::Vec(30.0, -20.0, 900.0));
  window.fitViewAction->trigger();
  const QImage image = viewer->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
  QRect box;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if ((image.pixel(x, y) & 0xffffff) != (viewer->backColor.rgb() & 0xffffff)) box |= QRect(x, y, 1, 1);
  const bool byHeight = image.width() >= image.height();
  const int side = byHeight ? image.height() : image.width();
  const int spanned = byHeight ? box.height() : box.width();
  QVERIFY2(std::abs(spanned - 0.9 * side) <= 2.0, qPrintable(QString("%1 of %2").arg(spanned).arg(side)));
  QVERIFY(std::abs(box.left() - (image.width() - 1 - box.right())) <= 1);
  QVERIFY(std::abs(box.top() - (image.height() - 1 - box.bottom())) <= 1);
}

// R in one viewer of a group frames it, and the others follow as after a mouse move.
void WindowLoadingTest::fitKeyFramesTheCoupledViewers() {
  QVERIFY(writeFile(path("near.cve"), curveAround(0.2, -0.3, 0.1)));
  QVERIFY(writeFile(path("other.cve"), curveAround(-0.5, 0.3, 0.0)));
  groupViewer window;
  FdCapture out(1);
  window.loadFiles({path("near.cve"), path("other.cve")});
  out.finish();
  QVERIFY(showAndSettle(window));
  for (SubViewer* viewer : window.viewers) {
    viewer->camera()->setPosition(qglviewer::Vec(0.0, 0.0, 100.0));
    viewer->camera()->setViewDirection(qglviewer::Vec(0.0, 0.0, 1.0));
    QCOMPARE(drawnPixels(viewer), 0);
  }
  QTest::keyClick(window.viewers.back(), Qt::Key_R);
  for (SubViewer* viewer : window.viewers) QVERIFY2(drawnPixels(viewer) > 0, qPrintable(viewer->sourcePath));
  // Another key does not frame.
  window.viewers.front()->camera()->setPosition(qglviewer::Vec(0.0, 0.0, 100.0));
  QTest::keyClick(window.viewers.front(), Qt::Key_Y);
  QCOMPARE(drawnPixels(window.viewers.front()), 0);
}

void WindowLoadingTest::drops_data() {
  QTest::addColumn<QStringList>("urls");     // FILE:name for a local file, anything else as is
  QTest::addColumn<bool>("ontoViewer");      // dropped onto the viewer of an earlier load
  QTest::addColumn<QString>("title");        // after the drop
  QTest::addColumn<int>("viewerCount");
  QTest::newRow("two files onto the window") << QStringList{"FILE:a.cve", "FILE:b.cve"} << false << "2 files" << 2;
  QTest::newRow("two files onto a viewer") << QStringList{"FILE:a.cve", "FILE:b.cve"} << true << "2 files" << 2;
  QTest::newRow("a group") << QStringList{"FILE:set.grp"} << true << "set.grp" << 2;
  QTest::newRow("one curve file") << QStringList{"FILE:b.cve"} << true << "b.cve" << 1;
  QTest::newRow("no local file: refused") << QStringList{"https://example.org/a.cve"} << true << "a.cve" << 1;
}

// Files dropped on the window (or on any viewer in it) load as the command line loads them.
void WindowLoadingTest::drops() {
  QFETCH(QStringList, urls);
  QFETCH(bool, ontoViewer);
  QFETCH(QString, title);
  QFETCH(int, viewerCount);
  groupViewer window;
  FdCapture out(1);
  window.loadFiles({path("a.cve")});
  QVERIFY(showAndSettle(window));

  QList<QUrl> list;
  for (const QString& url : urls) {
    list << (url.startsWith("FILE:") ? QUrl::fromLocalFile(path(url.mid(5))) : QUrl(url));
  }
  QMimeData mime;
  mime.setUrls(list);
  QWidget* target = ontoViewer ? static_cast<QWidget*>(window.viewers.front()) : &window;
  const QPoint where = target->rect().center();
  const bool local = urls.front().startsWith("FILE:");
  QDragEnterEvent enter(where, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  QCOMPARE(enter.isAccepted(), local);
  if (local) {
    QDropEvent drop(where, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    QVERIFY(drop.isAccepted());
  }
  QTRY_COMPARE(window.windowTitle(), title);
  QTest::qWait(50);
  out.finish();
  QCOMPARE(int(window.viewers.size()), viewerCount);
  QCOMPARE(window.grid->count(), viewerCount);
}

void WindowLoadingTest::openFiles_data() {
  QTest::addColumn<QString>("typed");  // empty: cancel
  QTest::addColumn<QString>("title");
  QTest::addColumn<int>("viewerCount");
  QTest::newRow("two files") << "\"a.cve\" \"b.cve\"" << "2 files" << 2;
  QTest::newRow("one file") << "\"b.cve\"" << "b.cve" << 1;
  QTest::newRow("cancelled: the window keeps its wire") << "" << "a.cve" << 1;
}

// "Open Files…": Qt's dialog over the window, every readable format and all files offered,
// several files chosen at once; they load as on the command line.
void WindowLoadingTest::openFiles() {
  QFETCH(QString, typed);
  QFETCH(QString, title);
  QFETCH(int, viewerCount);
  groupViewer window;
  FdCapture out(1);
  window.loadFiles({path("a.cve")});
  ModalDriver driver([&](QDialog* dialog) {
    if (typed.isEmpty()) {
      cancel()(dialog);
      return;
    }
    if (auto* files = qobject_cast<QFileDialog*>(dialog)) files->setDirectory(dir_->path());
    chooseFile(typed)(dialog);
  });
  window.openFilesAction->trigger();
  out.finish();
  QVERIFY(driver.seen().seen);
  QCOMPARE(driver.seen().title, QStringLiteral("Open Files"));
  QCOMPARE(driver.seen().nameFilters, (QStringList{curveFileDialogFilter(), "All files (*)"}));
  QVERIFY(driver.seen().hasParent);
  QCOMPARE(window.windowTitle(), title);
  QCOMPARE(int(window.viewers.size()), viewerCount);
}

// "Load Curve Group…" is callLoadGroups itself: its dialog, its lines, its grid.
void WindowLoadingTest::loadCurveGroupEntry() {
  groupViewer window;
  ModalDriver driver(chooseFile(path("set.grp")));
  FdCapture out(1);
  window.loadGroupAction->trigger();
  const QByteArray printed = out.finish();
  QVERIFY(driver.seen().seen);
  QCOMPARE(driver.seen().title, QStringLiteral("load curve group"));
  QCOMPARE(driver.seen().nameFilters, QStringList{"*.grp"});
  QVERIFY(!driver.seen().hasParent);
  QCOMPARE(printed, "png_file : " + dir_->path().toUtf8() + "/set.png\na.cve\npng file : a.png\n1\n4\n"
                    "b.cve\npng file : b.png\n2\n3\n5\n");
  QCOMPARE(int(window.viewers.size()), 2);
  QCOMPARE(totalConnections(window), 2);
}

void WindowLoadingTest::cancelledLoadNamesNothing_data() {
  QTest::addColumn<QByteArray>("slot");
  QTest::newRow("Load Wire") << QByteArray("callLoadWire");
  QTest::newRow("callLoadGroups") << QByteArray("callLoadGroups");
}

// The slots empty the window before their dialog; cancelled, neither the title nor the
// status line still tells of the load that is gone.
void WindowLoadingTest::cancelledLoadNamesNothing() {
  QFETCH(QByteArray, slot);
  groupViewer window;
  FdCapture out(1);
  window.loadFiles({path("a.cve")});
  out.finish();
  QCOMPARE(window.windowTitle(), QStringLiteral("a.cve"));
  ModalDriver driver(cancel());
  QVERIFY(QMetaObject::invokeMethod(&window, slot.constData()));
  QVERIFY(driver.seen().seen);
  QVERIFY(window.viewers.empty());
  QCOMPARE(window.windowTitle(), QString());
  QCOMPARE(window.statusText(), QString());
}

// While a file is read and built the cursor is the wait cursor (seen from a timer that the
// load's progress lets run); afterwards it is the window's own again.
void WindowLoadingTest::waitCursorDuringALoad() {
  QList<int> counts;
  for (int i = 0; i < 3000; ++i) counts << 20;
  QVERIFY(writeFile(path("many.cve"), curveText(counts)));
  groupViewer window;
  QVERIFY(showAndSettle(window));
  QList<int> seen;
  QTimer watch;
  connect(&watch, &QTimer::timeout, [&] {
    const QCursor* cursor = QApplication::overrideCursor();
    seen << (cursor != nullptr ? int(cursor->shape()) : -1);
  });
  watch.start(0);
  FdCapture out(1);
  window.loadFiles({path("many.cve")});
  out.finish();
  watch.stop();
  QVERIFY(!seen.isEmpty());
  QVERIFY(seen.contains(int(Qt::WaitCursor)));
  QVERIFY(QApplication::overrideCursor() == nullptr);
}

void WindowLoadingTest::quitEntry() {
  groupViewer window;
  QVERIFY(showAndSettle(window));
  window.quitAction->trigger();
  QVERIFY(!window.isVisible());
}

// H in a viewer opens the viewer library's help window with this program's own text.
void WindowLoadingTest::helpDescribesTheProgram() {
  groupViewer window;
  FdCapture out(1);
  window.loadFiles({path("a.cve")});
  out.finish();
  QVERIFY(showAndSettle(window));
  SubViewer* viewer = window.viewers.front();
  QTest::keyClick(viewer, Qt::Key_H);
  // The library's help window is a top-level tab widget of its own.
  QTabWidget* help = nullptr;
  QTRY_VERIFY((help = visibleHelpWindow()) != nullptr);
  QStringList pages;
  for (int i = 0; i < help->count(); ++i) {
    auto* page = qobject_cast<QTextEdit*>(help->widget(i));
    pages << (page != nullptr ? page->toPlainText() : QString());
  }
  QVERIFY(!pages.isEmpty());
  const QString all = pages.join('\n');
  QVERIFY(!all.contains("No help available"));
  for (const char* topic : {"Load Wire", "Load Curve Group", "Open Files", "Quit", "wire color",
                            "background color", "Fit View", "R", "Left button", "wheel"}) {
    QVERIFY2(pages.front().contains(QLatin1String(topic)), qPrintable(pages.front()));
  }
  // The keyboard page lists the framing key beside the library's own.
  QVERIFY2(all.contains("Frames the whole wire"), qPrintable(all));
  help->close();
}

WIREVIEWER_GUI_TEST_MAIN(WindowLoadingTest)

#include "tst_window_loading.moc"

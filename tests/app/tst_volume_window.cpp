// Volumes under the curves in the real window: File > Open Volume… through Qt's own dialog,
// the status line's transform chain, the slices' depth against the curves read from the
// viewer's pixels on both drawing paths, the plane keys and their status, a bad volume that
// leaves the curves, and --volume on the command line.
#include <QAction>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QtTest>

#include "command_line.h"
#include "group_viewer.h"
#include "gui_test_main.h"
#include "key_typing.h"
#include "sub_viewer.h"
#include "test_support.h"
#include "volume_drawing.h"
#include "volume_fixtures.h"
#include "volume_menu.h"

using namespace testing_support;
using namespace volume_fixtures;

namespace {

QStringList entryTexts(QMenu* menu) {
  QStringList texts;
  for (QAction* action : menu->actions())
    if (!action->isSeparator()) texts << action->text() + " " + action->shortcut().toString();
  return texts;
}

int blackInTopHalf(const QImage& picture) {
  const QImage image = picture.convertToFormat(QImage::Format_RGB32);
  int count = 0;
  for (int y = 0; y < image.height() / 2 - 4; ++y)
    for (int x = 0; x < image.width(); ++x) count += qGray(image.pixel(x, y)) < 40 ? 1 : 0;
  return count;
}

}  // namespace

class TestVolumeWindow : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void entries();
  void openedThroughTheDialog();
  void depthAgainstTheCurves_data();
  void depthAgainstTheCurves();
  void planeKeysAndStatus();
  void badVolumeKeepsTheCurves();
  void commandLine();
  void dropped();
  void nextVolumeOfA4dFile();

 private:
  QTemporaryDir dir_;
  QString cube_, curves_;
};

void TestVolumeWindow::initTestCase() {
  QVERIFY(dir_.isValid());
  cube_ = dir_.filePath(QStringLiteral("cube.nii"));
  QVERIFY(writeCube(cube_, 200));
  curves_ = dir_.filePath(QStringLiteral("curves.tck"));
  QVERIFY(writeFile(curves_, tck({{-4.0f, 3.0f}, {4.0f, -3.0f}})));
}

void TestVolumeWindow::entries() {
  groupViewer window;
  QMenu* fileMenu = window.menuBar()->actions().front()->menu();
  const QStringList file = entryTexts(fileMenu);
  QCOMPARE(file.mid(file.size() - 2), (QStringList{QString::fromUtf8("Open Volume\u2026 "), "Quit Ctrl+Q"}));
  const QStringList view = entryTexts(window.viewMenu);
  QCOMPARE(view.mid(view.size() - 7),
           (QStringList{"Axial Slice Z", "Coronal Slice Y", "Sagittal Slice X", "Slice Forward ]", "Slice Back [",
                        "Trilinear Slices ", "Next Volume V"}));
}

void TestVolumeWindow::openedThroughTheDialog() {
  groupViewer window;
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  window.loadFiles({curves_});
  ModalDriver driver(chooseFile(cube_));
  window.volumeMenu()->actions().openVolume->trigger();
  QVERIFY(driver.seen().seen);
  QVERIFY(window.viewers.front()->volumeSlices != nullptr);
  QCOMPARE(window.statusText(), QStringLiteral("cube.nii: 21 x 21 x 21 voxels, placed by its sform"));
}

void TestVolumeWindow::depthAgainstTheCurves_data() {
  QTest::addColumn<QString>("path");
  QTest::newRow("model") << "model";
  QTest::newRow("store") << "store";
}

void TestVolumeWindow::depthAgainstTheCurves() {
  QFETCH(QString, path);
  qputenv("WIREVIEWER_LOAD_PATH", path.toUtf8());
  groupViewer window;
  window.resize(600, 600);
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  window.loadFiles({curves_});
  qunsetenv("WIREVIEWER_LOAD_PATH");
  QCOMPARE(window.viewers.size(), std::size_t{1});
  SubViewer* viewer = window.viewers.front();
  QCOMPARE(viewer->showsModel(), path == "model");
  VolumeMenu& volumes = *window.volumeMenu();
  volumes.settings.windowGiven = true;
  volumes.settings.low = 0;
  volumes.settings.high = 250;
  QVERIFY(volumes.openVolume(cube_.toStdString()));
  // The axial plane alone, through z = 0, looked down on.
  QVERIFY(typeKey(viewer, Qt::Key_Y));
  QVERIFY(typeKey(viewer, Qt::Key_X));
  QVERIFY(typeKey(viewer, Qt::Key_1, Qt::ControlModifier));
  const Counts c = countPixels(viewer->grabFramebuffer());
  QVERIFY2(std::abs(c.sliceGrey - 204) <= 3, qPrintable(QString::number(c.sliceGrey)));
  QVERIFY2(c.blackOverSliceBottom > 20, "the curve in front of the slice is drawn over it");
  QVERIFY2(c.blackBesideTop > 10, "the curve behind the slice is drawn beside it");
  QCOMPARE(c.blackOverSliceTop + c.greyOverSliceTop, 0);
  // Hidden, the axial plane leaves the curve behind it seen whole.
  const int before = blackInTopHalf(viewer->grabFramebuffer());
  QVERIFY(typeKey(viewer, Qt::Key_Z));
  QVERIFY(!viewer->volumeSlices->settings.planes.front().shown);
  QVERIFY2(blackInTopHalf(viewer->grabFramebuffer()) > before + 20, "the hidden slice hides nothing");
}

void TestVolumeWindow::planeKeysAndStatus() {
  groupViewer window;
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  window.loadFiles({curves_});
  QVERIFY(window.volumeMenu()->openVolume(cube_.toStdString()));
  SubViewer* viewer = window.viewers.front();
  // The axial plane was last chosen: ] moves it a voxel up, [ back.
  QVERIFY(typeKey(viewer, Qt::Key_BracketRight));
  QCOMPARE(window.statusText(), QStringLiteral("axial slice at z = 1.0 mm (voxel 10.0, 10.0, 11.0)"));
  QVERIFY(typeKey(viewer, Qt::Key_BracketLeft));
  QVERIFY(typeKey(viewer, Qt::Key_BracketLeft));
  QCOMPARE(window.statusText(), QStringLiteral("axial slice at z = -1.0 mm (voxel 10.0, 10.0, 9.0)"));
  // Choosing the sagittal plane (hiding it) makes it the one moved.
  QVERIFY(typeKey(viewer, Qt::Key_X));
  QCOMPARE(window.statusText(), QStringLiteral("sagittal slice at x = 0.0 mm (voxel 10.0, 10.0, 10.0), hidden"));
  for (int i = 0; i < 30; ++i) QVERIFY(typeKey(viewer, Qt::Key_BracketRight));
  // It stops at the volume's edge.
  QCOMPARE(window.statusText(), QStringLiteral("sagittal slice at x = 10.5 mm (voxel 20.5, 10.0, 10.0), hidden"));
}

void TestVolumeWindow::badVolumeKeepsTheCurves() {
  groupViewer window;
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  window.loadFiles({curves_});
  const std::size_t curves = window.viewers.front()->curveCount();
  const QString broken = dir_.filePath(QStringLiteral("broken.nii"));
  QVERIFY(writeFile(broken, QByteArray(200, 'x')));
  FdCapture err(2);
  QVERIFY(!window.volumeMenu()->openVolume(broken.toStdString()));
  QVERIFY(err.finish().contains("broken.nii: it is not a NIfTI-1 or NIfTI-2 file"));
  QVERIFY2(window.statusText().contains(QStringLiteral("broken.nii: it is not a NIfTI-1 or NIfTI-2 file")),
           qPrintable(window.statusText()));
  QCOMPARE(window.viewers.size(), std::size_t{1});
  QCOMPARE(window.viewers.front()->curveCount(), curves);
  QVERIFY(window.viewers.front()->volumeSlices == nullptr);
}

void TestVolumeWindow::commandLine() {
  ViewerArguments parsed = parseViewerArguments({"--volume", "t1.nii", "a.tck", "--volume=t2.nii.gz", "b.tck"});
  QVERIFY(parsed.outcome == ViewerArguments::Outcome::run);
  QCOMPARE(parsed.files, (QStringList{"a.tck", "b.tck"}));
  QCOMPARE(parsed.volumeArguments, (QList<int>{1, 3}));
  for (const QStringList& bad : {QStringList{"--volume"}, QStringList{"a.tck", "--volume="}}) {
    parsed = parseViewerArguments(bad);
    QVERIFY(parsed.outcome == ViewerArguments::Outcome::error);
    QVERIFY(parsed.message.startsWith("--volume wants a file name"));
  }
  // Paired with the viewers, or refused as a whole.
  groupViewer window;
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  window.loadFiles({curves_, curves_});
  QVERIFY(!window.volumeMenu()->openVolumes({cube_.toStdString(), cube_.toStdString(), cube_.toStdString()}));
  QVERIFY(window.statusText().startsWith("--volume is given 3 times for 2 viewers"));
  QVERIFY(window.volumeMenu()->openVolumes({cube_.toStdString(), cube_.toStdString()}));
  for (SubViewer* viewer : window.viewers) QVERIFY(viewer->volumeSlices != nullptr);
}

void TestVolumeWindow::dropped() {
  groupViewer window;
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  // Curves and a volume dropped together: the curves load, the volume goes under them.
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(curves_), QUrl::fromLocalFile(cube_)});
  const QPoint where = window.rect().center();
  QDragEnterEvent enter(where, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&window, &enter);
  QDropEvent drop(where, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&window, &drop);
  QVERIFY(drop.isAccepted());
  QTRY_COMPARE(window.viewers.size(), std::size_t{1});
  QTRY_VERIFY(window.viewers.front()->volumeSlices != nullptr);
  QCOMPARE(window.statusText(), QStringLiteral("cube.nii: 21 x 21 x 21 voxels, placed by its sform"));
}

void TestVolumeWindow::nextVolumeOfA4dFile() {
  const QString path = dir_.filePath(QStringLiteral("series.nii.gz"));
  const QString script = QStringLiteral(
                             "import numpy as np, nibabel as nib\n"
                             "d = np.stack([np.full((5, 5, 5), v, np.int16) for v in (10, 20, 30)], axis=-1)\n"
                             "nib.save(nib.Nifti1Image(d, np.eye(4)), '%1')\n")
                             .arg(path);
  const ProgramRun made = runProgram(QStringLiteral("/usr/bin/python3"), {"-c", script}, dir_.path());
  QVERIFY2(!made.crashed && made.exitCode == 0, made.err.constData());
  groupViewer window;
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  window.loadFiles({curves_});
  QVERIFY(window.volumeMenu()->openVolume(path.toStdString()));
  SubViewer* viewer = window.viewers.front();
  for (const int expected : {20, 30, 10}) {
    QVERIFY(typeKey(viewer, Qt::Key_V));
    QCOMPARE(viewer->volumeSlices->volume().value(2, 2, 2), double(expected));
    QCOMPARE(window.statusText(), QStringLiteral("series.nii.gz: volume %1 of 3").arg(expected / 10));
  }
}

WIREVIEWER_GUI_TEST_MAIN(TestVolumeWindow)
#include "tst_volume_window.moc"

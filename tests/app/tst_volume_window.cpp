// Volumes under the curves in the real window: File > Open Volume… through Qt's own dialog,
// the status line's transform chain, the slices' depth against the curves read from the
// viewer's pixels on both drawing paths, the plane keys and their status, a bad volume that
// leaves the curves, and --volume on the command line.
#include <QAction>
#include <QDoubleSpinBox>
#include <QDropEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMap>
#include <QPushButton>
#include <QTextBrowser>
#include <QRegularExpression>
#include <QMimeData>
#include <QUrl>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <tuple>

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

// A 4D file of three 5^3 volumes, each of one value: 10, 20, 30, as nibabel writes it.
bool writeSeries(const QString& path) {
  const QString script = QStringLiteral(
                             "import numpy as np, nibabel as nib\n"
                             "d = np.stack([np.full((5, 5, 5), v, np.int16) for v in (10, 20, 30)], axis=-1)\n"
                             "nib.save(nib.Nifti1Image(d, np.eye(4)), '%1')\n")
                             .arg(path);
  const ProgramRun made = runProgram(QStringLiteral("/usr/bin/python3"), {"-c", script}, QStringLiteral("."));
  if (made.crashed || made.exitCode != 0) qWarning("%s", made.err.constData());
  return !made.crashed && made.exitCode == 0;
}

// The commonest colour of the viewer's middle row that is neither the white around the slice
// nor the black of the curves.
QColor sliceColour(const QImage& picture) {
  const QImage image = picture.convertToFormat(QImage::Format_RGB32);
  QMap<QRgb, int> counts;
  for (int x = 0; x < image.width(); ++x) {
    const QRgb c = image.pixel(x, image.height() / 2);
    if (qGray(c) > 20 && qGray(c) < 250) ++counts[c];
  }
  QRgb commonest = qRgb(255, 255, 255);
  int most = 0;
  for (auto it = counts.cbegin(); it != counts.cend(); ++it)
    if (it.value() > most) std::tie(commonest, most) = std::make_pair(it.key(), it.value());
  return QColor(commonest);
}

bool near(const QColor& c, int red, int green, int blue, int within = 3) {
  return std::abs(c.red() - red) <= within && std::abs(c.green() - green) <= within && std::abs(c.blue() - blue) <= within;
}

QString shown(const QColor& c) { return QStringLiteral("%1,%2,%3").arg(c.red()).arg(c.green()).arg(c.blue()); }

void sendMouse(QWidget* to, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held,
               Qt::KeyboardModifiers modifiers) {
  QMouseEvent event(type, at, button, held, modifiers);
  QApplication::sendEvent(to, &event);
}

// A drag from `from` to `to` with `button` held, in four steps.
void drag(QWidget* viewer, QPoint from, QPoint to, Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
  sendMouse(viewer, QEvent::MouseButtonPress, from, button, button, modifiers);
  for (int step = 1; step <= 4; ++step)
    sendMouse(viewer, QEvent::MouseMove, from + (to - from) * step / 4, Qt::NoButton, button, modifiers);
  sendMouse(viewer, QEvent::MouseButtonRelease, to, button, Qt::NoButton, modifiers);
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
  void intensityThroughTheDialog();
  void colormapsAndOpacity_data();
  void colormapsAndOpacity();
  void rightDragChangesTheWindow();
  void shiftDragMovesThePlane_data();
  void shiftDragMovesThePlane();
  void groupVolumesAndLinks();
  void groupWithAMissingVolume();
  void viewFilesKeepTheVolumeSettings();
  void viewFileKeepsTheVolumeOfA4dFile();
  void aboutDataNamesTheAffine_data();
  void aboutDataNamesTheAffine();

 private:
  // A window with the curves and the ramp under them, its axial plane alone, looked down on.
  // `path`: the drawing path the curves load on ("model" or "store").
  void openRamp(groupViewer& window, const QByteArray& path = "model");
  QTemporaryDir dir_;
  QString cube_, curves_, ramp_;
  double automaticLow_ = 0, automaticHigh_ = 0;  // numpy's 2nd and 98th percentile of the ramp
};

void TestVolumeWindow::initTestCase() {
  QVERIFY(dir_.isValid());
  cube_ = dir_.filePath(QStringLiteral("cube.nii"));
  QVERIFY(writeCube(cube_, 200));
  curves_ = dir_.filePath(QStringLiteral("curves.tck"));
  QVERIFY(writeFile(curves_, tck({{-4.0f, 3.0f}, {4.0f, -3.0f}})));
  // 10 k at voxel (i, j, k), placed as the cube is: the value at z mm is 10 (z + 10).
  ramp_ = dir_.filePath(QStringLiteral("ramp.nii"));
  const QString script = QStringLiteral(
                             "import numpy as np, nibabel as nib\n"
                             "a = np.eye(4); a[:3, 3] = -10\n"
                             "d = np.broadcast_to(10 * np.arange(21, dtype=np.uint8), (21, 21, 21)).copy()\n"
                             "nib.save(nib.Nifti1Image(d, a), '%1')\n"
                             "print(*np.percentile(d.astype(np.float32), [2, 98]))\n")
                             .arg(ramp_);
  const ProgramRun made = runProgram(QStringLiteral("/usr/bin/python3"), {"-c", script}, dir_.path());
  QVERIFY2(!made.crashed && made.exitCode == 0, made.err.constData());
  const QList<QByteArray> percentiles = made.out.trimmed().split(' ');
  QCOMPARE(percentiles.size(), 2);
  automaticLow_ = percentiles[0].toDouble();
  automaticHigh_ = percentiles[1].toDouble();
}

void TestVolumeWindow::openRamp(groupViewer& window, const QByteArray& path) {
  window.resize(600, 600);
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  qputenv("WIREVIEWER_LOAD_PATH", path);
  window.loadFiles({curves_});
  qunsetenv("WIREVIEWER_LOAD_PATH");
  QCOMPARE(window.viewers.front()->showsModel(), path == "model");
  QVERIFY(window.volumeMenu()->openVolume(ramp_.toStdString()));
  SubViewer* viewer = window.viewers.front();
  QVERIFY(typeKey(viewer, Qt::Key_Y));
  QVERIFY(typeKey(viewer, Qt::Key_X));
  QVERIFY(typeKey(viewer, Qt::Key_1, Qt::ControlModifier));
}

// Volume > Intensity…: the automatic window shown as numpy gives it, a typed window, and the
// Automatic button; the slice at z = 0 (value 100) read from the pixels each time.
void TestVolumeWindow::intensityThroughTheDialog() {
  groupViewer window;
  openRamp(window);
  SubViewer* viewer = window.viewers.front();
  QString automaticText;
  {
    ModalDriver driver([&automaticText](QDialog* dialog) {
      if (auto* label = dialog->findChild<QLabel*>(QStringLiteral("automaticRange"))) automaticText = label->text();
      auto* low = dialog->findChild<QDoubleSpinBox*>(QStringLiteral("low"));
      auto* high = dialog->findChild<QDoubleSpinBox*>(QStringLiteral("high"));
      if (low == nullptr || high == nullptr) return dialog->reject();
      high->setValue(150);
      low->setValue(50);
      dialog->accept();
    });
    window.volumeMenu()->actions().intensity->trigger();
    QVERIFY(driver.seen().seen);
    QCOMPARE(driver.seen().title, QStringLiteral("Intensity"));
  }
  QCOMPARE(automaticText, QStringLiteral("%1 to %2 (2nd to 98th percentile)")
                              .arg(QString::number(automaticLow_, 'g', 6), QString::number(automaticHigh_, 'g', 6)));
  QCOMPARE(window.statusText(), QStringLiteral("ramp.nii intensity window: 50 to 150"));
  QColor c = sliceColour(viewer->grabFramebuffer());
  QVERIFY2(near(c, 128, 128, 128), qPrintable(shown(c)));
  // Automatic, and OK.
  {
    ModalDriver driver([](QDialog* dialog) {
      if (auto* automatic = dialog->findChild<QPushButton*>(QStringLiteral("automatic"))) automatic->click();
      dialog->accept();
    });
    window.volumeMenu()->actions().intensity->trigger();
    QVERIFY(driver.seen().seen);
  }
  const int grey = static_cast<int>(std::lround(255 * (100 - automaticLow_) / (automaticHigh_ - automaticLow_)));
  c = sliceColour(viewer->grabFramebuffer());
  QVERIFY2(near(c, grey, grey, grey), qPrintable(shown(c) + " against " + QString::number(grey)));
  // LOW not below HIGH: OK is off.
  {
    bool okEnabled = true;
    ModalDriver driver([&okEnabled](QDialog* dialog) {
      auto* low = dialog->findChild<QDoubleSpinBox*>(QStringLiteral("low"));
      auto* high = dialog->findChild<QDoubleSpinBox*>(QStringLiteral("high"));
      if (low != nullptr && high != nullptr) {
        low->setValue(90);
        high->setValue(90);
      }
      for (QPushButton* button : dialog->findChildren<QPushButton*>())
        if (button->text().contains(QLatin1String("OK"))) okEnabled = button->isEnabled();
      dialog->reject();
    });
    window.volumeMenu()->actions().intensity->trigger();
    QVERIFY(driver.seen().seen);
    QVERIFY(!okEnabled);
  }
}

void TestVolumeWindow::colormapsAndOpacity_data() {
  QTest::addColumn<QString>("map");
  QTest::addColumn<double>("opacity");  // < 0: not set
  QTest::addColumn<QColor>("expected");
  // The middle of each map (value 100 in the window 50 to 150): viridis's published midpoint
  // #21918c, the light grey at the middle of Moreland's cool-warm map, mid grey.
  QTest::newRow("grey") << "grey" << -1.0 << QColor(128, 128, 128);
  QTest::newRow("viridis") << "viridis" << -1.0 << QColor(0x21, 0x91, 0x8c);
  QTest::newRow("diverging") << "diverging" << -1.0 << QColor(221, 221, 221);
  // Half over the white background.
  QTest::newRow("grey, half opaque") << "grey" << 0.5 << QColor(191, 191, 191);
  QTest::newRow("viridis, a quarter opaque") << "viridis" << 0.25 << QColor(200, 228, 226);
}

void TestVolumeWindow::colormapsAndOpacity() {
  QFETCH(QString, map);
  QFETCH(double, opacity);
  QFETCH(QColor, expected);
  groupViewer window;
  openRamp(window);
  SubViewer* viewer = window.viewers.front();
  const VolumeMenu::Actions& a = window.volumeMenu()->actions();
  QStringList entries;
  for (QAction* action : a.menu->actions()) entries << action->text();
  QCOMPARE(entries, (QStringList{QString::fromUtf8("Intensity…"), "Colormap", QString::fromUtf8("Opacity…")}));
  QCOMPARE(window.menuBar()->actions().at(window.menuBar()->actions().size() - 2), a.menu->menuAction());
  QVERIFY(a.grey->isChecked());
  window.volumeMenu()->setWindow(viewer, 50, 150);
  (map == "viridis" ? a.viridis : map == "diverging" ? a.diverging : a.grey)->trigger();
  if (opacity >= 0) {
    ModalDriver driver([opacity](QDialog* dialog) {
      if (auto* field = dialog->findChild<QDoubleSpinBox*>()) field->setValue(opacity);
      dialog->accept();
    });
    a.opacity->trigger();
    QVERIFY(driver.seen().seen);
    QCOMPARE(window.statusText(), QStringLiteral("slice opacity: %1").arg(opacity));
  }
  const QColor c = sliceColour(viewer->grabFramebuffer());
  QVERIFY2(near(c, expected.red(), expected.green(), expected.blue()), qPrintable(shown(c)));
}

// Right drag on the slice: to the right, the level rises by the window's width per viewer
// width; upwards, a quarter of the height doubles the width. Off the slice it moves the
// camera and leaves the window.
void TestVolumeWindow::rightDragChangesTheWindow() {
  groupViewer window;
  openRamp(window);
  SubViewer* viewer = window.viewers.front();
  VolumeMenu& volumes = *window.volumeMenu();
  volumes.setWindow(viewer, 50, 150);
  const QPoint centre = viewer->rect().center();
  const int dx = viewer->width() / 4;
  drag(viewer, centre, centre + QPoint(dx, 0), Qt::RightButton, Qt::NoModifier);
  const double level = 100 + 100.0 * dx / viewer->width();
  const SliceSettings& s = viewer->volumeSlices->settings;
  QVERIFY2(std::abs(s.low - (level - 50)) < 1e-9 && std::abs(s.high - (level + 50)) < 1e-9,
           qPrintable(QStringLiteral("%1 to %2").arg(s.low).arg(s.high)));
  int grey = static_cast<int>(std::lround(255 * (100 - (level - 50)) / 100));
  QColor c = sliceColour(viewer->grabFramebuffer());
  QVERIFY2(near(c, grey, grey, grey), qPrintable(shown(c) + " against " + QString::number(grey)));
  // Upwards by a quarter of the height: twice as wide about the same level.
  const int dy = viewer->height() / 4;
  drag(viewer, centre, centre - QPoint(0, dy), Qt::RightButton, Qt::NoModifier);
  const double width = 100 * std::exp2(4.0 * dy / viewer->height());
  QVERIFY2(std::abs(s.low - (level - width / 2)) < 1e-9 && std::abs(s.high - (level + width / 2)) < 1e-9,
           qPrintable(QStringLiteral("%1 to %2").arg(s.low).arg(s.high)));
  grey = static_cast<int>(std::lround(255 * (100 - (level - width / 2)) / width));
  c = sliceColour(viewer->grabFramebuffer());
  QVERIFY2(near(c, grey, grey, grey), qPrintable(shown(c) + " against " + QString::number(grey)));
  // Off the slice (a corner of the viewer): the camera's drag, the window kept.
  const double low = s.low;
  const qglviewer::Vec before = viewer->camera()->position();
  drag(viewer, QPoint(4, 4), QPoint(40, 30), Qt::RightButton, Qt::NoModifier);
  QCOMPARE(s.low, low);
  QVERIFY((viewer->camera()->position() - before).norm() > 1e-6);
}

// Shift+left drag on the slice moves its plane (looked down on, upwards is up); the status
// line names it, in mm and in voxels, and the slice's grey is the ramp's value there.
void TestVolumeWindow::shiftDragMovesThePlane_data() {
  QTest::addColumn<QByteArray>("path");
  QTest::newRow("model") << QByteArray("model");
  QTest::newRow("store") << QByteArray("store");
}

void TestVolumeWindow::shiftDragMovesThePlane() {
  QFETCH(QByteArray, path);
  groupViewer window;
  openRamp(window, path);
  SubViewer* viewer = window.viewers.front();
  window.volumeMenu()->setWindow(viewer, 0, 250);
  const qglviewer::Vec before = viewer->camera()->position();
  const QPoint centre = viewer->rect().center();
  drag(viewer, centre, centre - QPoint(0, 60), Qt::LeftButton, Qt::ShiftModifier);
  QCOMPARE((viewer->camera()->position() - before).norm(), 0.0);
  const QRegularExpressionMatch m =
      QRegularExpression(QStringLiteral("^axial slice at z = (-?[0-9.]+) mm \\(voxel 10\\.0, 10\\.0, (-?[0-9.]+)\\)$"))
          .match(window.statusText());
  QVERIFY2(m.hasMatch(), qPrintable(window.statusText()));
  const double z = m.captured(1).toDouble();
  QVERIFY2(z > 1.0 && z <= 10.5, qPrintable(window.statusText()));
  QVERIFY(std::abs(m.captured(2).toDouble() - (z + 10)) < 0.051);
  const double position = viewer->volumeSlices->settings.planes.front().position;
  QVERIFY(std::abs(position - z) <= 0.05);
  const int grey = static_cast<int>(std::lround(255 * 10 * (std::min(position, 10.0) + 10) / 250));
  const QColor c = sliceColour(viewer->grabFramebuffer());
  QVERIFY2(near(c, grey, grey, grey), qPrintable(shown(c) + " against " + QString::number(grey)));
  // Off the slice, Shift+drag does nothing to the planes.
  drag(viewer, QPoint(4, 4), QPoint(4, 80), Qt::LeftButton, Qt::ShiftModifier);
  QCOMPARE(viewer->volumeSlices->settings.planes.front().position, position);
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
  // The help lists the keys and the drags on a slice.
  window.keysAndMouseAction->trigger();
  QTextBrowser* help = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* browser = qobject_cast<QTextBrowser*>(w)) help = browser;
  QVERIFY(help != nullptr);
  const QString text = help->toPlainText();
  for (const char* line : {"Z, Y, X: a volume's axial, coronal and sagittal slice shown or hidden",
                           "] and [: the one last chosen a voxel forward or back", "V: the next volume of a 4D file",
                           "Shift + left drag moves its plane along its axis", "right drag sets the intensity window",
                           "Help > About Data"})
    QVERIFY2(text.contains(QString::fromLatin1(line)), line);
  help->close();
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
  QVERIFY(writeSeries(path));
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

// A group names a volume for the curve files after it: each viewer its own, read from its
// pixels. Linked (Link Cameras), a plane dragged in one viewer moves in the others, and the
// window follows in the viewers of the same volume; unlinked, only the viewer used changes.
void TestVolumeWindow::groupWithAMissingVolume() {
  const QString group = dir_.filePath(QStringLiteral("missing.grp"));
  QVERIFY(writeFile(group, "absent.nii curves.tck\n"));
  groupViewer window;
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  FdCapture err(2);
  window.loadFiles({group});
  const QByteArray said = err.finish();
  QCOMPARE(window.viewers.size(), std::size_t{1});
  QVERIFY(window.viewers.front()->curveCount() == 2);
  QVERIFY(window.viewers.front()->volumeSlices == nullptr);
  // One line of its own (the status line, when the bar cannot show it whole, follows it).
  QVERIFY2(said.startsWith(QFile::encodeName(dir_.filePath(QStringLiteral("absent.nii"))) + ": cannot open"), said.constData());
  const QList<QByteArray> lines = said.trimmed().split('\n');
  QVERIFY2(lines.size() == 1 || (lines.size() == 2 && lines[1].startsWith("wire-viewer: ")), said.constData());
  QVERIFY2(window.statusText().startsWith(QStringLiteral("missing.grp: 1 file, 2 curves")), qPrintable(window.statusText()));
  QVERIFY2(window.statusText().contains(QStringLiteral("absent.nii: ")), qPrintable(window.statusText()));
}

void TestVolumeWindow::groupVolumesAndLinks() {
  const QString group = dir_.filePath(QStringLiteral("both.grp"));
  QVERIFY(writeFile(group, "cube.nii curves.tck\nramp.nii curves.tck\n"));
  groupViewer window;
  window.resize(900, 500);
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  window.loadFiles({group});
  QCOMPARE(window.viewers.size(), std::size_t{2});
  QVERIFY2(window.statusText().startsWith(QStringLiteral("both.grp: 2 files, 4 curves")), qPrintable(window.statusText()));
  SubViewer* first = window.viewers[0];
  SubViewer* second = window.viewers[1];
  QVERIFY(first->volumeSlices && second->volumeSlices);
  QCOMPARE(first->volumeSlices->volume().value(3, 4, 5), 200.0);
  QCOMPARE(second->volumeSlices->volume().value(3, 4, 5), 50.0);
  VolumeMenu& volumes = *window.volumeMenu();
  QVERIFY(typeKey(first, Qt::Key_Y));
  QVERIFY(typeKey(first, Qt::Key_X));
  QVERIFY(typeKey(first, Qt::Key_1, Qt::ControlModifier));
  volumes.setWindow(first, 0, 250);
  volumes.setWindow(second, 0, 250);
  // The cube's 200 and the ramp's 100 at z = 0.
  QColor c = sliceColour(first->grabFramebuffer());
  QVERIFY2(near(c, 204, 204, 204), qPrintable(shown(c)));
  c = sliceColour(second->grabFramebuffer());
  QVERIFY2(near(c, 102, 102, 102), qPrintable(shown(c)));
  // Linked: the plane dragged in the first viewer moves in the second; the window of the
  // cube does not reach the ramp.
  const auto axialOf = [](SubViewer* viewer) { return viewer->volumeSlices->settings.planes.front().position; };
  const QPoint centre = first->rect().center();
  drag(first, centre, centre - QPoint(0, 40), Qt::LeftButton, Qt::ShiftModifier);
  QVERIFY(axialOf(first) > 1.0);
  QCOMPARE(axialOf(second), axialOf(first));
  drag(first, centre, centre + QPoint(first->width() / 4, 0), Qt::RightButton, Qt::NoModifier);
  QVERIFY(first->volumeSlices->settings.low > 0);
  QCOMPARE(second->volumeSlices->settings.low, 0.0);
  // Unlinked: only the viewer dragged, or the one last clicked for the keys.
  window.linkCamerasAction->setChecked(false);
  const double shared = axialOf(second);
  drag(first, centre, centre + QPoint(0, 40), Qt::LeftButton, Qt::ShiftModifier);
  QVERIFY(axialOf(first) < shared);
  QCOMPARE(axialOf(second), shared);
  sendMouse(second, QEvent::MouseButtonPress, QPoint(2, 2), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  sendMouse(second, QEvent::MouseButtonRelease, QPoint(2, 2), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  const double firstBefore = axialOf(first);
  QVERIFY(typeKey(second, Qt::Key_BracketLeft));
  QCOMPARE(axialOf(first), firstBefore);
  QVERIFY(std::abs(axialOf(second) - (shared - 1.0)) < 1e-9);
  // File > Open Volume…, unlinked: under the viewer last clicked alone.
  const VolumeSlices* firstSlices = first->volumeSlices.get();
  {
    ModalDriver driver(chooseFile(cube_));
    volumes.actions().openVolume->trigger();
    QVERIFY(driver.seen().seen);
  }
  QCOMPARE(first->volumeSlices.get(), firstSlices);
  QCOMPARE(second->volumeSlices->volume().value(3, 4, 5), 200.0);
  // One volume under both, linked again: the window follows.
  window.linkCamerasAction->setChecked(true);
  QVERIFY(volumes.openVolume(ramp_.toStdString()));
  volumes.setWindow(first, 10, 20);
  QCOMPARE(second->volumeSlices->settings.low, 10.0);
  QCOMPARE(second->volumeSlices->settings.high, 20.0);
}

// File > Save View keeps how the volume is shown (not which file): read back by File > Load
// View into another window, which then draws the same pixels, and by wire-snapshot --view.
// A view saved before volumes leaves the volume's settings as they are.
void TestVolumeWindow::viewFilesKeepTheVolumeSettings() {
  const QString viewPath = dir_.filePath(QStringLiteral("slices.view"));
  groupViewer window;
  openRamp(window);  // axial alone, looked down on
  SubViewer* viewer = window.viewers.front();
  VolumeMenu& volumes = *window.volumeMenu();
  volumes.setWindow(viewer, 50, 150);
  volumes.actions().viridis->trigger();
  volumes.actions().trilinear->trigger();  // off: the nearest voxel
  // Z twice (hidden, shown again) makes the axial plane the one the keys move.
  QVERIFY(typeKey(viewer, Qt::Key_Z));
  QVERIFY(typeKey(viewer, Qt::Key_Z));
  QVERIFY(typeKey(viewer, Qt::Key_BracketRight));
  QVERIFY(typeKey(viewer, Qt::Key_BracketRight));
  {
    ModalDriver save(chooseFile(viewPath));
    window.saveViewAction->trigger();
    QVERIFY(save.seen().seen);
  }
  QFile file(viewPath);
  QVERIFY(file.open(QIODevice::ReadOnly));
  const QByteArray text = file.readAll();
  for (const char* line : {"\nvolume-planes: axial 2 on coronal 0 off sagittal 0 off\n", "\nvolume-range: 50 150\n",
                           "\nvolume-opacity: 1\n", "\nvolume-colormap: viridis\n", "\nvolume-interpolation: nearest\n",
                           "\nvolume-index: 0\n"})
    QVERIFY2(text.contains(line), text.constData());
  QVERIFY2(!text.contains("ramp.nii"), "the view names no data");
  const QImage saved = viewer->grabFramebuffer();

  // Another window, its volume shown as by default, takes the view.
  groupViewer other;
  other.resize(window.size());
  other.show();
  QVERIFY(QTest::qWaitForWindowExposed(&other));
  other.loadFiles({curves_});
  QVERIFY(other.volumeMenu()->openVolume(ramp_.toStdString()));
  SubViewer* second = other.viewers.front();
  {
    ModalDriver load(chooseFile(viewPath));
    other.loadViewAction->trigger();
    QVERIFY(load.seen().seen);
  }
  const SliceSettings& s = second->volumeSlices->settings;
  QCOMPARE(s.planes.size(), std::size_t{3});
  QCOMPARE(s.planes[0].position, 2.0);
  QVERIFY(s.planes[0].shown && !s.planes[1].shown && !s.planes[2].shown);
  QVERIFY(s.windowGiven && s.low == 50 && s.high == 150);
  QVERIFY(s.map == Colormap::viridis && s.interpolation == SliceInterpolation::nearest);
  const VolumeMenu::Actions& a = other.volumeMenu()->actions();
  QVERIFY(a.axial->isChecked() && !a.coronal->isChecked() && !a.sagittal->isChecked());
  QVERIFY(!a.trilinear->isChecked() && a.viridis->isChecked());
  QCOMPARE(second->size(), viewer->size());
  QCOMPARE(second->grabFramebuffer(), saved);
  // A view without the volume lines keeps them as they are.
  const QString older = dir_.filePath(QStringLiteral("older.view"));
  QVERIFY(writeFile(older, "wire-viewer view 1\ntubes: off\n"));
  {
    ModalDriver load(chooseFile(older));
    other.loadViewAction->trigger();
    QVERIFY(load.seen().seen);
  }
  QCOMPARE(other.statusText(), QStringLiteral("view older.view applied"));
  QCOMPARE(second->volumeSlices->settings.planes[0].position, 2.0);
  QVERIFY(second->volumeSlices->settings.map == Colormap::viridis);

  // wire-snapshot draws the slice with the view's settings.
  const QString image = dir_.filePath(QStringLiteral("slices.png"));
  const ProgramRun run = runProgram(QStringLiteral(WIRE_SNAPSHOT_PROGRAM),
                                    {"--view", viewPath, "--volume", ramp_, "-o", image, curves_}, dir_.path());
  QVERIFY2(!run.crashed && run.exitCode == 0, run.err.constData());
  const QColor headless = sliceColour(QImage(image));
  const QColor windowed = sliceColour(saved);
  QVERIFY2(near(headless, windowed.red(), windowed.green(), windowed.blue()),
           qPrintable(shown(headless) + " against " + shown(windowed)));
  // Its own --slice, --volume-range and --volume-colormap take precedence over the view's; the
  // rest is the view's.
  const ProgramRun given = runProgram(QStringLiteral(WIRE_SNAPSHOT_PROGRAM),
                                      {"--view", viewPath, "--volume", ramp_, "--slice", "axial:0", "--volume-range",
                                       "0,250", "--volume-colormap", "grey", "-o", image, curves_},
                                      dir_.path());
  QVERIFY2(!given.crashed && given.exitCode == 0, given.err.constData());
  volumes.setWindow(viewer, 0, 250);
  volumes.actions().grey->trigger();
  QVERIFY(typeKey(viewer, Qt::Key_BracketLeft));
  QVERIFY(typeKey(viewer, Qt::Key_BracketLeft));
  QCOMPARE(viewer->volumeSlices->settings.planes.front().position, 0.0);
  const QColor typed = sliceColour(QImage(image));
  const QColor there = sliceColour(viewer->grabFramebuffer());
  QVERIFY2(near(typed, there.red(), there.green(), there.blue()), qPrintable(shown(typed) + " against " + shown(there)));
  QVERIFY2(!near(typed, windowed.red(), windowed.green(), windowed.blue()), "another slice in another window");
}

// The volume of a 4D file shown is kept by the view: Load View opens it under every viewer,
// the file read once for all.
void TestVolumeWindow::viewFileKeepsTheVolumeOfA4dFile() {
  const QString series = dir_.filePath(QStringLiteral("steps.nii.gz"));
  QVERIFY(writeSeries(series));
  const QString viewPath = dir_.filePath(QStringLiteral("steps.view"));
  {
    groupViewer window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.loadFiles({curves_});
    QVERIFY(window.volumeMenu()->openVolume(series.toStdString()));
    QVERIFY(typeKey(window.viewers.front(), Qt::Key_V));
    QVERIFY(typeKey(window.viewers.front(), Qt::Key_V));
    ModalDriver save(chooseFile(viewPath));
    window.saveViewAction->trigger();
    QVERIFY(save.seen().seen);
  }
  groupViewer window;
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  window.loadFiles({curves_, curves_});
  QVERIFY(window.volumeMenu()->openVolume(series.toStdString()));
  {
    ModalDriver load(chooseFile(viewPath));
    window.loadViewAction->trigger();
    QVERIFY(load.seen().seen);
  }
  for (SubViewer* viewer : window.viewers) QCOMPARE(viewer->volumeSlices->volume().value(2, 2, 2), 30.0);
  QCOMPARE(window.viewers[0]->volumeSlices->sharedVolume(), window.viewers[1]->volumeSlices->sharedVolume());
}

void TestVolumeWindow::aboutDataNamesTheAffine_data() {
  QTest::addColumn<int>("sformCode");
  QTest::addColumn<int>("qformCode");
  QTest::addColumn<double>("qformShift");  // mm along x of the qform against the sform
  QTest::addColumn<QString>("says");       // beside the affine's name
  QTest::newRow("sform alone") << 1 << 0 << 0.0 << " (it has no qform)";
  QTest::newRow("qform alone") << 0 << 1 << 0.0 << " (it has no sform)";
  QTest::newRow("neither") << 0 << 0 << 0.0 << " (it has neither a qform nor an sform)";
  QTest::newRow("both, agreeing") << 2 << 1 << 0.0 << "; its qform and sform agree within 0 mm";
  QTest::newRow("both, half a voxel apart") << 2 << 1 << 0.5 << "; its qform and sform agree within 0.5 mm";
  QTest::newRow("both, five voxels apart")
      << 2 << 1 << 5.0 << ". <b>Warning:</b> the qform and the sform place voxels up to 5";
}

// Help > About Data: per viewer its file and how its points are placed, and its volume with
// the affine nibabel would use (from the codes nibabel reads back), a warning where the
// qform and the sform are more than a voxel apart.
void TestVolumeWindow::aboutDataNamesTheAffine() {
  QFETCH(int, sformCode);
  QFETCH(int, qformCode);
  QFETCH(double, qformShift);
  QFETCH(QString, says);
  const QString path = dir_.filePath(QStringLiteral("coded.nii"));
  const QString script = QStringLiteral(
                             "import numpy as np, nibabel as nib\n"
                             "a = np.eye(4); a[:3, 3] = -10\n"
                             "q = a.copy(); q[0, 3] += %1\n"
                             "img = nib.Nifti1Image(np.zeros((21, 21, 21), np.uint8), a)\n"
                             "img.set_sform(a, code=%2)\n"
                             "img.set_qform(q, code=%3)\n"
                             "nib.save(img, '%4')\n"
                             "h = nib.load('%4').header\n"
                             "print(int(h['sform_code']), int(h['qform_code']))\n")
                             .arg(qformShift)
                             .arg(sformCode)
                             .arg(qformCode)
                             .arg(path);
  const ProgramRun made = runProgram(QStringLiteral("/usr/bin/python3"), {"-c", script}, dir_.path());
  QVERIFY2(!made.crashed && made.exitCode == 0, made.err.constData());
  const QList<QByteArray> codes = made.out.trimmed().split(' ');
  QCOMPARE(codes.size(), 2);
  // nibabel's rule: the sform when its code is above 0, else the qform when its code is.
  const QString affine = codes[0].toInt() > 0 ? "sform" : codes[1].toInt() > 0 ? "qform" : "voxel sizes";
  groupViewer window;
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  window.loadFiles({curves_, curves_});
  QVERIFY(window.volumeMenu()->openVolume(path.toStdString(), 1));
  QString text;
  ModalDriver driver([&text](QDialog* dialog) {
    if (auto* box = qobject_cast<QMessageBox*>(dialog)) text = box->text();
    dialog->accept();
  });
  window.volumeMenu()->actions().aboutData->trigger();
  QVERIFY(driver.seen().seen);
  QCOMPARE(driver.seen().title, QStringLiteral("About Data"));
  const QString curves = QStringLiteral("<b>curves.tck</b> (viewer %1): points in scanner space (RAS+ mm), as stored.");
  QVERIFY2(text.startsWith(QStringLiteral("<p>") + curves.arg(1) + QStringLiteral("</p><p>") + curves.arg(2)),
           qPrintable(text));
  const QString volume = QStringLiteral("<br>Volume <b>coded.nii</b>: 21 x 21 x 21 voxels, placed by its ") + affine + says;
  QVERIFY2(text.contains(volume), qPrintable(text + "\nwanted: " + volume));
  QCOMPARE(text.count(QStringLiteral("Volume")), 1);  // the first viewer has none
}

WIREVIEWER_GUI_TEST_MAIN(TestVolumeWindow)
#include "tst_volume_window.moc"

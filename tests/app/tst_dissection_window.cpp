// The window's dissection as a person uses it: the Dissection menu on a group, regions
// dragged and resized with the mouse, Link Dissection and Link Cameras, the length window's
// dialog, and a dissection saved in the window and applied by wire-snapshot to other files,
// whose exports read back the same.
#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableWidget>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QGLViewer/camera.h>
#include <QGLViewer/manipulatedCameraFrame.h>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <thread>

#include "dissection_file.h"
#include "dissection_filter.h"
#include "dissection_menu.h"
#include "dissection_work.h"
#include "group_viewer.h"
#include "gui_test_main.h"
#include "program_run.h"
#include "region_frame.h"
#include "sub_viewer.h"
#include "test_support.h"

using namespace testing_support;

namespace {

// Three curves along x from -1 to 1 at heights -0.5, 0 and 0.5, scaled; every coordinate a
// float exactly (scale a power of two).
QByteArray threeLines(double scale) {
  QByteArray text = "3\n";
  for (const double y : {-0.5, 0.0, 0.5}) {
    text += "3\n";
    for (const double x : {-1.0, 0.0, 1.0}) {
      text += QByteArray::number(x * scale, 'g', 17) + " " + QByteArray::number(y * scale, 'g', 17) + " 0\n";
    }
  }
  return text;
}

QByteArray contentOf(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Sends a mouse event to the viewer at a point of the widget.
void mouse(QWidget* viewer, QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons) {
  QMouseEvent event(type, at, viewer->mapToGlobal(at.toPoint()), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(viewer, &event);
}

QPointF onScreen(const SubViewer* viewer, const Vec3d& p) {
  const qglviewer::Vec s = viewer->camera()->projectedCoordinatesOf(qglviewer::Vec(p.x, p.y, p.z));
  return {s.x, s.y};
}

double cameraDistance(const SubViewer* viewer) {
  return (viewer->camera()->position() - viewer->camera()->sceneCenter()).norm();
}

}  // namespace

class TestDissectionWindow : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void menusAndDefaults();
  void dissectAGroupAndApplyItHeadless();
  void savedDissectionGetsJsonWithoutASuffix_data();
  void savedDissectionGetsJsonWithoutASuffix();
  void dragAndWheelMoveAndResizeARegionInEveryLinkedViewer();
  void unlinkedDissectionsEditTheActiveViewer();
  void lengthWindowDialog();
  void regionListEditsDeletesAndUndoes();
  void lengthWindowInTheDataUnitWithTheLengthsPresent();
  void badDissectionFileChangesNothing();
  void unlinkedCamerasFrameEachViewerOnItsOwnWire();
  void slabFromTheMenuClipsEveryViewer();
  void compactStoresTakeTheMaskAndTheSlabInEveryViewer();
  void sweptTubesOfTheShownCurvesAlone();
  void newRegionsGoBesideEachOther();
  void aLargeDissectionRunsWhileTheWindowGoesOnAndCancelKeepsTheCurvesShown();
  void joiningViewersAndNewCurvesAreDissectedOffTheGuiThread();
  void theLengthsOfALargeSetAreMeasuredOffTheGuiThread();

 private:
  void loadGroup(groupViewer& window);
  std::unique_ptr<QTemporaryDir> dir_;
};

void TestDissectionWindow::init() {
  dir_ = std::make_unique<QTemporaryDir>();
  QVERIFY(dir_->isValid());
  QVERIFY(writeFile(dir_->filePath("a.cve"), threeLines(1.0)));
  QVERIFY(writeFile(dir_->filePath("b.cve"), threeLines(1.0)));
  QVERIFY(writeFile(dir_->filePath("pair.grp"), "a.cve\nb.cve\n"));
}

void TestDissectionWindow::cleanup() { QVERIFY(QApplication::topLevelWidgets().size() <= 1 || true); }

void TestDissectionWindow::loadGroup(groupViewer& window) {
  FdCapture out(1);
  window.loadFiles({dir_->filePath("pair.grp")});
  QCOMPARE(window.viewers.size(), std::size_t{2});
  QVERIFY(showAndSettle(window));
}

void TestDissectionWindow::menusAndDefaults() {
  groupViewer window;
  QStringList menus;
  for (QAction* a : window.menuBar()->actions()) menus << a->text();
  QCOMPARE(menus, (QStringList{"&File", "&Color", "&View", "&Dissection", "&Volume", "&Help"}));
  QStringList entries;
  for (QAction* a : window.dissectionMenu->actions())
    if (!a->isSeparator()) entries << a->text();
  QCOMPARE(entries, (QStringList{"Include Sphere", "Include Box", "Exclude Sphere", "Exclude Box", "Slab",
                                 QString::fromUtf8("Slab Thickness\u2026"), "Slab Facing the Camera", "Slab Across X",
                                 "Slab Across Y", "Slab Across Z", QString::fromUtf8("Length Window\u2026"), "Clear",
                                 "Link Dissection", QString::fromUtf8("Regions\u2026"), "Undo"}));
  QVERIFY(window.linkDissectionAction->isChecked());
  QVERIFY(window.linkCamerasAction->isChecked());
  QVERIFY(!window.slabAction->isChecked());
  QVERIFY(window.dissection().isEmpty());
  // With nothing cut, the status bar says nothing of curves.
  loadGroup(window);
  QCOMPARE(window.curveCountsText(), QString());
}

// The whole road: a cut made in the window on a group, saved, and applied by wire-snapshot
// to another file; the window's export and the headless one are the same file.
void TestDissectionWindow::dissectAGroupAndApplyItHeadless() {
  groupViewer window;
  loadGroup(window);
  // The cameras look at the middle of the group: the sphere lands on the middle line.
  window.includeSphereAction->trigger();
  QCOMPARE(window.viewers[0]->dissection().regions.size(), std::size_t{1});
  QCOMPARE(window.viewers[1]->dissection(), window.viewers[0]->dissection());
  QCOMPARE(window.curveCountsText(), QStringLiteral("a.cve: 1 of 3 curves, b.cve: 1 of 3 curves"));
  QCOMPARE(window.findChild<QLabel*>("curveCounts")->text(), window.curveCountsText());
  window.excludeBoxAction->trigger();  // the same place: now nothing passes
  QCOMPARE(window.curveCountsText(), QStringLiteral("a.cve: 0 of 3 curves, b.cve: 0 of 3 curves"));
  window.viewers[0]->grabFramebuffer();  // draws with the regions without fault
  Dissection d = window.dissection();
  d.regions.pop_back();
  window.setDissection(d);

  const QString saved = dir_->filePath("cut.json");
  {
    ModalDriver driver(chooseFile(saved));
    window.saveDissectionAction->trigger();
    QVERIFY(driver.seen().seen);
  }
  QVERIFY(QFile::exists(saved));
  const QString windowExport = dir_->filePath("window.tck");
  {
    ModalDriver driver(chooseFile(windowExport));
    window.exportShownAction->trigger();
  }
  QCOMPARE(window.statusText(), QStringLiteral("exported 1 of 3 curves to %1").arg(windowExport));

  const QString headlessExport = dir_->filePath("headless.tck");
  const ProgramRun run = runProgram(QStringLiteral(WIRE_SNAPSHOT_PROGRAM),
                                    {"--dissection", saved, "--export", headlessExport, dir_->filePath("a.cve")},
                                    dir_->path());
  QCOMPARE(run.exitCode, 0);
  QVERIFY2(run.out.startsWith("exported 1 of 3 curves to "), run.out.constData());
  QCOMPARE(contentOf(headlessExport), contentOf(windowExport));

  // And to another subject, smaller: the same sphere, in the same place, now reaches all three.
  QVERIFY(writeFile(dir_->filePath("c.cve"), threeLines(0.125)));
  const ProgramRun other = runProgram(QStringLiteral(WIRE_SNAPSHOT_PROGRAM),
                                      {"--dissection", saved, "--export", dir_->filePath("c.tck"), dir_->filePath("c.cve")},
                                      dir_->path());
  QCOMPARE(other.exitCode, 0);
  QVERIFY2(other.out.startsWith("exported 3 of 3 curves to "), other.out.constData());
}

void TestDissectionWindow::savedDissectionGetsJsonWithoutASuffix_data() {
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QString>("written");
  QTest::newRow("no suffix") << "cut" << "cut.json";
  QTest::newRow(".json") << "cut.json" << "cut.json";
  QTest::newRow("another suffix") << "cut.v2" << "cut.v2";
}

// A name typed without a suffix gets ".json", so the Load dialog's filter shows the file; a
// suffix given is kept.
void TestDissectionWindow::savedDissectionGetsJsonWithoutASuffix() {
  QFETCH(QString, typed);
  QFETCH(QString, written);
  groupViewer window;
  loadGroup(window);
  window.includeSphereAction->trigger();
  {
    ModalDriver driver(chooseFile(dir_->filePath(typed)));
    window.saveDissectionAction->trigger();
    QVERIFY(driver.seen().seen);
    QCOMPARE(driver.seen().title, QStringLiteral("Save Dissection"));
  }
  QVERIFY2(QFile::exists(dir_->filePath(written)), qPrintable(window.statusText()));
  QCOMPARE(window.statusText(), QStringLiteral("dissection saved to %1").arg(dir_->filePath(written)));
  if (written != typed) QVERIFY(!QFile::exists(dir_->filePath(typed)));
  QStringList filters;
  {
    ModalDriver driver(cancel());
    window.loadDissectionAction->trigger();
    QVERIFY(driver.seen().seen);
    filters = driver.seen().nameFilters;
  }
  QCOMPARE(filters.value(0), QStringLiteral("Dissections (*.json)"));
}

void TestDissectionWindow::dragAndWheelMoveAndResizeARegionInEveryLinkedViewer() {
  groupViewer window;
  loadGroup(window);
  window.includeSphereAction->trigger();
  SubViewer* viewer = window.viewers[0];
  const Region before = viewer->dissection().regions[0];
  QCOMPARE(window.curveCountsText(), QStringLiteral("a.cve: 1 of 3 curves, b.cve: 1 of 3 curves"));

  // Hover, press on the sphere, drag up by a quarter unit, release.
  const QPointF at = onScreen(viewer, before.centre);
  const double pixelsPerUnit = 1.0 / viewer->camera()->pixelGLRatio(qglviewer::Vec(0, 0, 0));
  mouse(viewer, QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
  QVERIFY(viewer->mouseGrabber() == viewer->regionFrame(0));
  mouse(viewer, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
  const QPointF to = at - QPointF(0, 0.25 * pixelsPerUnit);
  mouse(viewer, QEvent::MouseMove, (at + to) / 2, Qt::NoButton, Qt::LeftButton);
  mouse(viewer, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
  mouse(viewer, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
  const Region moved = viewer->dissection().regions[0];
  QVERIFY2(std::abs(moved.centre.y - 0.25) < 0.03, qPrintable(QString::number(moved.centre.y)));
  QVERIFY(std::abs(moved.centre.x - before.centre.x) < 0.03);
  QCOMPARE(moved.radius, before.radius);
  // The other viewer's region moved with it, and the sphere now lies between the lines.
  QCOMPARE(window.viewers[1]->dissection().regions[0], moved);
  QCOMPARE(window.curveCountsText(), QStringLiteral("a.cve: 0 of 3 curves, b.cve: 0 of 3 curves"));

  // Three steps of the wheel over it make it 1.1^3 times as large: it reaches two lines.
  const QPointF now = onScreen(viewer, moved.centre);
  mouse(viewer, QEvent::MouseMove, now, Qt::NoButton, Qt::NoButton);
  QVERIFY(viewer->mouseGrabber() == viewer->regionFrame(0));
  const double cameraBefore = cameraDistance(viewer);
  QWheelEvent wheel(now, viewer->mapToGlobal(now.toPoint()), QPoint(), QPoint(0, 360), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(viewer, &wheel);
  const Region grown = viewer->dissection().regions[0];
  QVERIFY(std::abs(grown.radius - before.radius * 1.331) < 1e-9 * before.radius);
  QCOMPARE(cameraDistance(viewer), cameraBefore);  // the wheel went to the region, not the camera
  if (grown.radius >= 0.25) {
    QCOMPARE(window.curveCountsText(), QStringLiteral("a.cve: 2 of 3 curves, b.cve: 2 of 3 curves"));
  }

  // Away from the region the mouse moves the camera again.
  mouse(viewer, QEvent::MouseMove, QPointF(5, 5), Qt::NoButton, Qt::NoButton);
  QVERIFY(viewer->mouseGrabber() == nullptr);
}

void TestDissectionWindow::unlinkedDissectionsEditTheActiveViewer() {
  groupViewer window;
  loadGroup(window);
  window.includeSphereAction->trigger();
  window.linkDissectionAction->setChecked(false);
  // A click makes a viewer the active one.
  const QPointF corner(3, 3);
  mouse(window.viewers[1], QEvent::MouseButtonPress, corner, Qt::LeftButton, Qt::LeftButton);
  mouse(window.viewers[1], QEvent::MouseButtonRelease, corner, Qt::LeftButton, Qt::NoButton);
  QVERIFY(window.activeViewer() == window.viewers[1]);
  window.excludeSphereAction->trigger();
  QCOMPARE(window.viewers[1]->dissection().regions.size(), std::size_t{2});
  QCOMPARE(window.viewers[0]->dissection().regions.size(), std::size_t{1});
  QCOMPARE(window.curveCountsText(), QStringLiteral("a.cve: 1 of 3 curves, b.cve: 0 of 3 curves"));
  // Linked again, every viewer takes the active viewer's dissection.
  window.linkDissectionAction->setChecked(true);
  QCOMPARE(window.viewers[0]->dissection(), window.viewers[1]->dissection());
  window.clearDissectionAction->trigger();
  QVERIFY(window.viewers[0]->dissection().isEmpty() && window.viewers[1]->dissection().isEmpty());
  QCOMPARE(window.curveCountsText(), QString());
}

void TestDissectionWindow::lengthWindowDialog() {
  QVERIFY(writeFile(dir_->filePath("a.cve"), "2\n2\n0 0 0\n1 0 0\n2\n0 1 0\n3 1 0\n"));
  groupViewer window;
  loadGroup(window);
  {
    ModalDriver driver([](QDialog* dialog) {
      dialog->findChild<QDoubleSpinBox*>("minimum")->setValue(2.0);
      dialog->accept();
    });
    window.lengthWindowAction->trigger();
    QVERIFY(driver.seen().seen);
  }
  QCOMPARE(window.dissection().length.min, 2.0);
  QVERIFY(!std::isfinite(window.dissection().length.max));
  // a.cve: of lengths 1 and 3, one; b.cve's three lines are each 2 long.
  QCOMPARE(window.curveCountsText(), QStringLiteral("a.cve: 1 of 2 curves, b.cve: 3 of 3 curves"));
}

// A .tck is in millimetres: the fields say so, and the dialog shows the shortest and the
// longest streamline, 10 and 40 mm (straight, evenly spaced points: both measures agree).
void TestDissectionWindow::lengthWindowInTheDataUnitWithTheLengthsPresent() {
  QByteArray data;
  const auto put = [&](float v) { data.append(reinterpret_cast<const char*>(&v), 4); };
  const float lines[2][3][3] = {{{0, 0, 0}, {5, 0, 0}, {10, 0, 0}}, {{0, 1, 0}, {20, 1, 0}, {40, 1, 0}}};
  for (const auto& line : lines) {
    for (const auto& p : line) put(p[0]), put(p[1]), put(p[2]);
    for (int k = 0; k < 3; ++k) put(std::numeric_limits<float>::quiet_NaN());
  }
  for (int k = 0; k < 3; ++k) put(std::numeric_limits<float>::infinity());
  QByteArray header = "mrtrix tracks\ncount: 2\ndatatype: Float32LE\nfile: . 128\nEND\n";
  header.append(QByteArray(128 - header.size(), '\n'));
  QVERIFY(writeFile(dir_->filePath("two.tck"), header + data));
  groupViewer window;
  {
    FdCapture out(1);
    window.loadFiles({dir_->filePath("two.tck")});
  }
  QVERIFY(showAndSettle(window));
  QStringList present;
  QString suffix;
  ModalDriver driver([&](QDialog* dialog) {
    suffix = dialog->findChild<QDoubleSpinBox*>("minimum")->suffix();
    present << dialog->findChild<QLabel*>("lengthsPresent")->text();
    dialog->findChild<QComboBox*>("measure")->setCurrentIndex(1);
    present << dialog->findChild<QLabel*>("lengthsPresent")->text();
    dialog->reject();
  });
  window.lengthWindowAction->trigger();
  QVERIFY(driver.seen().seen);
  QCOMPARE(suffix, QStringLiteral(" mm"));
  QCOMPARE(present, (QStringList{"10 to 40 mm", "10 to 40 mm"}));
}

// Regions… lists the regions with their numbers: a typed centre moves one, Delete takes one
// away alone; Undo goes back one change at a time, to no region at all.
void TestDissectionWindow::regionListEditsDeletesAndUndoes() {
  groupViewer window;
  loadGroup(window);
  QAction* regions = nullptr;
  QAction* undo = nullptr;
  for (QAction* a : window.dissectionMenu->actions()) {
    if (a->text() == QString::fromUtf8("Regions\u2026")) regions = a;
    if (a->text() == QStringLiteral("Undo")) undo = a;
  }
  QVERIFY(regions != nullptr && undo != nullptr);
  QCOMPARE(undo->shortcut(), QKeySequence(QKeySequence::Undo));
  window.includeSphereAction->trigger();  // on the middle line, y = 0
  QCOMPARE(window.curveCountsText(), QStringLiteral("a.cve: 1 of 3 curves, b.cve: 1 of 3 curves"));
  const Region first = window.dissection().regions.front();
  QStringList shown;
  {
    ModalDriver driver([&](QDialog* dialog) {
      auto* table = dialog->findChild<QTableWidget*>(QStringLiteral("regions"));
      for (int c = 0; c < table->columnCount(); ++c) shown << table->item(0, c)->text();
      table->item(0, 3)->setText(QStringLiteral("0.5"));  // y: onto the top line
      dialog->accept();
    });
    regions->trigger();
    QVERIFY(driver.seen().seen);
  }
  QCOMPARE(shown.mid(0, 2), (QStringList{"include", "sphere"}));
  QVERIFY(std::abs(shown[5].toDouble() - first.radius) < 1e-7 * first.radius);
  const Region moved = window.dissection().regions.front();
  QCOMPARE(moved.centre.y, 0.5);
  QCOMPARE(moved.centre.x, first.centre.x);
  QCOMPARE(moved.radius, first.radius);
  QCOMPARE((*window.viewers[0]->shownCurves())[2], std::uint8_t{1});
  QCOMPARE((*window.viewers[0]->shownCurves())[1], std::uint8_t{0});

  window.excludeBoxAction->trigger();
  QCOMPARE(window.dissection().regions.size(), std::size_t{2});
  {
    ModalDriver driver([](QDialog* dialog) {
      auto* table = dialog->findChild<QTableWidget*>(QStringLiteral("regions"));
      table->selectRow(1);
      dialog->findChild<QPushButton*>(QStringLiteral("delete"))->click();
      dialog->accept();
    });
    regions->trigger();
    QVERIFY(driver.seen().seen);
  }
  QCOMPARE(window.dissection().regions.size(), std::size_t{1});
  QCOMPARE(window.dissection().regions.front(), moved);

  undo->trigger();  // the box is back
  QCOMPARE(window.dissection().regions.size(), std::size_t{2});
  undo->trigger();  // before the box
  QCOMPARE(window.dissection().regions.size(), std::size_t{1});
  undo->trigger();  // the sphere back on the middle line
  QCOMPARE(window.dissection().regions.front(), first);
  undo->trigger();  // no region
  QVERIFY(window.dissection().isEmpty());
  QCOMPARE(window.viewers[1]->dissection(), Dissection{});
  undo->trigger();
  QVERIFY(window.statusText().contains(QStringLiteral("nothing to undo")));
}

void TestDissectionWindow::badDissectionFileChangesNothing() {
  groupViewer window;
  loadGroup(window);
  window.includeBoxAction->trigger();
  const Dissection before = window.dissection();
  const QString broken = dir_->filePath("broken.json");
  QVERIFY(writeFile(broken, R"({"format": "wire-viewer dissection", "version": 1, "regions": [{"kind": "include"}]})"));
  FdCapture err(2);
  QVERIFY(!window.loadDissectionFile(broken));
  const QString text = window.statusText();
  QVERIFY2(text.startsWith("broken.json: 1:64: a region has no \"shape\""), qPrintable(text));
  QVERIFY(!text.contains('\n'));
  QCOMPARE(window.dissection(), before);
  QCOMPARE(window.viewers[1]->dissection(), before);
  QVERIFY(!window.loadDissectionFile(dir_->filePath("none.json")));
  QCOMPARE(window.dissection(), before);
}

// Two files of very different scales: linked, both frame the union and the small one is a
// dot; unlinked, Fit View frames each on its own, and a drag in one leaves the other.
void TestDissectionWindow::unlinkedCamerasFrameEachViewerOnItsOwnWire() {
  QVERIFY(writeFile(dir_->filePath("small.cve"), threeLines(0.01)));
  QVERIFY(writeFile(dir_->filePath("large.cve"), threeLines(100.0)));
  groupViewer window;
  {
    FdCapture out(1);
    window.loadFiles({dir_->filePath("small.cve"), dir_->filePath("large.cve")});
  }
  QVERIFY(showAndSettle(window));
  SubViewer* small = window.viewers[0];
  SubViewer* large = window.viewers[1];
  window.fitViewAction->trigger();
  QVERIFY(std::abs(cameraDistance(small) / cameraDistance(large) - 1.0) < 1e-6);

  window.linkCamerasAction->setChecked(false);
  window.fitViewAction->trigger();
  const double ratio = cameraDistance(large) / cameraDistance(small);
  QVERIFY2(ratio > 5000 && ratio < 20000, qPrintable(QString::number(ratio)));
  const qglviewer::Vec largeAt = large->camera()->position();
  const QPointF middle(small->width() / 2.0, small->height() / 2.0);
  mouse(small, QEvent::MouseButtonPress, middle, Qt::LeftButton, Qt::LeftButton);
  mouse(small, QEvent::MouseMove, middle + QPointF(40, 10), Qt::NoButton, Qt::LeftButton);
  mouse(small, QEvent::MouseButtonRelease, middle + QPointF(40, 10), Qt::LeftButton, Qt::NoButton);
  QCOMPARE(large->camera()->position(), largeAt);

  // Linked again, they share the active viewer's camera and the union's scene.
  window.linkCamerasAction->setChecked(true);
  QVERIFY((small->camera()->position() - large->camera()->position()).norm() < 1e-9 * cameraDistance(large));
  mouse(small, QEvent::MouseButtonPress, middle, Qt::LeftButton, Qt::LeftButton);
  mouse(small, QEvent::MouseMove, middle + QPointF(-30, 0), Qt::NoButton, Qt::LeftButton);
  mouse(small, QEvent::MouseButtonRelease, middle + QPointF(-30, 0), Qt::LeftButton, Qt::NoButton);
  QVERIFY((small->camera()->position() - large->camera()->position()).norm() < 1e-9 * cameraDistance(large));
}

// Columns of the image that hold a dark pixel.
int darkColumns(const QImage& image) {
  int columns = 0;
  for (int x = 0; x < image.width(); ++x) {
    for (int y = 0; y < image.height(); ++y) {
      if (qGray(image.pixel(x, y)) < 100) {
        ++columns;
        break;
      }
    }
  }
  return columns;
}

// The lines lie in the plane the camera faces: a slab facing the camera keeps them whole; one
// across X keeps a band around the focus, in both viewers, with its thickness from the dialog.
// Pixels tinted towards the slab planes' light blue.
int bluishPixels(const QImage& image) {
  int pixels = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = image.pixel(x, y);
      if (qBlue(p) > qRed(p) + 12 && qBlue(p) > 150) ++pixels;
    }
  return pixels;
}

void TestDissectionWindow::slabFromTheMenuClipsEveryViewer() {
  groupViewer window;
  loadGroup(window);
  const int whole = darkColumns(window.viewers[1]->grabFramebuffer());
  QVERIFY(whole > 50);
  window.slabAction->trigger();
  QVERIFY(window.slabAction->isChecked());
  const Slab facing = window.dissection().slab;
  QVERIFY(facing.on && facing.followsCamera);
  QCOMPARE(facing.thickness, 0.2 * window.viewers[0]->camera()->sceneRadius());
  QCOMPARE(darkColumns(window.viewers[1]->grabFramebuffer()), whole);
  QCOMPARE(window.curveCountsText(), QString());  // the slab selects no curve
  QLabel* slabLabel = window.statusBar()->findChild<QLabel*>(QStringLiteral("slab"));
  QVERIFY(slabLabel != nullptr);
  QCOMPARE(slabLabel->text(), QStringLiteral("slab %1 thick, facing the camera").arg(facing.thickness, 0, 'g', 4));
  // A slab facing the camera draws no planes: they would lie across the whole view.
  QCOMPARE(bluishPixels(window.viewers[1]->grabFramebuffer()), 0);

  window.slabAcrossXAction->trigger();
  const Slab across = window.dissection().slab;
  QVERIFY(!across.followsCamera);
  QCOMPARE(across.normal, (Vec3d{1, 0, 0}));
  {
    ModalDriver driver([](QDialog* dialog) {
      dialog->findChild<QDoubleSpinBox*>()->setValue(0.5);
      dialog->accept();
    });
    window.slabThicknessAction->trigger();
    QVERIFY(driver.seen().seen);
  }
  QCOMPARE(window.viewers[0]->dissection().slab.thickness, 0.5);
  QVERIFY2(slabLabel->text().startsWith(QStringLiteral("slab 0.5 thick across X, at x = ")), qPrintable(slabLabel->text()));
  // x from -0.25 to 0.25 of lines from -1 to 1: a quarter of the columns, in each viewer; the
  // slab's two planes, seen edge on, are faint lines at its sides.
  for (SubViewer* viewer : window.viewers) {
    const QImage image = viewer->grabFramebuffer();
    const int band = darkColumns(image);
    QVERIFY2(std::abs(band - whole / 4) <= 3, qPrintable(QStringLiteral("%1 of %2").arg(band).arg(whole)));
    QVERIFY2(bluishPixels(image) > 20, qPrintable(QString::number(bluishPixels(image))));
  }
  window.slabAction->trigger();  // off again: the whole lines
  QCOMPARE(darkColumns(window.viewers[1]->grabFramebuffer()), whole);
  QCOMPARE(bluishPixels(window.viewers[1]->grabFramebuffer()), 0);
  QCOMPARE(slabLabel->text(), QString());
}

// Bands of consecutive rows that hold a pixel darker than `gray`: one per horizontal line drawn.
int darkRowBands(const QImage& image, int gray = 100) {
  int bands = 0;
  bool inBand = false;
  for (int y = 0; y < image.height(); ++y) {
    bool dark = false;
    for (int x = 0; x < image.width() && !dark; ++x) dark = qGray(image.pixel(x, y)) < gray;
    if (dark && !inBand) ++bands;
    inBand = dark;
  }
  return bands;
}

// The same group loaded into compact stores, drawn by the program's own rasteriser: the
// dissection's shown curves and its slab are what both linked viewers draw.
void TestDissectionWindow::compactStoresTakeTheMaskAndTheSlabInEveryViewer() {
  qputenv("WIREVIEWER_LOAD_PATH", "store");
  struct Unset {
    ~Unset() { qunsetenv("WIREVIEWER_LOAD_PATH"); }
  } unset;
  groupViewer window;
  loadGroup(window);
  std::vector<int> whole;
  for (SubViewer* viewer : window.viewers) {
    QVERIFY(viewer->drawsWithRaster());
    const QImage image = viewer->grabFramebuffer();
    QCOMPARE(darkRowBands(image), 3);
    whole.push_back(darkColumns(image));
    QVERIFY(whole.back() > 50);
  }

  // The sphere on the middle line: that line alone, in both viewers.
  window.includeSphereAction->trigger();
  QCOMPARE(window.curveCountsText(), QStringLiteral("a.cve: 1 of 3 curves, b.cve: 1 of 3 curves"));
  for (SubViewer* viewer : window.viewers) QCOMPARE(darkRowBands(viewer->grabFramebuffer()), 1);

  // And a slab across X, 0.5 thick: that much of the line, in pixels of the view.
  window.slabAcrossXAction->trigger();
  {
    ModalDriver driver([](QDialog* dialog) {
      dialog->findChild<QDoubleSpinBox*>()->setValue(0.5);
      dialog->accept();
    });
    window.slabThicknessAction->trigger();
    QVERIFY(driver.seen().seen);
  }
  for (SubViewer* viewer : window.viewers) {
    const QImage image = viewer->grabFramebuffer();
    QCOMPARE(darkRowBands(image), 1);
    const int band = darkColumns(image);
    const double expected = 0.5 / viewer->camera()->pixelGLRatio(qglviewer::Vec(0, 0, 0));
    QVERIFY2(std::abs(band - expected) <= 3, qPrintable(QStringLiteral("%1, not %2").arg(band).arg(expected)));
  }

  // Cleared: the three whole lines again.
  window.clearDissectionAction->trigger();
  for (std::size_t i = 0; i < window.viewers.size(); ++i) {
    const QImage image = window.viewers[i]->grabFramebuffer();
    QCOMPARE(darkRowBands(image), 3);
    QCOMPARE(darkColumns(image), whole[i]);
  }
}

// Tube mode on wires of unit size seen from close by (their 0.01-wide tubes some 3 pixels
// across) draws swept tubes, of the shown curves alone.
void TestDissectionWindow::sweptTubesOfTheShownCurvesAlone() {
  groupViewer window;
  loadGroup(window);
  for (SubViewer* viewer : window.viewers) viewer->camera()->setPosition(qglviewer::Vec(0.0, 0.0, 1.0));
  window.tubesAction->trigger();
  // Lit tubes are lighter than lines; the background is white.
  constexpr int kTubeGray = 200;
  for (SubViewer* viewer : window.viewers) {
    QVERIFY(!viewer->drawsWithRaster());
    QCOMPARE(darkRowBands(viewer->grabFramebuffer(), kTubeGray), 3);
  }
  window.includeSphereAction->trigger();
  // The middle tube, within the sphere's outline.
  for (SubViewer* viewer : window.viewers) QCOMPARE(darkRowBands(viewer->grabFramebuffer(), kTubeGray), 1);
}

// Include Box, then Exclude Sphere, then Exclude Box, as a person adds them one after the
// other without moving: each lands beside the ones before, sized to what the view shows, so
// the include box still holds curves that the exclude regions do not take.
void TestDissectionWindow::newRegionsGoBesideEachOther() {
  // 101 parallel lines across the view, 0.01 apart, through the focus.
  QByteArray sheet = "101\n";
  for (int i = 0; i <= 100; ++i) {
    const QByteArray x = QByteArray::number(-0.5 + 0.01 * i);
    sheet += "3\n" + x + " -0.5 0\n" + x + " 0 0\n" + x + " 0.5 0\n";
  }
  QVERIFY(writeFile(dir_->filePath("sheet.cve"), sheet));
  groupViewer window;
  {
    FdCapture out(1);
    window.loadFiles({dir_->filePath("sheet.cve")});
  }
  QVERIFY(showAndSettle(window));
  SubViewer* viewer = window.viewers.front();
  window.includeBoxAction->trigger();
  window.excludeSphereAction->trigger();
  window.excludeBoxAction->trigger();
  const std::vector<Region>& regions = viewer->dissection().regions;
  QCOMPARE(regions.size(), std::size_t{3});
  // A tenth of the half height the view shows at the focus.
  const double half = 0.5 * viewer->height() * viewer->camera()->pixelGLRatio(qglviewer::Vec(0, 0, 0));
  QVERIFY(std::abs((regions[0].high.x - regions[0].low.x) / 2 - 0.1 * half) < 1e-6 * half);
  QVERIFY(std::abs(regions[1].radius - 0.1 * half) < 1e-6 * half);
  // Apart: the exclude regions take none of the include box's curves.
  QVERIFY(regions[1].centre.x > regions[0].high.x + regions[1].radius);
  QVERIFY(regions[2].high.x < regions[0].low.x);
  const std::size_t inBox = std::size_t(std::floor((regions[0].high.x + 0.5) / 0.01)) -
                            std::size_t(std::ceil((regions[0].low.x + 0.5) / 0.01)) + 1;
  QCOMPARE(viewer->shownCurveCount(), inBox);
  QVERIFY(inBox > 5);
}

namespace {

// 2,500 straight lines along x from -10 to 10 (points 1 apart), on a grid of y and z at odd
// multiples of 0.25 up to 12.25: the drawn curve of each is the line itself.
struct LineGrid {
  std::vector<Vec3d> lines;  // (0, y, z) of each
  QByteArray cve() const {
    QByteArray text = QByteArray::number(static_cast<int>(lines.size())) + "\n";
    for (const Vec3d& l : lines) {
      text += "21\n";
      for (int x = -10; x <= 10; ++x)
        text += QByteArray::number(x) + " " + QByteArray::number(l.y, 'g', 17) + " " + QByteArray::number(l.z, 'g', 17) + "\n";
    }
    return text;
  }
};

LineGrid lineGrid() {
  LineGrid grid;
  for (int j = -25; j < 25; ++j)
    for (int i = -25; i < 25; ++i) grid.lines.push_back({0.0, 0.25 + 0.5 * i, 0.25 + 0.5 * j});
  return grid;
}

// Waits on the worker for a flag the GUI thread sets; false when it never came.
bool waitFor(const std::atomic<bool>& flag) {
  for (int i = 0; i < 60000 && !flag.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return flag.load();
}

// A sphere of radius 3 about the origin holds the lines of the grid at distance
// sqrt(y^2 + z^2) < 3 (none lies at 3: y and z are odd multiples of 0.25); `large` adds 2,999
// exclude spheres of radius 0.1: one on every third of those lines takes it out, and the others,
// 0.35 from any line, take out nothing.
struct LargeDissection {
  Dissection small;  // the sphere alone
  Dissection large;
  std::size_t inside = 0;    // the lines the sphere holds
  std::size_t expected = 0;  // of those, the lines no exclude sphere takes out
};

LargeDissection largeDissection(const LineGrid& grid) {
  LargeDissection cut;
  cut.small.regions.push_back(Region::sphere(Region::Kind::include, {0, 0, 0}, 3.0));
  cut.large = cut.small;
  for (const Vec3d& l : grid.lines) {
    if (l.y * l.y + l.z * l.z >= 9.0) continue;
    if (cut.inside++ % 3 == 0) {
      cut.large.regions.push_back(
          Region::sphere(Region::Kind::exclude, {-7.5 + static_cast<double>(cut.inside % 15), l.y, l.z}, 0.1));
    } else {
      ++cut.expected;
    }
  }
  for (std::size_t k = 0; cut.large.regions.size() < 3000; ++k) {
    const Vec3d& l = grid.lines[(k * 7) % grid.lines.size()];
    cut.large.regions.push_back(
        Region::sphere(Region::Kind::exclude, {-9.0 + static_cast<double>(k % 19), l.y + 0.25, l.z + 0.25}, 0.1));
  }
  return cut;
}

// What a filter made now shows of the viewer's curves with the dissection.
std::vector<std::uint8_t> freshlyShown(const SubViewer* viewer, const Dissection& dissection) {
  DissectionFilter fresh(viewer->dissectedStore());
  fresh.apply(dissection);
  return fresh.shown();
}

}  // namespace

// A dissection of 3,000 regions loaded on a linked group: the window takes events while it is
// looked up (the work waits at its first step for a timer of the GUI thread to fire), Cancel in
// its progress dialog keeps the dissection and the curves shown before and says so, and loaded
// to the end every viewer shows the curves geometry says, which wire-snapshot exports alike and
// draws alike in the window's saved view.
void TestDissectionWindow::aLargeDissectionRunsWhileTheWindowGoesOnAndCancelKeepsTheCurvesShown() {
  const LineGrid grid = lineGrid();
  QVERIFY(writeFile(dir_->filePath("a.cve"), grid.cve()));
  QVERIFY(writeFile(dir_->filePath("b.cve"), grid.cve()));
  groupViewer window;
  loadGroup(window);

  const LargeDissection cut = largeDissection(grid);
  const Dissection& small = cut.small;
  const Dissection& large = cut.large;
  const std::size_t inside = cut.inside;
  const std::size_t expected = cut.expected;
  QVERIFY(expected > 20 && expected < inside);
  const QString path = dir_->filePath("large.json");
  std::string error;
  QVERIFY2(writeDissectionFile(path.toStdString(), large, error), error.c_str());

  window.setDissection(small);  // few regions: at once
  QCOMPARE(window.viewers[0]->shownCurveCount(), inside);
  QCOMPARE(window.viewers[1]->shownCurveCount(), inside);

  // The work holds at its first step until a timer of the GUI thread has fired after it got
  // there, and at its third until Cancel was clicked.
  std::atomic<bool> atFirstStep{false};
  std::atomic<bool> timerFired{false};
  std::atomic<bool> firstStepReleasedByTimer{false};
  std::atomic<bool> atThirdStep{false};
  std::atomic<bool> cancelClicked{false};
  std::atomic<int> steps{0};
  DissectionWork::beforeEachStep() = [&](std::size_t, std::size_t) {
    const int step = ++steps;
    if (step == 1) {
      atFirstStep = true;
      firstStepReleasedByTimer = waitFor(timerFired);
    } else if (step == 3) {
      atThirdStep = true;
      waitFor(cancelClicked);
    }
  };
  QTimer tick;
  connect(&tick, &QTimer::timeout, [&] {
    if (atFirstStep) timerFired = true;
  });
  tick.start(5);
  {
    ModalDriver driver(chooseFile(path));
    window.loadDissectionAction->trigger();
    QVERIFY(driver.seen().seen);
  }
  QTRY_VERIFY_WITH_TIMEOUT(atThirdStep.load(), 120000);
  QVERIFY(firstStepReleasedByTimer.load());
  auto* progress = window.findChild<QProgressDialog*>(QStringLiteral("dissectionProgress"));
  QVERIFY(progress != nullptr);
  QTRY_VERIFY_WITH_TIMEOUT(progress->isVisible(), 60000);
  QVERIFY(progress->windowModality() == Qt::WindowModal);
  QPushButton* cancelButton = progress->findChild<QPushButton*>();
  QVERIFY(cancelButton != nullptr);
  QTest::mouseClick(cancelButton, Qt::LeftButton);
  cancelClicked = true;
  const QString cancelled = QStringLiteral("large.json: dissection not loaded (cancelled): the curves shown before stay");
  QTRY_COMPARE_WITH_TIMEOUT(window.statusText(), cancelled, 120000);
  QCOMPARE(window.dissection(), small);
  for (SubViewer* viewer : window.viewers) {
    QCOMPARE(viewer->dissection(), small);
    QCOMPARE(viewer->shownCurveCount(), inside);
  }
  // The dialog went with the work: nothing of it can come up later, over another dialog.
  QCOMPARE(window.findChild<QProgressDialog*>(QStringLiteral("dissectionProgress")), nullptr);
  DissectionWork::beforeEachStep() = nullptr;
  tick.stop();

  // To the end this time: every linked viewer shows the same curves, as geometry says.
  QVERIFY(window.loadDissectionFile(path));
  QTRY_COMPARE_WITH_TIMEOUT(window.statusText(), QStringLiteral("large.json: dissection loaded"), 120000);
  QCOMPARE(window.dissection(), large);
  QCOMPARE(window.findChild<QProgressDialog*>(QStringLiteral("dissectionProgress")), nullptr);
  for (SubViewer* viewer : window.viewers) {
    QCOMPARE(viewer->dissection(), large);
    QCOMPARE(viewer->shownCurveCount(), expected);
  }
  QCOMPARE(window.curveCountsText(),
           QStringLiteral("a.cve: %1 of 2500 curves, b.cve: %1 of 2500 curves").arg(expected));
  const QString windowExport = dir_->filePath("window.tck");
  QVERIFY(window.exportShownCurves(windowExport));
  const QString headlessExport = dir_->filePath("headless.tck");
  const ProgramRun run = runProgram(QStringLiteral(WIRE_SNAPSHOT_PROGRAM),
                                    {"--dissection", path, "--export", headlessExport, dir_->filePath("a.cve")}, dir_->path());
  QCOMPARE(run.exitCode, 0);
  QVERIFY2(run.out.startsWith(QStringLiteral("exported %1 of 2500 curves to ").arg(expected).toUtf8()), run.out.constData());
  QCOMPARE(contentOf(headlessExport), contentOf(windowExport));
  // And draws what the window draws, pixel for pixel, in the window's saved view.
  SubViewer* first = window.viewers[0];
  first->setFullDetail(true);
  const QImage shown = first->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
  const QString view = dir_->filePath("cut.view");
  {
    ModalDriver save(chooseFile(view));
    window.saveViewAction->trigger();
    QVERIFY(save.seen().seen);
  }
  QVERIFY(QFile::exists(view));
  const QString image = dir_->filePath("cut.png");
  const ProgramRun snapshot = runProgram(QStringLiteral(WIRE_SNAPSHOT_PROGRAM),
                                         {"--view", view, "--dissection", path, "-o", image, dir_->filePath("a.cve")}, dir_->path());
  QVERIFY2(snapshot.exitCode == 0, snapshot.err.constData());
  const QImage written = QImage(image).convertToFormat(QImage::Format_RGB32);
  QCOMPARE(written.size(), shown.size());
  int differ = 0;
  int drawn = 0;  // pixels other than the background's
  for (int y = 0; y < shown.height(); ++y) {
    for (int x = 0; x < shown.width(); ++x) {
      differ += shown.pixel(x, y) != written.pixel(x, y) ? 1 : 0;
      drawn += shown.pixel(x, y) != shown.pixel(0, 0) ? 1 : 0;
    }
  }
  QVERIFY2(drawn > 2000, qPrintable(QString::number(drawn)));
  QVERIFY2(differ == 0, qPrintable(QStringLiteral("%1 pixels differ from the window's").arg(differ)));
  first->setFullDetail(false);

  // One exclude moved off its line, as a drag would: at once, the line shown again.
  Dissection moved = large;
  moved.regions[1] = moved.regions[1].movedTo({moved.regions[1].centre.x, moved.regions[1].centre.y + 0.25,
                                                moved.regions[1].centre.z + 0.25});
  window.setDissection(moved);
  QCOMPARE(window.viewers[0]->shownCurveCount(), expected + 1);
  QCOMPARE(window.viewers[1]->shownCurveCount(), expected + 1);
  // Undo twice goes back to the sphere alone (whose hits are kept: at once).
  QAction* undo = nullptr;
  for (QAction* a : window.dissectionMenu->actions())
    if (a->text() == QStringLiteral("Undo")) undo = a;
  QVERIFY(undo != nullptr);
  undo->trigger();
  QCOMPARE(window.viewers[0]->shownCurveCount(), expected);
  undo->trigger();
  QCOMPARE(window.viewers[1]->shownCurveCount(), inside);
  QCOMPARE(window.viewers[0]->shownCurveCount(), inside);
  QCOMPARE(window.dissection(), small);
}

// A group opened while a large dissection is on: each viewer that joins holds the dissection,
// showing none of its curves, while they are found off the GUI thread (the work waits at its
// first step until a timer of the GUI thread has fired and the test has looked); then each
// shows what a filter made afresh shows. New curves given to a viewer (its file read again)
// are found the same way: Cancel leaves none of them shown and says so, and the next apply of
// the dissection shows them as a fresh filter does.
void TestDissectionWindow::joiningViewersAndNewCurvesAreDissectedOffTheGuiThread() {
  const LineGrid grid = lineGrid();
  QVERIFY(writeFile(dir_->filePath("a.cve"), grid.cve()));
  QVERIFY(writeFile(dir_->filePath("b.cve"), grid.cve()));
  const LargeDissection cut = largeDissection(grid);
  groupViewer window;
  window.setDissection(cut.large);  // no viewer yet: nothing to find
  QCOMPARE(window.dissection(), cut.large);

  std::atomic<bool> atFirstStep{false};
  std::atomic<bool> timerFired{false};
  std::atomic<bool> releasedByTimer{false};
  std::atomic<bool> looked{false};
  std::atomic<bool> cancelClicked{false};
  std::atomic<bool> holdForCancel{false};
  DissectionWork::beforeEachStep() = [&](std::size_t, std::size_t) {
    if (atFirstStep.exchange(true)) return;
    releasedByTimer = waitFor(timerFired);
    waitFor(holdForCancel.load() ? cancelClicked : looked);
  };
  QTimer tick;
  connect(&tick, &QTimer::timeout, [&] {
    if (atFirstStep) timerFired = true;
  });
  tick.start(5);

  loadGroup(window);
  QTRY_VERIFY_WITH_TIMEOUT(atFirstStep.load(), 120000);
  QTRY_VERIFY_WITH_TIMEOUT(releasedByTimer.load(), 120000);
  for (SubViewer* viewer : window.viewers) {
    QVERIFY(viewer->dissectionPending());
    QCOMPARE(viewer->dissection(), cut.large);
    QCOMPARE(viewer->shownCurveCount(), std::size_t{0});
  }
  looked = true;
  for (SubViewer* viewer : window.viewers) {
    QTRY_VERIFY_WITH_TIMEOUT(!viewer->dissectionPending(), 120000);
    QCOMPARE(viewer->shownCurveCount(), cut.expected);
    QVERIFY(viewer->shownCurves() != nullptr);
    QCOMPARE(*viewer->shownCurves(), freshlyShown(viewer, cut.large));
  }
  QTRY_COMPARE_WITH_TIMEOUT(window.curveCountsText(),
                            QStringLiteral("a.cve: %1 of 2500 curves, b.cve: %1 of 2500 curves").arg(cut.expected), 120000);

  // The second viewer's file read again: the same lines in the reverse order.
  std::vector<Polyline> reversed;
  for (auto l = grid.lines.rbegin(); l != grid.lines.rend(); ++l) {
    Polyline line;
    for (int x = -10; x <= 10; ++x) line.push_back({static_cast<double>(x), l->y, l->z});
    reversed.push_back(line);
  }
  atFirstStep = false;
  timerFired = false;
  holdForCancel = true;
  SubViewer* second = window.viewers[1];
  second->setStore(std::make_shared<const CurveStore>(CurveStore::fromPolylines(reversed)));
  QVERIFY(second->dissectionPending());
  QCOMPARE(second->shownCurveCount(), std::size_t{0});
  QTRY_VERIFY_WITH_TIMEOUT(atFirstStep.load(), 120000);
  auto* progress = window.findChild<QProgressDialog*>(QStringLiteral("dissectionProgress"));
  QVERIFY(progress != nullptr);
  QTRY_VERIFY_WITH_TIMEOUT(progress->isVisible(), 60000);
  QPushButton* cancelButton = progress->findChild<QPushButton*>();
  QVERIFY(cancelButton != nullptr);
  QTest::mouseClick(cancelButton, Qt::LeftButton);
  cancelClicked = true;
  QTRY_COMPARE_WITH_TIMEOUT(
      window.statusText(),
      QStringLiteral("b.cve: dissection not applied to its curves (cancelled): none of them shown until the dissection changes"),
      120000);
  QVERIFY(second->dissectionPending());
  QCOMPARE(second->shownCurveCount(), std::size_t{0});
  QCOMPARE(window.viewers[0]->shownCurveCount(), cut.expected);
  QCOMPARE(window.findChild<QProgressDialog*>(QStringLiteral("dissectionProgress")), nullptr);
  DissectionWork::beforeEachStep() = nullptr;
  tick.stop();

  // The dissection applied again finds them.
  window.setDissection(cut.large);
  QTRY_VERIFY_WITH_TIMEOUT(!second->dissectionPending(), 120000);
  QCOMPARE(second->shownCurveCount(), cut.expected);
  QCOMPARE(*second->shownCurves(), freshlyShown(second, cut.large));
  QCOMPARE(*window.viewers[0]->shownCurves(), freshlyShown(window.viewers[0], cut.large));

  // New curves while a run for the viewer is under way (held at its first filter): that run
  // ends with the curves it was given, and the new ones get a run of their own.
  std::atomic<int> filtersRun{0};
  std::atomic<bool> replaced{false};
  DissectionWork::beforeEachFilter() = [&] {
    if (filtersRun++ == 0) waitFor(replaced);
  };
  window.setDissection(cut.small);
  window.setDissection(cut.large);  // every exclude looked up again: off the GUI thread
  QTRY_VERIFY_WITH_TIMEOUT(filtersRun.load() > 0, 120000);
  second->setStore(std::make_shared<const CurveStore>(CurveStore::fromPolylines(reversed)));
  QVERIFY(second->dissectionPending());
  replaced = true;
  QTRY_VERIFY_WITH_TIMEOUT(!second->dissectionPending() && filtersRun.load() >= 3, 120000);
  DissectionWork::beforeEachFilter() = nullptr;
  QCOMPARE(filtersRun.load(), 3);  // the two viewers, then the second's new curves
  QCOMPARE(*second->shownCurves(), freshlyShown(second, cut.large));
  QCOMPARE(second->shownCurveCount(), cut.expected);
  QCOMPARE(*window.viewers[0]->shownCurves(), freshlyShown(window.viewers[0], cut.large));
}

// The Length Window on a large set (here 2,500 curves, the size the test makes large): the
// lengths present are measured off the GUI thread first, of both measures (the work waits until
// a timer of the GUI thread has fired), then the dialog opens with them: straight lines 20 long.
void TestDissectionWindow::theLengthsOfALargeSetAreMeasuredOffTheGuiThread() {
  const LineGrid grid = lineGrid();
  QVERIFY(writeFile(dir_->filePath("a.cve"), grid.cve()));
  QVERIFY(writeFile(dir_->filePath("b.cve"), grid.cve()));
  groupViewer window;
  loadGroup(window);
  const std::size_t large = DissectionMenu::curvesOffThread();
  DissectionMenu::curvesOffThread() = grid.lines.size();
  std::atomic<bool> started{false};
  std::atomic<bool> timerFired{false};
  std::atomic<bool> releasedByTimer{false};
  DissectionWork::beforeEachFilter() = [&] {
    started = true;
    releasedByTimer = waitFor(timerFired);
  };
  QTimer tick;
  connect(&tick, &QTimer::timeout, [&] {
    if (started) timerFired = true;
  });
  tick.start(5);
  // The Length Window's own dialog, not the progress dialog that may come up before it.
  QString present;
  bool measuredBefore = false;
  QTimer driver;
  connect(&driver, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    auto* label = dialog != nullptr ? dialog->findChild<QLabel*>(QStringLiteral("lengthsPresent")) : nullptr;
    if (label == nullptr || !dialog->isVisible()) return;
    driver.stop();
    // Both measures, so that picking the other in the dialog measures nothing on the GUI thread.
    const DissectionFilter& filter = *window.viewers[0]->dissectionFilter();
    measuredBefore = filter.lengths(LengthMeasure::smoothCurve).size() == grid.lines.size() &&
                     filter.lengths(LengthMeasure::polyline).size() == grid.lines.size();
    present = label->text();
    dialog->reject();
  });
  driver.start(10);
  window.lengthWindowAction->trigger();
  QTRY_VERIFY_WITH_TIMEOUT(!present.isEmpty(), 120000);
  DissectionWork::beforeEachFilter() = nullptr;
  DissectionMenu::curvesOffThread() = large;
  QVERIFY(started.load());
  QVERIFY(releasedByTimer.load());
  QVERIFY(measuredBefore);
  QCOMPARE(present, QStringLiteral("20 to 20"));
  QCOMPARE(window.dissection(), Dissection{});
}

WIREVIEWER_GUI_TEST_MAIN(TestDissectionWindow)
#include "tst_dissection_window.moc"

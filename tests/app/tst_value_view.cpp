// Color by Value and view files in the real window: the dialog sets one scale for every
// viewer of a grid, File > Open Values reads a .tsf for a viewer, a view saved with File >
// Save View draws the same pixels in wire-snapshot, and File > Load View gives a fresh
// window the same picture.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QProcess>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

#include <QGLViewer/camera.h>
#include <QGLViewer/manipulatedCameraFrame.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "computed_values.h"
#include "fd_capture.h"
#include "group_viewer.h"
#include "member_reader.h"
#include "gui_test_main.h"
#include "program_run.h"
#include "value_progress.h"
#include "sub_viewer.h"
#include "test_support.h"

using namespace testing_support;

namespace {

QByteArray lineAt(double y, double z) {
  QByteArray text = "1\n5\n";
  for (int i = 0; i < 5; ++i)
    text += QByteArray::number(-0.6 + 0.3 * i) + " " + QByteArray::number(y + 0.1 * i * i / 4.0) + " " +
            QByteArray::number(z) + "\n";
  return text;
}

QImage framebuffer(SubViewer* viewer) { return viewer->grabFramebuffer().convertToFormat(QImage::Format_RGB32); }

// A .tck of these tracks, by the documented format.
QByteArray tckOfTracks(const std::vector<std::vector<std::array<float, 3>>>& tracks) {
  QByteArray header = "mrtrix tracks\ndatatype: Float32LE\ncount: " + QByteArray::number(int(tracks.size())) +
                      "\nfile: . 64\nEND\n";
  header.append(QByteArray(64 - header.size(), ' '));
  const auto put = [&header](float x, float y, float z) {
    for (const float v : {x, y, z}) header.append(reinterpret_cast<const char*>(&v), 4);
  };
  for (const auto& track : tracks) {
    for (const auto& p : track) put(p[0], p[1], p[2]);
    put(std::nanf(""), std::nanf(""), std::nanf(""));
  }
  put(INFINITY, INFINITY, INFINITY);
  return header;
}

// A .tck of one track through these points.
QByteArray tckOf(const std::vector<std::array<float, 3>>& points) { return tckOfTracks({points}); }

int differing(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return -1;
  int n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) n += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
  return n;
}

// Fills in the Color by Value dialog: the value shown as `name`, the map, a typed range (or
// the automatic one when low == high) and the bar.
ModalDriver::Action chooseScale(const QString& name, const QString& map, double low, double high, bool bar) {
  return [=](QDialog* dialog) {
    auto* value = dialog->findChild<QComboBox*>(QStringLiteral("value"));
    auto* colormap = dialog->findChild<QComboBox*>(QStringLiteral("colormap"));
    if (value == nullptr || colormap == nullptr) return dialog->reject();
    value->setCurrentIndex(value->findText(name));
    colormap->setCurrentIndex(colormap->findText(map));
    dialog->findChild<QCheckBox*>(QStringLiteral("automatic"))->setChecked(low == high);
    dialog->findChild<QLineEdit*>(QStringLiteral("low"))->setText(QString::number(low));
    dialog->findChild<QLineEdit*>(QStringLiteral("high"))->setText(QString::number(high));
    dialog->findChild<QCheckBox*>(QStringLiteral("colorBar"))->setChecked(bar);
    dialog->accept();
  };
}

// File > Save View of the window to `view`, and wire-snapshot's image of `curves` with it;
// a null image when either fails.
QImage savedViewDrawnHeadless(groupViewer& window, const QString& view, const QString& curves) {
  ModalDriver save(chooseFile(view));
  window.saveViewAction->trigger();
  if (!save.seen().seen || !QFile::exists(view)) return QImage();
  const QString image = view + QStringLiteral(".png");
  // runProgram repeats a run that the sanitizers' leak checker broke on its own at exit.
  const ProgramRun snapshot =
      runProgram(QStringLiteral(WIRE_SNAPSHOT_PROGRAM), {"--view", view, "-o", image, curves}, QFileInfo(view).path());
  if (snapshot.crashed || snapshot.exitCode != 0) {
    qWarning("%s", snapshot.err.constData());
    return QImage();
  }
  return QImage(image).convertToFormat(QImage::Format_RGB32);
}

}  // namespace

class TestValueView : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void dialogSetsOneScaleForTheGrid();
  void cancelledDialogKeepsTheWireColour();
  void automaticRangeShowsInTheDialog();
  void laterMembersOfALargeGroupTakeTheScale();
  void openValuesReadsATsf();
  void storeShowsItsPointValues();
  void storeDistanceCancelKeepsTheColouring();
  void savedViewDrawsTheSameHeadless();
  void savedEffectsDrawTheSameHeadless();

 private:
  QTemporaryDir dir_;
  QString a_;
  QString b_;
};

void TestValueView::initTestCase() {
  QVERIFY(dir_.isValid());
  a_ = dir_.filePath(QStringLiteral("a.cve"));
  b_ = dir_.filePath(QStringLiteral("b.cve"));
  QVERIFY(writeFile(a_, lineAt(0.0, 0.0)));
  QVERIFY(writeFile(b_, lineAt(0.4, 0.2)));
}

void TestValueView::dialogSetsOneScaleForTheGrid() {
  groupViewer window;
  QVERIFY(showAndSettle(window));
  window.loadFiles({a_, b_});
  QCOMPARE(window.viewers.size(), std::size_t{2});
  ModalDriver driver(chooseScale(QStringLiteral("distance to b.cve"), QStringLiteral("grey"), 0, 0, true));
  window.valueColoringAction->trigger();
  QVERIFY(driver.seen().seen);
  QCOMPARE(driver.seen().title, QStringLiteral("Color by Value"));
  QVERIFY(window.valueColoringAction->isChecked());
  // Every viewer has the distances, and one scale serves both: the automatic range is that of
  // all their values together (b's own distances are 0).
  const std::string key = "distance:" + b_.toStdString();
  for (SubViewer* viewer : window.viewers) {
    QCOMPARE(viewer->style.coloring, CurveColoring::value);
    QCOMPARE(viewer->style.scale.value, key);
    QVERIFY(viewer->valuesFor(key) != nullptr);
    QVERIFY(viewer->style.scale == window.viewers.front()->style.scale);
  }
  for (const float d : window.viewers[1]->valuesFor(key)->samples.values) QVERIFY(d == 0.0f);
  const ColorScale& scale = window.viewers.front()->style.scale;
  QVERIFY(scale.low == 0.0);
  QVERIFY(scale.high > 0.4 && scale.high < 0.5);
  QVERIFY(scale.colorBar);
  QCOMPARE(scale.map, Colormap::grey);
  // Switching back leaves the plain picture.
  const QImage valued = framebuffer(window.viewers[0]);
  window.wireColoringAction->trigger();
  QVERIFY(framebuffer(window.viewers[0]) != valued);
  QVERIFY(window.viewers[0]->style.isPlain());
}

// With "Automatic", the dialog shows the range the viewers are drawn with (b's distances to
// itself are 0, so it starts at 0), not 0 and 1; typed fields are free once it is off.
void TestValueView::automaticRangeShowsInTheDialog() {
  groupViewer window;
  QVERIFY(showAndSettle(window));
  window.loadFiles({a_, b_});
  {
    ModalDriver driver(chooseScale(QStringLiteral("distance to b.cve"), QStringLiteral("grey"), 0, 0, false));
    window.valueColoringAction->trigger();
    QVERIFY(driver.seen().seen);
  }
  const ColorScale drawn = window.viewers.front()->style.scale;
  QVERIFY(drawn.automatic && drawn.low == 0.0 && drawn.high > 0.4);
  QString low;
  QString high;
  bool enabled = true;
  ModalDriver driver([&](QDialog* dialog) {
    low = dialog->findChild<QLineEdit*>(QStringLiteral("low"))->text();
    high = dialog->findChild<QLineEdit*>(QStringLiteral("high"))->text();
    enabled = dialog->findChild<QLineEdit*>(QStringLiteral("low"))->isEnabled();
    dialog->reject();
  });
  window.valueColoringAction->trigger();
  QVERIFY(driver.seen().seen);
  QVERIFY(!enabled);
  QCOMPARE(low.toDouble(), 0.0);
  QVERIFY2(std::abs(high.toDouble() - drawn.high) <= 1e-5 * drawn.high, qPrintable(high));
}

void TestValueView::cancelledDialogKeepsTheWireColour() {
  groupViewer window;
  QVERIFY(showAndSettle(window));
  window.loadFiles({a_});
  // The status line's new text lays the window out again: that is done before the picture.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  const QImage plain = framebuffer(window.viewers[0]);
  ModalDriver driver(cancel());
  window.valueColoringAction->trigger();
  QVERIFY(driver.seen().seen);
  QVERIFY(window.wireColoringAction->isChecked());
  QCOMPARE(window.viewers[0]->style.coloring, CurveColoring::wire);
  QCOMPARE(differing(framebuffer(window.viewers[0]), plain), 0);
}

// Color by Value chosen while a large group's later members are still held back: each takes
// the value and the one scale when it arrives, and the automatic range at the end is the whole
// group's, as a load of every member at once gives it.
void TestValueView::laterMembersOfALargeGroupTakeTheScale() {
  constexpr int kMembers = 40;
  const QString folder = dir_.filePath(QStringLiteral("large"));
  QVERIFY(QDir().mkpath(folder));
  QByteArray names;
  for (int i = 0; i < kMembers; ++i) {
    const QString name = QStringLiteral("m%1.cve").arg(i);
    QVERIFY(writeFile(folder + '/' + name, lineAt(0.05 * i, 0.0)));
    names += name.toUtf8() + '\n';
  }
  const QString group = folder + QStringLiteral("/all.grp");
  QVERIFY(writeFile(group, names));
  const std::string key = "distance:" + (folder + QStringLiteral("/m0.cve")).toStdString();
  const auto colourBy = [](groupViewer& window) {
    ModalDriver driver(chooseScale(QStringLiteral("distance to m0.cve"), QStringLiteral("grey"), 0, 0, false));
    window.valueColoringAction->trigger();
    return driver.seen().seen;
  };
  ColorScale whole;
  {
    groupViewer window;
    window.readMembersLater = false;
    QVERIFY(showAndSettle(window));
    FdCapture out(1);
    window.loadFiles({group});
    QVERIFY(colourBy(window));
    whole = window.viewers.front()->style.scale;
  }
  groupViewer window;
  QVERIFY(showAndSettle(window));
  MemberReader::allowReads(0);
  FdCapture out(1);
  window.loadFiles({group});
  const bool held = window.readingMembers() && window.memberPending(kMembers - 1);
  const bool chosen = colourBy(window);
  const double firstPageHigh = window.viewers.front()->style.scale.high;
  MemberReader::allowReads(-1);
  QVERIFY(held);
  QVERIFY(chosen);
  QVERIFY(QTest::qWaitFor([&window] { return !window.readingMembers(); }, 60000));
  for (SubViewer* viewer : window.viewers) {
    QCOMPARE(viewer->style.coloring, CurveColoring::value);
    QVERIFY(viewer->valuesFor(key) != nullptr);
    QVERIFY(viewer->style.scale == whole);
  }
  QVERIFY(whole.high > firstPageHigh);
}

void TestValueView::openValuesReadsATsf() {
  // A .tsf by the documented format: the header, one value per point, NaN after the track.
  QByteArray tsf = "mrtrix track scalars\ndatatype: Float32LE\nEND\n";
  for (const float v : {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, std::nanf(""), INFINITY}) tsf.append(reinterpret_cast<const char*>(&v), 4);
  const QString path = dir_.filePath(QStringLiteral("fa.tsf"));
  QVERIFY(writeFile(path, tsf));
  groupViewer window;
  QVERIFY(showAndSettle(window));
  window.loadFiles({a_});
  ModalDriver driver(chooseFile(path));
  window.openValuesAction->trigger();
  QVERIFY(driver.seen().seen);
  const NamedValues* fa = window.viewers[0]->valuesFor("scalar:fa");
  QVERIFY2(fa != nullptr, qPrintable(window.statusText()));
  QCOMPARE(fa->samples.values.front(), 1.0f);
  QCOMPARE(fa->samples.values[19], 2.0f);
  QCOMPARE(fa->samples.values.back(), 5.0f);
  QStringList keys;
  QStringList names;
  window.valueChoices(keys, names);
  QVERIFY(keys.contains(QStringLiteral("scalar:fa")));
  // A file of other curves is refused in one line, and nothing is kept.
  QVERIFY(writeFile(path, QByteArray("mrtrix track scalars\nEND\n") + QByteArray(reinterpret_cast<const char*>(&tsf.constData()[tsf.size() - 8]), 8)));
  ModalDriver again(chooseFile(path));
  window.viewers[0]->replaceValues({});
  window.openValuesAction->trigger();
  QVERIFY(window.viewers[0]->values().empty());
  QVERIFY(window.statusText().contains(QStringLiteral("fa.tsf: the file has values for 0 tracks")));
}

// A compact store (the load path forced by the environment) holds a .tsf's values per point
// and the rasteriser carries them along its lines: a straight track along x whose points have
// the values 1 .. 5, grey over [1, 5], shows greys only, darker to the left and lighter to the
// right, from near black to near white.
void TestValueView::storeShowsItsPointValues() {
  const QString tck = dir_.filePath(QStringLiteral("line.tck"));
  std::vector<std::array<float, 3>> points;
  for (int i = 0; i < 5; ++i) points.push_back({-0.6f + 0.3f * float(i), 0.0f, 0.0f});
  QVERIFY(writeFile(tck, tckOf(points)));
  QByteArray tsf = "mrtrix track scalars\ndatatype: Float32LE\nEND\n";
  for (const float v : {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, std::nanf(""), INFINITY}) tsf.append(reinterpret_cast<const char*>(&v), 4);
  QVERIFY(writeFile(dir_.filePath(QStringLiteral("line_fa.tsf")), tsf));
  qputenv("WIREVIEWER_LOAD_PATH", "store");
  groupViewer window;
  QVERIFY(showAndSettle(window));
  window.loadFiles({tck});
  qunsetenv("WIREVIEWER_LOAD_PATH");
  SubViewer* viewer = window.viewers[0];
  QVERIFY(!viewer->showsModel());
  const NamedValues* fa = viewer->valuesFor("scalar:fa");
  QVERIFY2(fa != nullptr && fa->points != nullptr, qPrintable(window.statusText()));
  QCOMPARE(fa->points->values, (std::vector<float>{1.0f, 2.0f, 3.0f, 4.0f, 5.0f}));
  QVERIFY(fa->samples.values.empty());
  // File > Open Values reads a .tsf onto the store's points as well.
  const QString other = dir_.filePath(QStringLiteral("md.tsf"));
  QVERIFY(writeFile(other, tsf));
  ModalDriver open(chooseFile(other));
  window.openValuesAction->trigger();
  QVERIFY(open.seen().seen);
  const NamedValues* md = viewer->valuesFor("scalar:md");
  QVERIFY2(md != nullptr && md->points != nullptr, qPrintable(window.statusText()));
  QCOMPARE(md->points->values, viewer->valuesFor("scalar:fa")->points->values);

  ModalDriver driver(chooseScale(QStringLiteral("fa"), QStringLiteral("grey"), 1, 5, false));
  window.valueColoringAction->trigger();
  QVERIFY(driver.seen().seen);
  QCOMPARE(viewer->style.coloring, CurveColoring::value);
  viewer->repaint();
  const QImage shown = framebuffer(viewer);
  const QRgb back = shown.pixel(0, 0);
  // The grey of each drawn column, from left to right.
  std::vector<int> columns;
  for (int x = 0; x < shown.width(); ++x) {
    int grey = -1;
    for (int y = 0; y < shown.height(); ++y) {
      const QRgb c = shown.pixel(x, y);
      if (c == back) continue;
      QVERIFY2(qRed(c) == qGreen(c) && qGreen(c) == qBlue(c), qPrintable(QString::number(c, 16)));
      grey = std::max(grey, qRed(c));
    }
    if (grey >= 0) columns.push_back(grey);
  }
  QVERIFY(columns.size() > 100);
  for (std::size_t i = 1; i < columns.size(); ++i) QVERIFY2(columns[i] >= columns[i - 1], qPrintable(QString::number(i)));
  QVERIFY(columns.front() < 16);
  QVERIFY(columns.back() > 239);
  // Halfway along, the value 3: the middle of the scale.
  QVERIFY(std::abs(columns[columns.size() / 2] - 128) < 12);

  // Arc length on the store's curve, by the model's formula: along the straight track from 0
  // to 1.2 (four steps of 0.3), 19 samples a segment, grey over [0, 1.2] from dark to light.
  ModalDriver arc(chooseScale(QStringLiteral("arc length"), QStringLiteral("grey"), 0, 1.2, false));
  window.valueColoringAction->trigger();
  QVERIFY(arc.seen().seen);
  const NamedValues* length = viewer->valuesFor("arc-length");
  QVERIFY2(length != nullptr, qPrintable(window.statusText()));
  QCOMPARE(length->samples.values.size(), std::size_t{4 * 19 + 1});
  QCOMPARE(length->samples.values.front(), 0.0f);
  QVERIFY(std::abs(length->samples.values.back() - 1.2f) < 1e-5f);
  Polyline line;
  for (const auto& p : points) line.push_back({p[0], p[1], p[2]});
  QVERIFY(length->samples.values == measureValues("arc-length", std::vector<Polyline>{line}, 20, "").samples.values);
  viewer->repaint();
  const QImage byLength = framebuffer(viewer);
  std::vector<int> greys;
  for (int x = 0; x < byLength.width(); ++x) {
    int grey = -1;
    for (int y = 0; y < byLength.height(); ++y) {
      const QRgb c = byLength.pixel(x, y);
      if (c != back) grey = std::max(grey, qRed(c));
    }
    if (grey >= 0) greys.push_back(grey);
  }
  QVERIFY(greys.size() > 100);
  QVERIFY(greys.front() < 16);
  QVERIFY(greys.back() > 239);
  QVERIFY(std::abs(greys[greys.size() / 2] - 128) < 12);
}

// The figure workflow: colour by distance with a bar and labels, turn the camera, save the
// view; wire-snapshot draws it pixel for pixel, and Load View gives a fresh window the same.
// The distance to another set on compact stores, in the window. Its progress dialog's Cancel
// leaves the colouring as it was (arc length here); worked out, 40 tracks along x at y = 0
// are 0.5 from 40 tracks over them at y = 0.5, exactly (the same x and z, sample for sample),
// and are drawn in the grey of 0.5 on [0, 1].
void TestValueView::storeDistanceCancelKeepsTheColouring() {
  std::vector<std::vector<std::array<float, 3>>> low;
  std::vector<std::vector<std::array<float, 3>>> high;
  for (int t = 0; t < 40; ++t) {
    std::vector<std::array<float, 3>> a;
    std::vector<std::array<float, 3>> b;
    for (int i = 0; i < 5; ++i) {
      a.push_back({-0.6f + 0.3f * float(i), 0.0f, 0.01f * float(t)});
      b.push_back({-0.6f + 0.3f * float(i), 0.5f, 0.01f * float(t)});
    }
    low.push_back(a);
    high.push_back(b);
  }
  const QString lowPath = dir_.filePath(QStringLiteral("low.tck"));
  const QString highPath = dir_.filePath(QStringLiteral("high.tck"));
  QVERIFY(writeFile(lowPath, tckOfTracks(low)));
  QVERIFY(writeFile(highPath, tckOfTracks(high)));
  // Several threads work while the window's thread watches, whatever the machine.
  qputenv("WIREVIEWER_THREADS", "4");
  qputenv("WIREVIEWER_LOAD_PATH", "store");
  groupViewer window;
  QVERIFY(showAndSettle(window));
  window.loadFiles({lowPath, highPath});
  qunsetenv("WIREVIEWER_LOAD_PATH");
  QCOMPARE(window.viewers.size(), std::size_t{2});
  SubViewer* viewer = window.viewers[0];
  QVERIFY(!viewer->showsModel());
  {
    ModalDriver arc(chooseScale(QStringLiteral("arc length"), QStringLiteral("grey"), 0, 1.2, false));
    window.valueColoringAction->trigger();
    QVERIFY(arc.seen().seen);
  }
  QVERIFY(viewer->valuesFor("arc-length") != nullptr);

  // The first curve's thread waits until the dialog is cancelled.
  std::atomic<bool> cancelled{false};
  ValueProgress::setMinimumDuration(std::chrono::milliseconds(0));
  ValueProgress::setBeforeCurve([&cancelled](std::size_t curve) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (curve == 0 && !cancelled.load() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  std::unique_ptr<ModalDriver> progress;
  const ModalDriver::Action cancelProgress = [&cancelled](QDialog* dialog) {
    if (auto* button = dialog->findChild<QPushButton*>()) button->click();
    cancelled.store(true);
  };
  const ModalDriver::Action distanceChosen = chooseScale(QStringLiteral("distance to high.tck"), QStringLiteral("grey"), 0, 1, false);
  {
    ModalDriver choose([&](QDialog* dialog) {
      distanceChosen(dialog);
      progress = std::make_unique<ModalDriver>(cancelProgress);
    });
    window.valueColoringAction->trigger();
    QVERIFY(choose.seen().seen);
  }
  ValueProgress::setBeforeCurve(nullptr);
  QVERIFY(progress != nullptr && progress->seen().seen);
  QCOMPARE(progress->seen().className, QStringLiteral("QProgressDialog"));
  QVERIFY(cancelled.load());
  const std::string key = "distance:" + highPath.toStdString();
  QVERIFY(viewer->valuesFor(key) == nullptr);
  QCOMPARE(viewer->style.coloring, CurveColoring::value);
  QCOMPARE(viewer->style.scale.value, std::string("arc-length"));
  QVERIFY2(window.statusText().contains(QStringLiteral("cancelled")), qPrintable(window.statusText()));

  {
    ModalDriver again(distanceChosen);
    window.valueColoringAction->trigger();
    QVERIFY(again.seen().seen);
  }
  qunsetenv("WIREVIEWER_THREADS");
  const NamedValues* distances = viewer->valuesFor(key);
  QVERIFY2(distances != nullptr, qPrintable(window.statusText()));
  QCOMPARE(distances->samples.values.size(), std::size_t{40 * (4 * 19 + 1)});
  for (const float d : distances->samples.values) QCOMPARE(d, 0.5f);
  const NamedValues* own = window.viewers[1]->valuesFor(key);
  QVERIFY(own != nullptr);
  for (const float d : own->samples.values) QCOMPARE(d, 0.0f);
  QCOMPARE(viewer->style.scale.value, key);
  viewer->repaint();
  const QImage shown = framebuffer(viewer);
  const QRgb back = shown.pixel(0, 0);
  int drawn = 0;
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x) {
      const QRgb c = shown.pixel(x, y);
      if (c == back) continue;
      ++drawn;
      QVERIFY2(qRed(c) == qGreen(c) && qGreen(c) == qBlue(c), qPrintable(QString::number(c, 16)));
    }
  QVERIFY(drawn > 300);
  // The brightest grey of the lines: that of 0.5, the middle of the scale.
  int brightest = 0;
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x)
      if (shown.pixel(x, y) != back) brightest = std::max(brightest, qRed(shown.pixel(x, y)));
  QVERIFY2(std::abs(brightest - 128) < 12, qPrintable(QString::number(brightest)));
}

void TestValueView::savedViewDrawsTheSameHeadless() {
  groupViewer window;
  QVERIFY(showAndSettle(window));
  window.loadFiles({a_});
  SubViewer* viewer = window.viewers[0];
  ModalDriver driver(chooseScale(QStringLiteral("arc length"), QStringLiteral("viridis"), 0.1, 1.2, true));
  window.valueColoringAction->trigger();
  window.labelsAction->trigger();
  viewer->camera()->frame()->rotate(qglviewer::Quaternion(qglviewer::Vec(0.3, 1.0, 0.2), 0.4));
  viewer->camera()->frame()->translate(qglviewer::Vec(0.05, -0.1, 0.3));
  viewer->repaint();
  const QImage shown = framebuffer(viewer);

  const QString view = dir_.filePath(QStringLiteral("figure.view"));
  QCOMPARE(differing(savedViewDrawnHeadless(window, view, a_), shown), 0);

  // The same view on a fresh window with the same file.
  groupViewer fresh;
  QVERIFY(showAndSettle(fresh));
  fresh.resize(window.size());
  fresh.loadFiles({a_});
  QTRY_COMPARE(fresh.viewers[0]->size(), viewer->size());
  ModalDriver load(chooseFile(view));
  fresh.loadViewAction->trigger();
  QVERIFY(load.seen().seen);
  QVERIFY(fresh.valueColoringAction->isChecked() && fresh.labelsAction->isChecked());
  QCOMPARE(fresh.viewers[0]->camera()->position(), viewer->camera()->position());
  QCOMPARE(differing(framebuffer(fresh.viewers[0]), shown), 0);
}

// The figure effects of the View menu, on two crossing curves at different depths: the
// settled picture, a saved view of it drawn by wire-snapshot, and a fresh window given the
// view are the same pixels, its entries checked again.
void TestValueView::savedEffectsDrawTheSameHeadless() {
  const QString crossing = dir_.filePath(QStringLiteral("crossing.cve"));
  QVERIFY(writeFile(crossing, "2\n3\n-0.7 0 0\n0 0.1 0\n0.7 0 0\n3\n0 -0.7 0.3\n0.1 0 0.3\n0 0.7 0.3\n"));
  groupViewer window;
  QVERIFY(showAndSettle(window));
  window.loadFiles({crossing});
  SubViewer* viewer = window.viewers[0];
  window.curveColoringAction->trigger();
  for (QAction* effect : {window.smoothLinesAction, window.halosAction, window.transparencyAction,
                          window.ambientOcclusionAction})
    effect->trigger();
  QCOMPARE(viewer->style.antialias, groupViewer::kWindowSamples);
  QCOMPARE(viewer->style.opacity, groupViewer::kWindowOpacity);
  viewer->camera()->frame()->rotate(qglviewer::Quaternion(qglviewer::Vec(0.3, 1.0, 0.2), 0.4));
  viewer->repaint();
  QTRY_VERIFY_WITH_TIMEOUT(viewer->fullDetailShown(), 60000);
  const QImage shown = framebuffer(viewer);

  const QString view = dir_.filePath(QStringLiteral("effects.view"));
  QCOMPARE(differing(savedViewDrawnHeadless(window, view, crossing), shown), 0);

  groupViewer fresh;
  QVERIFY(showAndSettle(fresh));
  fresh.resize(window.size());
  fresh.loadFiles({crossing});
  QTRY_COMPARE(fresh.viewers[0]->size(), viewer->size());
  ModalDriver load(chooseFile(view));
  fresh.loadViewAction->trigger();
  QVERIFY(load.seen().seen);
  for (QAction* effect : {fresh.smoothLinesAction, fresh.halosAction, fresh.transparencyAction,
                          fresh.ambientOcclusionAction})
    QVERIFY(effect->isChecked());
  QTRY_VERIFY_WITH_TIMEOUT(fresh.viewers[0]->fullDetailShown(), 60000);
  QCOMPARE(differing(framebuffer(fresh.viewers[0]), shown), 0);
}

WIREVIEWER_GUI_TEST_MAIN(TestValueView)
#include "tst_value_view.moc"

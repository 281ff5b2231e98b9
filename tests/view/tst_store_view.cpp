// SubViewer drawing a large set with the program's own rasteriser, in real windows under X and
// read back as pixels: the settled picture against the OpenGL drawing of the same wire, frames
// that reach the screen without input, a coupled grid that moves on a budget and refines once
// released, picking, the dissection and colour by value, depth shared with OpenGL overlays,
// and pixel tubes; the figure at rest drawn off the GUI thread.
#include <QGLViewer/camera.h>
#include <QGLViewer/manipulatedCameraFrame.h>
#include <QGridLayout>
#include <QImage>
#include <QMainWindow>
#include <QMap>
#include <QRegularExpression>
#include <QScreen>
#include <QSet>
#include <QStatusBar>
#include <QtTest>

#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "color_scale.h"
#include "gui_test_main.h"
#include "raster_picture.h"
#include "sample_values.h"
#include "sub_viewer.h"
#include "wire_build.h"
#include "wire_settings.h"

namespace {

constexpr int kWidth = 240;
constexpr int kHeight = 181;
const QRgb kWhite = qRgb(255, 255, 255);

// Six wavy curves across the middle of the default view, in depth too.
std::vector<Polyline> wavyCurves(double scale = 1.0) {
  std::vector<Polyline> lines;
  for (int c = 0; c < 6; ++c) {
    Polyline p;
    for (int i = 0; i < 8; ++i) {
      p.push_back({scale * (-0.8 + 0.2 * i), scale * (0.3 * std::sin(i * 0.9 + c) + 0.1 * c - 0.3),
                   scale * 0.1 * std::cos(i + c)});
    }
    lines.push_back(p);
  }
  return lines;
}

// Many short random curves, several chunks of them.
std::vector<Polyline> manyCurves(std::size_t count) {
  std::vector<Polyline> lines(count);
  unsigned state = 12345;
  const auto next = [&state] {
    state = state * 1103515245u + 12345u;
    return double((state >> 8) & 0xffff) / 65535.0 - 0.5;
  };
  for (Polyline& p : lines) {
    Vec3d at{next(), next(), next()};
    for (int i = 0; i < 12; ++i) {
      p.push_back(at);
      at = {at.x + 0.1 * next(), at.y + 0.1 * next(), at.z + 0.1 * next()};
    }
  }
  return lines;
}

WireModel wireOf(const std::vector<Polyline>& lines, bool tubes = false) {
  WireBuildOptions options;
  options.tubes = tubes;
  return buildWireModel(lines, {}, 20, 2.0, options);
}

std::shared_ptr<const CurveStore> storeOf(const std::vector<Polyline>& lines) {
  return std::make_shared<const CurveStore>(CurveStore::fromPolylines(lines));
}

QImage grab(SubViewer& viewer) { return viewer.grabFramebuffer().convertToFormat(QImage::Format_RGB32); }

int drawnPixels(const QImage& image, QRgb background = kWhite) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) count += image.pixel(x, y) != background ? 1 : 0;
  return count;
}

// Pixels of the default black wire (the window around a viewer is light grey).
int darkPixels(const QImage& image) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) count += qGray(image.pixel(x, y)) < 100 ? 1 : 0;
  return count;
}

// What the window shows on the screen where the viewer sits, as the X server has it.
QImage onScreen(SubViewer& viewer) {
  QWidget* window = viewer.window();
  const QImage whole = window->screen()->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_RGB32);
  const QPoint at = viewer.mapTo(window, QPoint(0, 0));
  return whole.copy(QRect(at, viewer.size()));
}

std::unique_ptr<SubViewer> shownViewer() {
  auto viewer = std::make_unique<SubViewer>();
  viewer->resize(kWidth, kHeight);
  viewer->show();
  if (!QTest::qWaitForWindowExposed(viewer.get())) return nullptr;
  grab(*viewer);
  return viewer;
}

// The same curves in two windows with a status bar each: as a wire model drawn by OpenGL and as
// a store drawn by the rasteriser.
struct SideBySide {
  QMainWindow wireWindow;
  QMainWindow storeWindow;
  SubViewer* gl = new SubViewer;
  SubViewer* raster = new SubViewer;

  bool show(const std::vector<Polyline>& lines) {
    wireWindow.setCentralWidget(gl);
    storeWindow.setCentralWidget(raster);
    for (QMainWindow* w : {&wireWindow, &storeWindow}) {
      w->statusBar();
      w->resize(kWidth, kHeight + 40);
      w->show();
      if (!QTest::qWaitForWindowExposed(w)) return false;
    }
    gl->setWire(wireOf(lines));
    raster->setStore(storeOf(lines));
    return true;
  }
};

// A window of coupled viewers, two per row, each in its grid cell.
struct Grid {
  QMainWindow window;
  std::vector<SubViewer*> viewers;

  QGridLayout* grid = nullptr;

  explicit Grid(std::size_t count) {
    auto* inner = new QWidget;
    grid = new QGridLayout(inner);
    window.setCentralWidget(inner);
    window.statusBar();
    for (std::size_t i = 0; i < count; ++i) add(new SubViewer);
    for (SubViewer* a : viewers)
      for (SubViewer* b : viewers)
        if (a != b)
          QObject::connect(a, SIGNAL(Viewer_Frame(qglviewer::ManipulatedCameraFrame*)), b,
                           SLOT(updateFrame(qglviewer::ManipulatedCameraFrame*)));
  }
  // Viewer i at row i / 2, column i % 2, as the window's loads place them.
  void add(SubViewer* viewer) {
    viewer->setMinimumSize(kWidth, kHeight);
    const int i = static_cast<int>(viewers.size());
    grid->addWidget(viewer, i / 2, i % 2);
    viewers.push_back(viewer);
  }
};

bool waitForFullDetail(const std::vector<SubViewer*>& viewers, int timeoutMs = 20000) {
  return QTest::qWaitFor(
      [&] {
        for (SubViewer* v : viewers)
          if (!v->fullDetailShown()) return false;
        return true;
      },
      timeoutMs);
}

// The figure threads wait at this gate until it opens; it counts them.
class Gate {
 public:
  void pass() {
    std::unique_lock<std::mutex> lock(mutex_);
    ++entered_;
    opened_.wait(lock, [this] { return open_; });
  }
  void open() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      open_ = true;
    }
    opened_.notify_all();
  }
  int entered() {
    std::lock_guard<std::mutex> lock(mutex_);
    return entered_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
  int entered_ = 0;
};

// The picture a viewer settles on, drawn at once by a viewer of the same size and camera.
QImage wholePicture(SubViewer& like) {
  SubViewer reference;
  reference.resize(like.size());
  reference.show();
  if (!QTest::qWaitForWindowExposed(&reference)) return QImage();
  grab(reference);
  reference.setStore(like.store());
  reference.wireColor = like.wireColor;
  reference.backColor = like.backColor;
  reference.style = like.style;
  reference.camera()->setSceneRadius(like.camera()->sceneRadius());
  reference.camera()->setSceneCenter(like.camera()->sceneCenter());
  GLdouble m[16];
  like.camera()->frame()->getMatrix(m);
  reference.camera()->frame()->setFromMatrix(m);
  reference.setFullDetail(true);
  return grab(reference);
}

}  // namespace

class TestStoreView : public QObject {
  Q_OBJECT

 private slots:
  void settledPictureIsTheWirePicture_data();
  void settledPictureIsTheWirePicture();
  void firstFramesComeWithoutInput();
  void coupledGridMovesOnABudgetAndRefines();
  void shiftClickPicksAsOnTheWire();
  void pickedPointOverControlPointsAsOnTheWire_data();
  void pickedPointOverControlPointsAsOnTheWire();
  void dissectionAndValuesRedraw();
  void overlaysMeetTheLinesAtTheirDepth();
  void thinTubesArePixelTubes();
  void thinTubesTakeTheColourMode_data();
  void thinTubesTakeTheColourMode();
  void oneStoreUnderBothForms();
  void newCurvesInReusedStorageAreNotTakenForOld();
  void figureIsDrawnOffTheGuiThread();
};

void TestStoreView::settledPictureIsTheWirePicture_data() {
  QTest::addColumn<QColor>("wire");
  QTest::addColumn<bool>("exactColours");  // false: OpenGL blends overlapping fragments again
  QTest::newRow("black") << QColor(Qt::black) << true;
  QTest::newRow("red") << QColor(Qt::red) << true;
  QTest::newRow("grey") << QColor::fromRgbF(0.5, 0.5, 0.5) << false;
}

// The wire drawn from a store, settled, against OpenGL's drawing of the WireModel of the same
// polylines in a viewer of the same size and camera. OpenGL's smoothed lines are about two
// pixels wide and the rasteriser's one: every pixel the store lights is one OpenGL lights, in
// the same colour (where OpenGL lays one fragment on the background, c * (c + background)),
// and every pixel OpenGL lights lies next to one the store lights.
void TestStoreView::settledPictureIsTheWirePicture() {
  QFETCH(QColor, wire);
  QFETCH(bool, exactColours);
  const std::vector<Polyline> lines = wavyCurves();
  auto gl = shownViewer();
  auto raster = shownViewer();
  QVERIFY(gl && raster);
  gl->setWire(wireOf(lines));
  raster->setStore(storeOf(lines));
  gl->wireColor = raster->wireColor = wire;
  grab(*raster);
  QVERIFY(waitForFullDetail({raster.get()}));
  const QImage expected = grab(*gl);
  const QImage got = grab(*raster);
  QVERIFY(drawnPixels(got) > 300);

  QMap<QRgb, int> glColours;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      if (expected.pixel(x, y) != kWhite) ++glColours[expected.pixel(x, y)];
  QRgb commonest = kWhite;
  for (auto it = glColours.cbegin(); it != glColours.cend(); ++it)
    if (commonest == kWhite || it.value() > glColours.value(commonest)) commonest = it.key();

  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const QRgb r = got.pixel(x, y);
      const QRgb g = expected.pixel(x, y);
      const QString where = QString("pixel (%1, %2)").arg(x).arg(y);
      if (r != kWhite) {
        QVERIFY2(g != kWhite, qPrintable(where + " is drawn from the store only"));
        QVERIFY2(r == (exactColours ? g : commonest), qPrintable(where + ": colours differ"));
      }
      if (g == kWhite) continue;
      bool beside = false;
      for (int dy = -1; dy <= 1 && !beside; ++dy)
        for (int dx = -1; dx <= 1 && !beside; ++dx)
          beside = got.rect().contains(x + dx, y + dy) && got.pixel(x + dx, y + dy) != kWhite;
      QVERIFY2(beside, qPrintable(where + " is drawn by OpenGL far from the store's lines"));
    }
  }
}

// A load's first frame reaches the screen on its own: a viewer added to a window that is up
// (as a load adds it) draws one frame that shows (for a wire, its only full frame: the frame
// OpenGL widgets draw inside the resize of their first show is the background alone), and a
// store then refines to full detail without any input.
void TestStoreView::firstFramesComeWithoutInput() {
  for (const bool large : {false, true}) {
    Grid grid(0);
    grid.window.resize(2 * kWidth, kHeight + 60);
    // Away from the corner where the other tests' windows open: a window closing over this one
    // would repaint it, and this test counts its frames.
    grid.window.move(1050, 800);
    grid.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid.window));
    auto* viewer = new SubViewer;
    QStringList kinds;
    connect(viewer, &QGLViewer::drawFinished, this, [&] { kinds << viewer->lastFrame().kind; });
    if (large) {
      viewer->setStore(storeOf(manyCurves(600)));
    } else {
      viewer->setWire(wireOf(wavyCurves()));
    }
    grid.add(viewer);
    QVERIFY2(QTest::qWaitFor([&] { return viewer->isVisible() && darkPixels(onScreen(*viewer)) > 100; }, 10000),
             "nothing reached the screen");
    // The first frame drawn for the screen is a moving one (the wire's own for a model); a
    // busy X server may resize or expose the window again before the picture shows, and each
    // new viewport starts with a frame of its own.
    const QStringList drawn = kinds.filter(QRegularExpression(QStringLiteral("^(?!placeholder$)")));
    QVERIFY2(!drawn.isEmpty(), qPrintable(kinds.join(QLatin1Char(' '))));
    QCOMPARE(drawn.front(), QString::fromLatin1(large ? "moving" : "wire"));
    QVERIFY(kinds.count("placeholder") >= 1);
    if (!large) continue;
    QVERIFY(waitForFullDetail({viewer}));
    const QImage whole = wholePicture(*viewer);
    QVERIFY2(QTest::qWaitFor([&] { return onScreen(*viewer) == whole; }, 10000), "the screen never showed full detail");
  }
}

// A drag in one viewer of a coupled grid of four: every viewer draws frames with a time budget
// (here far too small for every curve, so each shows a share), and once the mouse is released
// every one refines on its own to the full picture of its camera.
void TestStoreView::coupledGridMovesOnABudgetAndRefines() {
  Grid grid(4);
  const std::shared_ptr<const CurveStore> store = storeOf(manyCurves(1500));
  for (SubViewer* v : grid.viewers) {
    v->setStore(store);
    v->setMoveBudget(1e-6);
  }
  grid.window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&grid.window));
  QVERIFY(waitForFullDetail(grid.viewers));

  SubViewer* mover = grid.viewers.front();
  std::vector<std::vector<double>> movingShares(grid.viewers.size());
  for (std::size_t i = 0; i < grid.viewers.size(); ++i) {
    SubViewer* v = grid.viewers[i];
    connect(v, &QGLViewer::drawFinished, this, [v, &movingShares, i] {
      if (QByteArray(v->lastFrame().kind) == "moving") movingShares[i].push_back(v->lastFrame().share);
    });
  }
  const QPoint centre(mover->width() / 2, mover->height() / 2);
  const auto send = [mover](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent event(type, at, mover->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(mover, &event);
  };
  send(QEvent::MouseButtonPress, centre, Qt::LeftButton, Qt::LeftButton);
  for (int step = 1; step <= 5; ++step) {
    send(QEvent::MouseMove, centre + QPoint(6 * step, 3 * step), Qt::NoButton, Qt::LeftButton);
    QTest::qWait(30);
  }
  for (const std::vector<double>& shares : movingShares) {
    QVERIFY(!shares.empty());
    for (const double share : shares) QVERIFY2(share < 0.5, qPrintable(QString::number(share)));
  }
  send(QEvent::MouseButtonRelease, centre + QPoint(30, 15), Qt::LeftButton, Qt::NoButton);
  QVERIFY(waitForFullDetail(grid.viewers));
  const QImage settled = grab(*grid.viewers[3]);
  QVERIFY(drawnPixels(settled) > 1000);
  QVERIFY(settled == wholePicture(*grid.viewers[3]));
  // The cameras followed the mover.
  GLdouble a[16];
  GLdouble b[16];
  mover->camera()->frame()->getMatrix(a);
  grid.viewers[3]->camera()->frame()->getMatrix(b);
  QVERIFY(std::equal(a, a + 16, b));
}

// Shift+click on a store picks the curve under the mouse from the frame's keys, names it in the
// status bar as for the wire model of the same curves, and draws it highlighted.
void TestStoreView::shiftClickPicksAsOnTheWire() {
  const std::vector<Polyline> lines = wavyCurves();
  SideBySide pair;
  QVERIFY(pair.show(lines));
  SubViewer* gl = pair.gl;
  SubViewer* raster = pair.raster;
  QMainWindow& wireWindow = pair.wireWindow;
  QMainWindow& storeWindow = pair.storeWindow;
  gl->sourcePath = raster->sourcePath = QStringLiteral("/data/waves.cve");
  grab(*raster);
  QVERIFY(waitForFullDetail({raster}));

  // The middle sample of curve 2, where the store draws it.
  const Vec3d target = gl->wire.samples[2][gl->wire.samples[2].size() / 2];
  const qglviewer::Vec s = gl->camera()->projectedCoordinatesOf(qglviewer::Vec(target.x, target.y, target.z));
  const QPoint click(static_cast<int>(s.x), static_cast<int>(s.y));
  QTest::mouseClick(gl, Qt::LeftButton, Qt::ShiftModifier, click);
  QTest::mouseClick(raster, Qt::LeftButton, Qt::ShiftModifier, click);
  QVERIFY(gl->selection.any());
  QCOMPARE(raster->selection.curve, gl->selection.curve);
  QCOMPARE(raster->selection.point, gl->selection.point);
  QVERIFY(storeWindow.statusBar()->currentMessage().startsWith(QStringLiteral("waves.cve: curve ")));
  QCOMPARE(storeWindow.statusBar()->currentMessage(), wireWindow.statusBar()->currentMessage());
  const QImage picked = grab(*raster);
  int orange = 0;
  for (int y = 0; y < picked.height(); ++y)
    for (int x = 0; x < picked.width(); ++x)
      orange += qRed(picked.pixel(x, y)) > 200 && qGreen(picked.pixel(x, y)) > 90 && qGreen(picked.pixel(x, y)) < 170 &&
                        qBlue(picked.pixel(x, y)) < 60
                    ? 1
                    : 0;
  QVERIFY2(orange > 50, qPrintable(QString("%1 highlight pixels").arg(orange)));

  // On empty space the pick clears.
  QTest::mouseClick(raster, Qt::LeftButton, Qt::ShiftModifier, QPoint(3, 3));
  QVERIFY(!raster->selection.any());
  QVERIFY(storeWindow.statusBar()->currentMessage().isEmpty());
}

// With Control Points on, a Shift+click on an input point picks it on the store as on the wire
// model: the same curve and point, the picked point in yellow, as large, over the store's
// control points as over the model's, and the curve's other points over its highlight.
// The rasteriser's picture holds the store's points; a wire model drawn there for its halos
// has its points drawn over the picture by OpenGL. Both take the pick the same way.
void TestStoreView::pickedPointOverControlPointsAsOnTheWire_data() {
  QTest::addColumn<bool>("model");
  QTest::newRow("store") << false;
  QTest::newRow("wire model with halos") << true;
}

void TestStoreView::pickedPointOverControlPointsAsOnTheWire() {
  QFETCH(bool, model);
  const std::vector<Polyline> lines = wavyCurves();
  SideBySide pair;
  QVERIFY(pair.show(lines));
  SubViewer* gl = pair.gl;
  SubViewer* raster = pair.raster;
  if (model) {
    raster->setWire(wireOf(lines));
    raster->style.halos = 1.0;
  }
  gl->style.controlPoints = raster->style.controlPoints = true;
  grab(*raster);
  QVERIFY(waitForFullDetail({raster}));
  const auto count = [](const QImage& image, auto is) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) n += is(image.pixel(x, y)) ? 1 : 0;
    return n;
  };
  const auto yellow = [](QRgb c) { return qRed(c) > 200 && qGreen(c) > 200 && qBlue(c) < 60; };
  const auto pointBlue = [](QRgb c) { return qBlue(c) > qRed(c) + 30; };
  const int wirePoints = count(grab(*gl), pointBlue);
  const int storePoints = count(grab(*raster), pointBlue);
  QVERIFY2(wirePoints > 20 * 40 && std::abs(storePoints - wirePoints) <= wirePoints / 4,
           qPrintable(QString("%1 against %2").arg(storePoints).arg(wirePoints)));

  // Input point 5 of curve 3, where both draw it.
  const Vec3d target = lines[3][5];
  const qglviewer::Vec s = gl->camera()->projectedCoordinatesOf(qglviewer::Vec(target.x, target.y, target.z));
  const QPoint click(static_cast<int>(s.x), static_cast<int>(s.y));
  QTest::mouseClick(gl, Qt::LeftButton, Qt::ShiftModifier, click);
  QTest::mouseClick(raster, Qt::LeftButton, Qt::ShiftModifier, click);
  QCOMPARE(gl->selection.curve, 3);
  QCOMPARE(gl->selection.point, 5);
  QCOMPARE(raster->selection.curve, gl->selection.curve);
  QCOMPARE(raster->selection.point, gl->selection.point);
  const int wireYellow = count(grab(*gl), yellow);
  const int storeYellow = count(grab(*raster), yellow);
  // The curve's other points go over the orange highlight: (58, 59, 123) / 255 blended over
  // (1, 0.5, 0) as c * (c + highlight) is (71, 43, 59).
  const auto overHighlight = [](QRgb c) {
    return qAbs(qRed(c) - 71) <= 2 && qAbs(qGreen(c) - 43) <= 2 && qAbs(qBlue(c) - 59) <= 2;
  };
  const int wireOver = count(grab(*gl), overHighlight);
  const int storeOver = count(grab(*raster), overHighlight);
  QVERIFY2(wireOver > 100 && std::abs(storeOver - wireOver) <= wireOver / 4,
           qPrintable(QString("%1 points' pixels over the highlight against %2").arg(storeOver).arg(wireOver)));
  QVERIFY2(wireYellow > 50 && std::abs(storeYellow - wireYellow) <= wireYellow / 5,
           qPrintable(QString("%1 yellow pixels against %2").arg(storeYellow).arg(wireYellow)));
}

// The dissection and colour by value change what the store's drawing shows at the next frame,
// from the same store: the curves the dissection hides vanish (the picture is the one of the
// shown curves alone), its slab cuts the lines, values take the colormap.
void TestStoreView::dissectionAndValuesRedraw() {
  const std::vector<Polyline> lines = wavyCurves();
  auto viewer = shownViewer();
  auto shownOnly = shownViewer();
  QVERIFY(viewer && shownOnly);
  const std::shared_ptr<const CurveStore> store = storeOf(lines);
  viewer->setStore(store);
  viewer->setFullDetail(true);
  shownOnly->setFullDetail(true);
  const QImage all = grab(*viewer);

  // An include sphere around the start of curve 0.
  Dissection dissection;
  dissection.regions.push_back(Region::sphere(Region::Kind::include, lines[0][0], 0.05));
  viewer->setDissection(dissection);
  const QImage dissected = grab(*viewer);
  QVERIFY(viewer->shownCurves() != nullptr);
  std::vector<Polyline> kept;
  for (std::size_t c = 0; c < lines.size(); ++c)
    if ((*viewer->shownCurves())[c] != 0) kept.push_back(lines[c]);
  QVERIFY(!kept.empty() && kept.size() < lines.size());
  // The shown curves alone, under the same dissection (which shows them all, and draws its
  // region alike).
  shownOnly->setStore(storeOf(kept));
  shownOnly->setDissection(dissection);
  QVERIFY(dissected == grab(*shownOnly));
  QVERIFY(drawnPixels(dissected) > 20 && drawnPixels(dissected) < drawnPixels(all));
  viewer->setDissection(Dissection{});
  QVERIFY(grab(*viewer) == all);

  // A slab through x in [-10, 0] keeps the left half of the picture.
  Dissection slab;
  slab.slab.on = true;
  slab.slab.followsCamera = false;
  slab.slab.centre = {-5.0, 0.0, 0.0};
  slab.slab.normal = {1.0, 0.0, 0.0};
  slab.slab.thickness = 10.0;
  viewer->setDissection(slab);
  const QImage left = grab(*viewer);
  const int middle = static_cast<int>(viewer->camera()->projectedCoordinatesOf(qglviewer::Vec(0, 0, 0)).x);
  int rightOfMiddle = 0;
  int leftOfMiddle = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      if (left.pixel(x, y) == kWhite) continue;
      (x > middle + 2 ? rightOfMiddle : leftOfMiddle) += 1;
    }
  QCOMPARE(rightOfMiddle, 0);
  QVERIFY(leftOfMiddle > 100);
  viewer->setDissection(Dissection{});

  // Color by Value with the curve's index on every sample, grey over [-1, 6]: curve c shows
  // the grey of step round((c + 1) / 7 * 255), opaque.
  std::vector<std::uint32_t> counts;
  for (const Polyline& line : lines) counts.push_back(static_cast<std::uint32_t>(line.size()));
  NamedValues index;
  index.key = "test:index";
  index.samples = sampleLayout(counts, kSamplesPerSegment);
  for (std::size_t c = 0; c < lines.size(); ++c)
    index.samples.values.insert(index.samples.values.end(), index.samples.sampleCount(c), static_cast<float>(c));
  viewer->setValues(index);
  viewer->style.coloring = CurveColoring::value;
  viewer->style.scale.value = index.key;
  viewer->style.scale.map = Colormap::grey;
  viewer->style.scale.automatic = false;
  viewer->style.scale.low = -1.0;
  viewer->style.scale.high = 6.0;
  const QImage valued = grab(*viewer);
  QSet<int> greys;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const QRgb c = valued.pixel(x, y);
      if (c == kWhite) continue;
      bool onTheScale = false;
      for (int k = 0; k < 6; ++k) onTheScale = onTheScale || c == qRgb(0, 0, 0) + 0x010101u * static_cast<unsigned>(std::lround((k + 1) / 7.0 * 255.0));
      QVERIFY2(onTheScale, qPrintable(QString::number(c, 16)));
      greys.insert(qRed(c));
    }
  QCOMPARE(greys.size(), 6);
  QVERIFY(viewer->store() == store);
}

namespace {

// Draws, after the viewer's own frame, a square with the depth test across the middle of the
// view at scene depth z: behind the wire's lines, or in front of them.
class OverlayViewer : public SubViewer {
 public:
  double squareZ = 0.0;

 protected:
  void draw() override {
    SubViewer::draw();
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glColor3d(0.0, 0.8, 0.0);
    glBegin(GL_QUADS);
    glVertex3d(-1.0, -1.0, squareZ);
    glVertex3d(1.0, -1.0, squareZ);
    glVertex3d(1.0, 1.0, squareZ);
    glVertex3d(-1.0, 1.0, squareZ);
    glEnd();
  }
};

}  // namespace

// The store's depths go into OpenGL's depth buffer with its colours: what is drawn after it
// hides behind nearer lines and covers farther ones.
void TestStoreView::overlaysMeetTheLinesAtTheirDepth() {
  OverlayViewer viewer;
  viewer.resize(kWidth, kHeight);
  viewer.show();
  QVERIFY(QTest::qWaitForWindowExposed(&viewer));
  grab(viewer);
  // Two strands across the view, one in front of z = 0 and one behind it.
  viewer.setStore(storeOf({{{-0.8, 0.2, 0.3}, {0.8, 0.2, 0.3}}, {{-0.8, -0.2, -0.3}, {0.8, -0.2, -0.3}}}));
  viewer.setFullDetail(true);
  const QImage image = grab(viewer);
  int front = 0;
  int back = 0;
  for (int y = 0; y < kHeight; ++y) {
    const QRgb c = image.pixel(kWidth / 2, y);
    if (c == qRgb(0, 0, 0)) (y < kHeight / 2 ? front : back) += 1;
  }
  QVERIFY2(front >= 1, "the near strand is hidden by the square behind it");
  QCOMPARE(back, 0);
}

// Tube mode: a wire whose swept tubes the view shows narrower than two pixels (streamlines in
// millimetres, framed) and a store draw pixel tubes, lit across their width and in the colour
// mode; a wire seen from close by keeps its swept tubes, in the colour mode too.
void TestStoreView::thinTubesArePixelTubes() {
  auto small = shownViewer();
  auto large = shownViewer();
  QVERIFY(small && large);
  small->setWire(wireOf(wavyCurves(), true));
  large->setWire(wireOf(wavyCurves(100.0), true));
  large->camera()->setSceneRadius(100.0);
  large->camera()->showEntireScene();
  for (SubViewer* v : {small.get(), large.get()}) {
    v->style.tubes = true;
    v->style.coloring = CurveColoring::curve;
  }
  // In the starting camera the unit wire's tubes, 0.01 across, show about 1.3 pixels wide
  // (181 / 2 / tan 30 degrees / 2 away per unit): pixel tubes, not dashes.
  QVERIFY(small->drawsWithRaster());
  // From a fifth of the distance they are about 6.5 pixels wide: swept tubes.
  small->camera()->setSceneRadius(0.2);
  small->camera()->showEntireScene();
  QVERIFY(!small->drawsWithRaster());
  QVERIFY(large->drawsWithRaster());
  large->setFullDetail(true);
  const QImage tubes = grab(*large);
  // Palette entry 0 is red: tube pixels of curve 0 show red shades, darker to the edges.
  std::vector<int> reds;
  int wide = 0;
  for (int x = 0; x < kWidth; ++x) {
    int run = 0;
    for (int y = 0; y < kHeight; ++y) {
      const QRgb c = tubes.pixel(x, y);
      const bool tube = c != kWhite;
      run = tube ? run + 1 : 0;
      wide = std::max(wide, run);
      if (tube && qGreen(c) == qBlue(c) && qRed(c) > qGreen(c)) reds.push_back(qRed(c));
    }
  }
  QVERIFY2(wide >= 3, qPrintable(QString("tubes %1 pixels wide").arg(wide)));
  QVERIFY(reds.size() > 20);
  QVERIFY(*std::max_element(reds.begin(), reds.end()) - *std::min_element(reds.begin(), reds.end()) > 40);

  // The swept tubes take the colour mode as well: curve 0's red, lit, and no pixel in the tube
  // pass's fixed colour (0.529, 0.333, 0.3), which keeps green and blue apart.
  const QImage swept = grab(*small);
  int sweptReds = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const QRgb c = swept.pixel(x, y);
      if (c != kWhite && qRed(c) > 2 * qGreen(c) + 20 && std::abs(qGreen(c) - qBlue(c)) <= 2) ++sweptReds;
    }
  QVERIFY2(sweptReds > 50, qPrintable(QString::number(sweptReds)));
}

// Pixel tubes of a wire in millimetres in each colour mode, lit across their width: the wire's
// black lights to greys only; by direction, straight curves along x are red (green and blue
// alike, from the light's white highlight only); by value,
// viridis's first entry (0.267, 0.005, 0.329) keeps its order of channels, blue over red over
// green, through the lighting.
void TestStoreView::thinTubesTakeTheColourMode_data() {
  QTest::addColumn<int>("coloring");
  QTest::newRow("wire") << int(CurveColoring::wire);
  QTest::newRow("direction") << int(CurveColoring::direction);
  QTest::newRow("value") << int(CurveColoring::value);
}

void TestStoreView::thinTubesTakeTheColourMode() {
  QFETCH(int, coloring);
  auto viewer = shownViewer();
  QVERIFY(viewer);
  std::vector<Polyline> lines(5);
  for (int c = 0; c < 5; ++c)
    for (int i = 0; i < 8; ++i) lines[std::size_t(c)].push_back({-80.0 + 20.0 * i, 25.0 * c - 50.0, 0.0});
  viewer->setWire(wireOf(lines, true));
  viewer->camera()->setSceneRadius(100.0);
  viewer->camera()->showEntireScene();
  std::vector<std::uint32_t> counts;
  for (const Polyline& line : lines) counts.push_back(static_cast<std::uint32_t>(line.size()));
  NamedValues zero;
  zero.key = "test:zero";
  zero.samples = sampleLayout(counts, kSamplesPerSegment);
  zero.samples.values.assign(zero.samples.first.back(), 0.0f);
  viewer->setValues(zero);
  viewer->style.tubes = true;
  viewer->style.coloring = static_cast<CurveColoring>(coloring);
  viewer->style.scale.value = zero.key;
  viewer->style.scale.map = Colormap::viridis;
  viewer->style.scale.automatic = false;
  viewer->style.scale.low = 0.0;
  viewer->style.scale.high = 1.0;
  QVERIFY(viewer->drawsWithRaster());
  viewer->setFullDetail(true);
  const QImage tubes = grab(*viewer);
  int drawn = 0;
  int matching = 0;
  QSet<QRgb> shades;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const QRgb c = tubes.pixel(x, y);
      if (c == kWhite) continue;
      ++drawn;
      shades.insert(c);
      const int r = qRed(c), g = qGreen(c), b = qBlue(c);
      switch (static_cast<CurveColoring>(coloring)) {
        case CurveColoring::direction: matching += r > g && g == b; break;
        case CurveColoring::value: matching += b >= r && r >= g && b > g; break;
        default: matching += r == g && g == b; break;
      }
    }
  QVERIFY2(drawn > 300, qPrintable(QString::number(drawn)));
  QVERIFY2(shades.size() > 1, "the tubes are not lit across their width");
  // Across the curves (which run along x): tubes at least 3 pixels wide.
  int wide = 0;
  for (int x = 0; x < kWidth; ++x)
    for (int y = 0, run = 0; y < kHeight; ++y) {
      run = tubes.pixel(x, y) != kWhite ? run + 1 : 0;
      wide = std::max(wide, run);
    }
  QVERIFY2(wide >= 3, qPrintable(QString("tubes %1 pixels wide").arg(wide)));
  QVERIFY2(matching == drawn, qPrintable(QString("%1 of %2 pixels").arg(matching).arg(drawn)));
}

// setWire copies the model's polylines into the viewer's store once; setStore shares the large
// set's store and empties `wire`. Either way the store is what is counted and framed.
void TestStoreView::oneStoreUnderBothForms() {
  SubViewer viewer;
  QVERIFY(viewer.store() != nullptr);
  QCOMPARE(viewer.curveCount(), std::size_t{0});
  const std::vector<Polyline> lines = wavyCurves();
  viewer.setWire(wireOf(lines));
  QVERIFY(viewer.showsModel());
  QCOMPARE(viewer.curveCount(), lines.size());
  for (std::size_t c = 0; c < lines.size(); ++c) QVERIFY(viewer.store()->polyline(c) == lines[c]);
  WireBounds samples;
  samples.add(viewer.wire);
  const WireBounds framed = viewer.sceneBox();
  QVERIFY(!framed.empty && framed.min == samples.min && framed.max == samples.max);

  const std::shared_ptr<const CurveStore> large = storeOf(manyCurves(300));
  viewer.setStore(large);
  QVERIFY(!viewer.showsModel());
  QVERIFY(viewer.store() == large);
  QVERIFY(viewer.wire.polylines.empty() && viewer.wire.samples.empty());
  QCOMPARE(viewer.curveCount(), std::size_t{300});
  WireBounds box;
  box.add(*large);
  QVERIFY(viewer.sceneBox().min == box.min && viewer.sceneBox().max == box.max);
  viewer.setStore(nullptr);
  QVERIFY(viewer.store() != nullptr);
  QCOMPARE(viewer.curveCount(), std::size_t{0});
  QVERIFY(viewer.sceneBox().empty);
}

// The dissection's filter is made for one generation of the curves, which every setter gives
// anew: a model whose storage lies where an earlier model's lay, freed and taken again at the
// same size, is never taken for that model. Rounds of three curves, a different one crossing
// the sphere each round, are dissected again as a redraw would after 1, 2, 3, ... rounds,
// whatever the allocator's pattern of reuse.
void TestStoreView::newCurvesInReusedStorageAreNotTakenForOld() {
  SubViewer viewer;
  Dissection dissection;
  dissection.regions.push_back(Region::sphere(Region::Kind::include, {0, 0, 0}, 0.3));
  viewer.setDissection(dissection);
  std::set<std::uint64_t> generations;
  constexpr int kRounds = 60;
  int nextDissected = 0;
  int gap = 0;
  for (int round = 0; round < kRounds; ++round) {
    const std::size_t through = static_cast<std::size_t>(round % 3);
    std::vector<Polyline> lines;
    for (std::size_t c = 0; c < 3; ++c) {
      const double y = c == through ? 0.0 : 2.0 + static_cast<double>(c);
      lines.push_back({{-1, y, 0}, {1, y, 0}});
    }
    viewer.setWire(wireOf(lines));
    generations.insert(viewer.curvesGeneration());
    QCOMPARE(viewer.dissectedStore()->point(through, 0).y, 0.0);
    if (round != nextDissected) continue;
    nextDissected += ++gap;
    viewer.setDissection(dissection);
    const std::vector<std::uint8_t>* shown = viewer.shownCurves();
    QVERIFY(shown != nullptr && shown->size() == 3);
    for (std::size_t c = 0; c < 3; ++c) QCOMPARE(bool((*shown)[c]), c == through);
    QCOMPARE(viewer.shownCurveCount(), std::size_t{1});
  }
  QCOMPARE(int(generations.size()), kRounds);
}

// The figure at rest (smooth lines and transparency draw the set again) is drawn on a thread of
// its own: while it is drawn the viewer goes on drawing frames, halos and occlusion over its
// keys; a camera move leaves it behind; the figure it then shows is the one drawn at once for
// the same view.
void TestStoreView::figureIsDrawnOffTheGuiThread() {
  Gate gate;
  setFigureThreadHook([&gate] { gate.pass(); });
  {
    auto viewer = std::make_unique<SubViewer>();
    viewer->resize(kWidth, kHeight);
    viewer->show();
    QVERIFY(QTest::qWaitForWindowExposed(viewer.get()));
    viewer->setStore(std::make_shared<const CurveStore>(CurveStore::fromPolylines(manyCurves(600))));
    viewer->style.antialias = 2;
    viewer->style.opacity = 0.5;
    viewer->style.halos = 2.0;
    viewer->style.ambientOcclusion = true;
    viewer->update();
    QStringList kinds;
    connect(viewer.get(), &QGLViewer::drawFinished, this, [&] { kinds << viewer->lastFrame().kind; });

    // At rest, the figure's thread starts and waits; the viewer goes on drawing frames: halos
    // and occlusion over the complete frame's keys, as drawn at once without the figure's own.
    QVERIFY(QTest::qWaitFor([&] { return gate.entered() == 1; }, 60000));
    QVERIFY(!viewer->fullDetailShown());
    ViewStyle overKeys = viewer->style;
    overKeys.antialias = 1;
    overKeys.opacity = 1.0;
    const QImage waiting = grab(*viewer);
    const ViewStyle effects = viewer->style;
    viewer->style = overKeys;  // for the picture drawn at once; no frame of this viewer comes meanwhile
    const QImage overKeysAtOnce = wholePicture(*viewer);
    viewer->style = effects;
    QCOMPARE(waiting, overKeysAtOnce);
    kinds.clear();
    viewer->update();
    QVERIFY(QTest::qWaitFor([&] { return !kinds.isEmpty(); }, 20000));
    QVERIFY(!kinds.contains("figure"));

    // The camera moves while the figure is drawn: that figure is never shown; at rest again, a
    // figure of the new view starts.
    viewer->camera()->frame()->rotate(qglviewer::Quaternion(qglviewer::Vec(0.2, 1.0, 0.1), 0.5));
    viewer->update();
    QVERIFY(QTest::qWaitFor([&] { return gate.entered() == 2; }, 60000));
    QVERIFY(!viewer->fullDetailShown());
    gate.open();
    QVERIFY(QTest::qWaitFor([&] { return viewer->fullDetailShown(); }, 60000));
    QVERIFY(kinds.contains("figure"));
    QCOMPARE(grab(*viewer), wholePicture(*viewer));
  }
  setFigureThreadHook({});
}

WIREVIEWER_GUI_TEST_MAIN(TestStoreView)
#include "tst_store_view.moc"

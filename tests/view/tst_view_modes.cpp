// The view modes of SubViewer in a real window under X, read back as pixels: lit tubes, the
// tube buffer against drawWire's tube pass, the depth cue, the colour modes, control points,
// labels, and picking a curve with Shift+click.
#include <QGLViewer/camera.h>
#include <QHBoxLayout>
#include <QImage>
#include <QSet>
#include <QMainWindow>
#include <QStatusBar>
#include <QtTest>

#include <cmath>
#include <memory>
#include <vector>

#include "curve_pick.h"
#include "gui_test_main.h"
#include "styled_drawing.h"
#include "sub_viewer.h"
#include "tube_buffer.h"

namespace {

constexpr int kWidth = 240;
constexpr int kHeight = 181;

// One curve per entry: samples along a straight line from `from` to `to`, the polyline its
// two ends and its midpoint.
WireModel straightCurves(const std::vector<std::pair<Vec3d, Vec3d>>& ends) {
  WireModel model;
  for (const auto& [from, to] : ends) {
    std::vector<Vec3d> samples;
    for (int i = 0; i <= 40; ++i) {
      const double t = i / 40.0;
      samples.push_back({from.x + t * (to.x - from.x), from.y + t * (to.y - from.y), from.z + t * (to.z - from.z)});
    }
    model.samples.push_back(samples);
    model.polylines.push_back({from, samples[20], to});
    model.tubes.emplace_back();
  }
  return model;
}

QImage grab(SubViewer& viewer) { return viewer.grabFramebuffer().convertToFormat(QImage::Format_RGB32); }

int brightness(QRgb c) { return qRed(c) + qGreen(c) + qBlue(c); }

bool isColour(QRgb c, QColor expected, int tolerance) {
  return std::abs(qRed(c) - expected.red()) <= tolerance && std::abs(qGreen(c) - expected.green()) <= tolerance &&
         std::abs(qBlue(c) - expected.blue()) <= tolerance;
}

QString describe(QRgb c) { return QString("(%1, %2, %3)").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c)); }

// The pixel where the viewer's camera puts `p`.
QPoint projected(SubViewer& viewer, const Vec3d& p) {
  const qglviewer::Vec s = viewer.camera()->projectedCoordinatesOf(qglviewer::Vec(p.x, p.y, p.z));
  return QPoint(static_cast<int>(std::lround(s.x)), static_cast<int>(std::lround(s.y)));
}

// The darkest pixel within `radius` pixels of `centre`.
QRgb darkestNear(const QImage& image, QPoint centre, int radius) {
  QRgb best = qRgb(255, 255, 255);
  for (int y = centre.y() - radius; y <= centre.y() + radius; ++y)
    for (int x = centre.x() - radius; x <= centre.x() + radius; ++x)
      if (image.rect().contains(x, y) && brightness(image.pixel(x, y)) < brightness(best)) best = image.pixel(x, y);
  return best;
}

// The brightest pixel within `radius` pixels of `centre`: a line's middle on black.
QRgb brightestNear(const QImage& image, QPoint centre, int radius) {
  QRgb best = qRgb(0, 0, 0);
  for (int y = centre.y() - radius; y <= centre.y() + radius; ++y)
    for (int x = centre.x() - radius; x <= centre.x() + radius; ++x)
      if (image.rect().contains(x, y) && brightness(image.pixel(x, y)) > brightness(best)) best = image.pixel(x, y);
  return best;
}

// A viewer that draws the lit tube state around either drawWire's tube pass or a TubeBuffer.
class TubePassViewer : public SubViewer {
 public:
  bool fromBuffer = false;
  std::uint64_t chunkLimit = TubeBuffer::kChunkBytes;
  TubeBuffer buffer;

  ~TubePassViewer() override {
    makeCurrent();
    buffer.release();
    doneCurrent();
  }

 protected:
  void draw() override {
    glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glEnable(GL_COLOR_MATERIAL);
    if (fromBuffer) {
      if (!buffer.builtFrom(wire)) QVERIFY(buffer.build(wire, chunkLimit));
      buffer.draw();
    } else {
      wire.drawWire(false, true, false, -1, -1, Qt::black);
    }
    glDisable(GL_LIGHTING);
  }
};

// Several swept tubes seen from close by, crossing each other.
void showCrossingTubes(SubViewer& viewer) {
  viewer.setWire(WireModel({{{-0.2, -0.1, 0}, {0, 0.1, 0.05}, {0.2, -0.05, 0}},
                             {{-0.1, 0.2, -0.05}, {0.05, -0.2, 0.05}},
                             {{0.15, 0.2, 0}, {0.1, 0, 0.1}, {-0.15, -0.2, -0.1}, {-0.2, 0.1, 0}}},
                            {}, 20, 2.0));
  viewer.camera()->setPosition(qglviewer::Vec(0.02, -0.03, 0.4));
  viewer.camera()->lookAt(qglviewer::Vec(0, 0, 0));
}

// A viewer that draws tubes coloured by value as a frame does, from its own tube buffer or,
// with none, by the tube pass ring by ring.
class ValueTubeViewer : public TubePassViewer {
 public:
  SampleValues values;

 protected:
  void draw() override {
    glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    if (fromBuffer && !buffer.builtFrom(wire)) QVERIFY(buffer.build(wire, chunkLimit));
    drawStyledWire(wire, style, Qt::black, Qt::white, WireSelection{}, fromBuffer ? &buffer : nullptr, nullptr, &values);
  }
};

}  // namespace

Q_DECLARE_METATYPE(Vec3d)

class TestViewModes : public QObject {
  Q_OBJECT

 private slots:
  void litTubeShadesAcrossItsWidth();
  void tubeBufferDrawsTheTubePass();
  void valueTubesFromBuffersAreTheTubePass();
  void tubeModeFollowsANewModel();
  void tubeModeFollowsAModelInAnEarlierModelsStorage();
  void tubeModeWithoutTubesDrawsLines();
  void depthCueLightensTheFarStrand();
  void colorByCurve();
  void colorByDirection_data();
  void colorByDirection();
  void controlPointsAndLabel();
  void shiftClickPicksACurve();

 private:
  template <class Viewer = SubViewer>
  std::unique_ptr<Viewer> shownViewer() {
    auto viewer = std::make_unique<Viewer>();
    viewer->resize(kWidth, kHeight);
    viewer->show();
    if (!QTest::qWaitForWindowExposed(viewer.get())) return nullptr;
    grab(*viewer);
    return viewer;
  }
};

void TestViewModes::litTubeShadesAcrossItsWidth() {
  auto viewer = shownViewer();
  QVERIFY(viewer);
  // A real swept tube along x, seen from 0.1 away: about 16 pixels across.
  viewer->setWire(WireModel({{{-1, 0, 0}, {0, 0, 0}, {1, 0, 0}}}, {}, 20, 2.0));
  viewer->camera()->setPosition(qglviewer::Vec(0, 0, 0.1));
  viewer->camera()->lookAt(qglviewer::Vec(0, 0, 0));
  const QImage lines = grab(*viewer);
  viewer->style.tubes = true;
  const QImage tubes = grab(*viewer);

  std::vector<QRgb> across;
  for (int y = 0; y < kHeight; ++y)
    if (!isColour(tubes.pixel(kWidth / 2, y), Qt::white, 0)) across.push_back(tubes.pixel(kWidth / 2, y));
  QVERIFY2(across.size() >= 12, qPrintable(QString("the tube is %1 pixels wide").arg(across.size())));
  int darkest = 1000, brightest = 0;
  for (const QRgb c : across) {
    darkest = std::min(darkest, brightness(c));
    brightest = std::max(brightest, brightness(c));
    // The tube colour (0.529, 0.333, 0.3) keeps its hue under a white light.
    QVERIFY2(qRed(c) > qGreen(c) && qGreen(c) >= qBlue(c), qPrintable(describe(c)));
  }
  QVERIFY2(brightest - darkest > 90, qPrintable(QString("brightness %1 to %2").arg(darkest).arg(brightest)));
  // Lit from the camera: the middle of the tube is brighter than both its edges.
  const int middle = brightness(across[across.size() / 2]);
  QVERIFY(middle > brightness(across.front()) + 30 && middle > brightness(across.back()) + 30);
  // The lines are not drawn over the tube; without tubes, a line of a pixel or two.
  int lineRows = 0;
  for (int y = 0; y < kHeight; ++y) lineRows += isColour(lines.pixel(kWidth / 2, y), Qt::white, 0) ? 0 : 1;
  QVERIFY(lineRows >= 1 && lineRows <= 3);
  for (const QRgb c : across) QVERIFY2(brightness(c) > 60, "a black line shows over the tube");
}

void TestViewModes::tubeBufferDrawsTheTubePass() {
  auto viewer = shownViewer<TubePassViewer>();
  QVERIFY(viewer);
  showCrossingTubes(*viewer);
  viewer->fromBuffer = false;
  const QImage pass = grab(*viewer);
  int covered = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) covered += isColour(pass.pixel(x, y), Qt::white, 0) ? 0 : 1;
  QVERIFY2(covered > 1000, qPrintable(QString("only %1 tube pixels").arg(covered)));
  // One buffer for all; one for the first two tubes and one for the third; and one per tube
  // (every tube is larger than a kilobyte), as a wire too large for one buffer gets.
  const std::uint64_t firstTwo = tubeStripBytes(viewer->wire.tubes[0]) + tubeStripBytes(viewer->wire.tubes[1]);
  for (const std::uint64_t limit : {TubeBuffer::kChunkBytes, firstTwo, std::uint64_t{1024}}) {
    viewer->fromBuffer = true;
    viewer->chunkLimit = limit;
    viewer->makeCurrent();
    viewer->buffer.release();
    const QImage buffered = grab(*viewer);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        QVERIFY2(pass.pixel(x, y) == buffered.pixel(x, y),
                 qPrintable(QString("chunks of %1 bytes, pixel (%2, %3): tube pass %4, buffer %5")
                                .arg(limit)
                                .arg(x)
                                .arg(y)
                                .arg(describe(pass.pixel(x, y)), describe(buffered.pixel(x, y)))));
  }
}

// Tubes coloured by value from the buffers give the pixels of the tube pass that sends each
// ring in its sample's colour, in one buffer or several, and again after the scale changes
// (the colours are made anew, not kept from the first scale).
void TestViewModes::valueTubesFromBuffersAreTheTubePass() {
  auto viewer = shownViewer<ValueTubeViewer>();
  QVERIFY(viewer);
  showCrossingTubes(*viewer);
  // Each sample's value its place along its curve, 0 .. 1.
  for (const std::vector<Vec3d>& curve : viewer->wire.samples) {
    for (std::size_t k = 0; k < curve.size(); ++k) viewer->values.values.push_back(float(k) / float(curve.size() - 1));
    viewer->values.first.push_back(viewer->values.values.size());
  }
  viewer->style.tubes = true;
  viewer->style.coloring = CurveColoring::value;
  viewer->style.scale.automatic = false;
  const auto compare = [&](const char* what) {
    viewer->fromBuffer = false;
    const QImage pass = grab(*viewer);
    QSet<QRgb> colours;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) colours.insert(pass.pixel(x, y));
    QVERIFY2(colours.size() > 50, qPrintable(QString("%1: only %2 colours").arg(what).arg(colours.size())));
    for (const std::uint64_t limit : {TubeBuffer::kChunkBytes, std::uint64_t{1024}}) {
      viewer->fromBuffer = true;
      viewer->chunkLimit = limit;
      viewer->makeCurrent();
      viewer->buffer.release();
      const QImage buffered = grab(*viewer);
      int differ = 0;
      for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) differ += pass.pixel(x, y) != buffered.pixel(x, y) ? 1 : 0;
      QVERIFY2(differ == 0, qPrintable(QString("%1, chunks of %2 bytes: %3 pixels differ").arg(what).arg(limit).arg(differ)));
      QVERIFY(viewer->buffer.built());
    }
  };
  viewer->style.scale.map = Colormap::viridis;
  viewer->style.scale.low = 0.0;
  viewer->style.scale.high = 1.0;
  compare("viridis over [0, 1]");
  // A new scale on the buffer just drawn.
  viewer->fromBuffer = true;
  grab(*viewer);
  viewer->style.scale.map = Colormap::diverging;
  viewer->style.scale.low = 0.3;
  const QImage recoloured = grab(*viewer);
  viewer->fromBuffer = false;
  QVERIFY(grab(*viewer) == recoloured);
  compare("diverging over [0.3, 1]");
}

namespace {

// Tube mode, the camera close enough for swept tubes.
void showTubesFromAbove(SubViewer& viewer) {
  viewer.camera()->setPosition(qglviewer::Vec(0, 0, 1.2));
  viewer.camera()->lookAt(qglviewer::Vec(0, 0, 0));
  viewer.style.tubes = true;
}

}  // namespace

void TestViewModes::tubeModeFollowsANewModel() {
  const WireModel first({{{-0.8, 0.4, 0}, {0.8, 0.4, 0}}}, {}, 20, 2.0);
  const WireModel second({{{-0.8, -0.4, 0}, {0, 0, 0.3}, {0.8, -0.4, 0}}}, {}, 20, 2.0);
  auto viewer = shownViewer();
  auto fresh = shownViewer();
  QVERIFY(viewer && fresh);
  for (SubViewer* v : {viewer.get(), fresh.get()}) showTubesFromAbove(*v);
  viewer->setWire(first);
  grab(*viewer);
  viewer->setWire(second);  // the buffers of the first model must not be drawn again
  fresh->setWire(second);
  const QImage shown = grab(*viewer);
  QVERIFY(shown == grab(*fresh));
  int covered = 0;
  for (int y = 0; y < kHeight; ++y) covered += isColour(shown.pixel(kWidth / 2, y), Qt::white, 0) ? 0 : 1;
  QVERIFY(covered > 0);
}

// Models of three curves whose first and last curves stay while the middle one moves, set
// round after round and drawn after 1, 2, 3, ... rounds: whichever model takes the storage of
// one drawn before, its own tubes are drawn, as a viewer given only that model draws them.
void TestViewModes::tubeModeFollowsAModelInAnEarlierModelsStorage() {
  auto viewer = shownViewer();
  auto fresh = shownViewer();
  QVERIFY(viewer && fresh);
  for (SubViewer* v : {viewer.get(), fresh.get()}) showTubesFromAbove(*v);
  const auto modelOf = [](int round) {
    const double middle = 0.25 * (round % 3 - 1);
    return WireModel({{{-0.8, 0.6, 0}, {0.8, 0.6, 0}}, {{-0.8, middle, 0}, {0.8, middle, 0}},
                      {{-0.8, -0.6, 0}, {0.8, -0.6, 0}}},
                     {}, 20, 2.0);
  };
  QVector<QImage> alone;
  for (int k = 0; k < 3; ++k) {
    fresh->setWire(modelOf(k));
    alone.push_back(grab(*fresh));
  }
  QVERIFY(alone[0] != alone[1] && alone[1] != alone[2]);
  int nextDrawn = 0;
  int gap = 0;
  for (int round = 0; round < 30; ++round) {
    viewer->setWire(modelOf(round));
    if (round != nextDrawn) continue;
    nextDrawn += ++gap;
    QVERIFY2(grab(*viewer) == alone[round % 3], qPrintable(QStringLiteral("round %1").arg(round)));
  }
}

void TestViewModes::tubeModeWithoutTubesDrawsLines() {
  auto viewer = shownViewer();
  QVERIFY(viewer);
  // Samples, and one empty tube per curve: a wire built without its tubes.
  viewer->setWire(straightCurves({{{-0.8, 0, 0}, {0.8, 0, 0}}}));
  const QImage lines = grab(*viewer);
  viewer->style.tubes = true;
  QVERIFY(grab(*viewer) == lines);
  QVERIFY(isColour(lines.pixel(kWidth / 2, kHeight / 2), Qt::black, 0));
}

void TestViewModes::depthCueLightensTheFarStrand() {
  auto viewer = shownViewer();
  QVERIFY(viewer);
  const Vec3d nearMiddle{0, 0.3, 0.6};
  const Vec3d farMiddle{0, -0.3, -0.6};
  viewer->setWire(straightCurves({{{-0.6, 0.3, 0.6}, {0.6, 0.3, 0.6}}, {{-0.6, -0.3, -0.6}, {0.6, -0.3, -0.6}}}));
  const QPoint nearPixel = projected(*viewer, nearMiddle);
  const QPoint farPixel = projected(*viewer, farMiddle);
  const QImage plain = grab(*viewer);
  QVERIFY(isColour(darkestNear(plain, nearPixel, 2), Qt::black, 0));
  QVERIFY(isColour(darkestNear(plain, farPixel, 2), Qt::black, 0));

  viewer->style.depthCue = true;
  const QImage cued = grab(*viewer);
  const QRgb nearShown = darkestNear(cued, nearPixel, 2);
  const QRgb farShown = darkestNear(cued, farPixel, 2);
  QVERIFY2(brightness(nearShown) < 60, qPrintable(describe(nearShown)));
  QVERIFY2(brightness(farShown) > brightness(nearShown) + 150, qPrintable(describe(nearShown) + " " + describe(farShown)));
  QVERIFY2(brightness(farShown) < 3 * 245, qPrintable("the far strand vanished: " + describe(farShown)));

  // Fitted to the depth range in every frame: seen from below, the other strand is the near one.
  viewer->camera()->setPosition(qglviewer::Vec(0, 0, -2.5));
  viewer->camera()->lookAt(qglviewer::Vec(0, 0, 0));
  const QImage turned = grab(*viewer);
  const QRgb nowNear = darkestNear(turned, projected(*viewer, farMiddle), 2);
  const QRgb nowFar = darkestNear(turned, projected(*viewer, nearMiddle), 2);
  QVERIFY2(brightness(nowFar) > brightness(nowNear) + 150, qPrintable(describe(nowNear) + " " + describe(nowFar)));
  // Twice as far away, the near strand is still dark and the far one still shows.
  viewer->camera()->setPosition(qglviewer::Vec(0, 0, 5.0));
  viewer->camera()->lookAt(qglviewer::Vec(0, 0, 0));
  const QImage away = grab(*viewer);
  const QRgb awayNear = darkestNear(away, projected(*viewer, nearMiddle), 2);
  const QRgb awayFar = darkestNear(away, projected(*viewer, farMiddle), 2);
  QVERIFY2(brightness(awayNear) < 60 && brightness(awayFar) > brightness(awayNear) + 150 && brightness(awayFar) < 3 * 245,
           qPrintable(describe(awayNear) + " " + describe(awayFar)));
}

void TestViewModes::colorByCurve() {
  const std::vector<Vec3d> middles = {{0, 0.5, 0}, {0, 0.2, 0}, {0, -0.1, 0}, {0, -0.4, 0}};
  std::vector<std::pair<Vec3d, Vec3d>> ends;
  for (const Vec3d& m : middles) ends.push_back({{-0.7, m.y, 0}, {0.7, m.y, 0}});
  auto viewer = shownViewer();
  auto other = shownViewer();
  QVERIFY(viewer && other);
  viewer->setWire(straightCurves(ends));
  // Another wire whose curve 1 lies elsewhere: curve 1 has the same colour there.
  other->setWire(straightCurves({{{-0.7, 0.6, 0}, {0.7, 0.6, 0}}, {{-0.7, -0.5, 0}, {0.7, -0.5, 0}}}));
  viewer->style.coloring = CurveColoring::curve;
  other->style.coloring = CurveColoring::curve;

  for (const QColor& background : {QColor(Qt::white), QColor(Qt::black)}) {
    viewer->backColor = background;
    other->backColor = background;
    const QImage image = grab(*viewer);
    // A line's middle is its pixel farthest from the background.
    const auto lineColour = [&background](const QImage& in, QPoint at) {
      return background == Qt::white ? darkestNear(in, at, 2) : brightestNear(in, at, 2);
    };
    std::vector<QRgb> colours;
    for (const Vec3d& m : middles) colours.push_back(lineColour(image, projected(*viewer, m)));
    for (std::size_t i = 0; i < colours.size(); ++i) {
      QVERIFY2(!isColour(colours[i], background, 60), qPrintable(QString("curve %1 is %2").arg(i).arg(describe(colours[i]))));
      for (std::size_t j = i + 1; j < colours.size(); ++j)
        QVERIFY2(!isColour(colours[i], QColor(colours[j]), 40),
                 qPrintable(QString("curves %1 and %2 are both %3").arg(i).arg(j).arg(describe(colours[i]))));
    }
    const QRgb elsewhere = lineColour(grab(*other), projected(*other, {0, -0.5, 0}));
    QVERIFY2(isColour(elsewhere, QColor(colours[1]), 2),
             qPrintable("curve 1 is " + describe(colours[1]) + " here and " + describe(elsewhere) + " there"));
  }
}

void TestViewModes::colorByDirection_data() {
  QTest::addColumn<Vec3d>("from");
  QTest::addColumn<Vec3d>("to");
  QTest::addColumn<QColor>("expected");  // on white: c * (c + 1), clamped
  QTest::newRow("along x: red") << Vec3d{-0.7, 0, 0} << Vec3d{0.7, 0, 0} << QColor(255, 0, 0);
  QTest::newRow("along -y: green") << Vec3d{0, 0.7, 0} << Vec3d{0, -0.7, 0} << QColor(0, 255, 0);
  // Half way between x and z: 0.7071 * 1.7071 = 1.207, clamped to full red and blue.
  QTest::newRow("x and z: magenta") << Vec3d{-0.5, 0.1, -0.5} << Vec3d{0.5, 0.1, 0.5} << QColor(255, 0, 255);
}

void TestViewModes::colorByDirection() {
  QFETCH(Vec3d, from);
  QFETCH(Vec3d, to);
  QFETCH(QColor, expected);
  auto viewer = shownViewer();
  QVERIFY(viewer);
  viewer->setWire(straightCurves({{from, to}}));
  viewer->style.coloring = CurveColoring::direction;
  const QImage image = grab(*viewer);
  const Vec3d middle{(from.x + to.x) / 2, (from.y + to.y) / 2, (from.z + to.z) / 2};
  const QRgb shown = darkestNear(image, projected(*viewer, middle), 1);
  QVERIFY2(isColour(shown, expected, 3), qPrintable(describe(shown)));
}

void TestViewModes::controlPointsAndLabel() {
  auto viewer = shownViewer();
  QVERIFY(viewer);
  viewer->setWire(straightCurves({{{-0.6, -0.2, 0}, {0.6, -0.2, 0}}}));
  viewer->sourcePath = QStringLiteral("/no/such/dir/labelled.cve");
  const QImage plain = grab(*viewer);

  viewer->style.controlPoints = true;
  const QImage points = grab(*viewer);
  // (58, 59, 123) over white under the blend rule: 58/255 * (58/255 + 1) = 0.279, and so on.
  const QColor pointColour = QColor::fromRgbF(0.2275 * 1.2275, 0.2314 * 1.2314, 0.4824 * 1.4824);
  for (const Vec3d& p : viewer->wire.polylines[0]) {
    const QPoint at = projected(*viewer, p) + QPoint(0, -3);  // beside the line, inside the 10-pixel point
    QVERIFY2(isColour(points.pixel(at), pointColour, 3), qPrintable(describe(points.pixel(at))));
    QVERIFY(isColour(plain.pixel(at), Qt::white, 0));
  }

  // The label sits in the top left corner, nowhere else; the rest of the picture stays.
  viewer->style.controlPoints = false;
  viewer->style.labels = true;
  const QImage labelled = grab(*viewer);
  const QRect corner(0, 0, kWidth / 2, 30);
  int inked = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      if (labelled.pixel(x, y) == plain.pixel(x, y)) continue;
      QVERIFY2(corner.contains(x, y), qPrintable(QString("label pixel at (%1, %2)").arg(x).arg(y)));
      inked += brightness(labelled.pixel(x, y)) < 300 ? 1 : 0;
    }
  }
  QVERIFY2(inked > 20, "no text in the corner");
  viewer->sourcePath.clear();  // a viewer filled by hand has no name to show
  QVERIFY(grab(*viewer) == plain);
}

void TestViewModes::shiftClickPicksACurve() {
  QMainWindow window;
  auto* central = new QWidget;
  auto* row = new QHBoxLayout(central);
  auto* viewer = new SubViewer;
  auto* neighbour = new SubViewer;
  row->addWidget(viewer);
  row->addWidget(neighbour);
  window.setCentralWidget(central);
  window.resize(2 * kWidth + 40, kHeight + 60);
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  // Curve 1 bends at a right angle: its polyline is 0.5 + 0.4 = 0.9 long.
  WireModel model({{{-0.6, 0.4, 0}, {0.6, 0.4, 0}}, {{-0.5, -0.1, 0}, {0, -0.1, 0}, {0, -0.5, 0}}}, {}, 20, 2.0);
  double smooth = 0;
  for (std::size_t k = 1; k < model.samples[1].size(); ++k) {
    const Vec3d& a = model.samples[1][k - 1];
    const Vec3d& b = model.samples[1][k];
    smooth += std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y) + (b.z - a.z) * (b.z - a.z));
  }
  viewer->setWire(model);
  neighbour->setWire(model);
  viewer->sourcePath = QStringLiteral("/data/bent.cve");
  grab(*viewer);
  const QImage before = grab(*viewer);

  // On a sample of curve 1 near its first point, two pixels off the line.
  const QPoint onCurve = projected(*viewer, model.samples[1][3]) + QPoint(0, 2);
  QTest::mouseClick(viewer, Qt::LeftButton, Qt::ShiftModifier, onCurve);
  QCOMPARE(viewer->selection.curve, 1);
  QCOMPARE(viewer->selection.point, 0);
  QCOMPARE(neighbour->selection.curve, -1);
  QCOMPARE(window.statusBar()->currentMessage(),
           QStringLiteral("bent.cve: curve 2 of 2, 3 points, length 0.9 (polyline), %1 (smooth curve)")
               .arg(QString::number(smooth, 'g', 6)));
  // Highlighted: the curve shows in opaque orange (1, 0.5, 0), over its own black line too.
  const QImage picked = grab(*viewer);
  QVERIFY2(isColour(picked.pixel(projected(*viewer, model.samples[1][30])), QColor(255, 128, 0), 1), qPrintable(describe(picked.pixel(projected(*viewer, model.samples[1][30])))));
  QVERIFY(isColour(before.pixel(projected(*viewer, model.samples[1][30])), Qt::black, 0));

  // A plain click turns the camera and keeps the selection; a Shift+click on nothing clears it.
  QTest::mouseClick(viewer, Qt::LeftButton, Qt::NoModifier, onCurve);
  QCOMPARE(viewer->selection.curve, 1);
  QTest::mouseClick(neighbour, Qt::LeftButton, Qt::ShiftModifier, projected(*neighbour, model.samples[0][10]));
  QCOMPARE(neighbour->selection.curve, 0);
  QCOMPARE(viewer->selection.curve, 1);  // the selection belongs to its own viewer
  QTest::mouseClick(viewer, Qt::LeftButton, Qt::ShiftModifier, QPoint(5, 5));
  QCOMPARE(viewer->selection.curve, -1);
  QCOMPARE(viewer->selection.point, -1);
  QVERIFY(window.statusBar()->currentMessage().isEmpty());
  QVERIFY(grab(*viewer) == before);
}

WIREVIEWER_GUI_TEST_MAIN(TestViewModes)
#include "tst_view_modes.moc"

// SubViewer in a real window under X: pixels read back from its framebuffer, the frame it
// announces after mouse and wheel events, and the camera it takes over from another viewer.
#include <QGLViewer/camera.h>
#include <QGLViewer/manipulatedCameraFrame.h>
#include <QImage>
#include <QKeyEvent>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QScreen>
#include <QSignalSpy>
#include <QWheelEvent>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "gui_test_main.h"
#include "sub_viewer.h"

namespace {

constexpr int kWidth = 240;
constexpr int kHeight = 181;  // odd: a line through the origin runs along a pixel row

// Counts the frames drawn, to tell an immediate repaint from a deferred one.
class CountingViewer : public SubViewer {
 public:
  int draws = 0;

 protected:
  void draw() override {
    ++draws;
    SubViewer::draw();
  }
};

// A wire whose one curve runs through the origin along x, across most of the view.
WireModel horizontalLine() {
  WireModel model;
  std::vector<Vec3d> samples;
  for (int i = 0; i <= 40; ++i) samples.push_back({-0.8 + 0.04 * i, 0.0, 0.0});
  model.samples.push_back(samples);
  model.polylines.push_back({{-0.8, 0.0, 0.0}, {0.8, 0.0, 0.0}});
  return model;
}

// Qt turns repaint() of a window holding OpenGL widgets into a deferred update when the
// window was last composed less than one refresh interval ago, also without a draw of its own
// (another test's window closing over it makes it compose again). Waiting until the viewer
// has neither drawn nor been composed for several intervals lets a test see whether a repaint
// happens at once; on a busy server that quiet can come late, so it is waited for long.
bool settle(const CountingViewer& viewer) {
  int composed = 0;
  const QMetaObject::Connection counting =
      QObject::connect(&viewer, &QOpenGLWidget::frameSwapped, [&composed] { ++composed; });
  const qreal refresh = viewer.screen() != nullptr && viewer.screen()->refreshRate() > 1.0 ? viewer.screen()->refreshRate() : 60.0;
  const int quietMs = std::max(60, static_cast<int>(4000.0 / refresh));
  bool quiet = false;
  for (int attempt = 0; attempt < 60000 / quietMs && !quiet; ++attempt) {
    const int draws = viewer.draws;
    const int composedBefore = composed;
    QTest::qWait(quietMs);
    quiet = viewer.draws == draws && composed == composedBefore;
  }
  QObject::disconnect(counting);
  return quiet;
}

QImage grab(SubViewer& viewer) { return viewer.grabFramebuffer().convertToFormat(QImage::Format_RGB32); }

bool closeTo(QRgb a, QColor b, int tolerance) {
  return std::abs(qRed(a) - b.red()) <= tolerance && std::abs(qGreen(a) - b.green()) <= tolerance &&
         std::abs(qBlue(a) - b.blue()) <= tolerance;
}

QString describe(QRgb c) { return QString("(%1, %2, %3)").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c)); }

// Largest difference between two camera frames' matrices.
double frameDistance(const qglviewer::Frame& a, const qglviewer::Frame& b) {
  GLdouble ma[16];
  GLdouble mb[16];
  a.getMatrix(ma);
  b.getMatrix(mb);
  double worst = 0.0;
  for (int i = 0; i < 16; ++i) worst = std::max(worst, std::fabs(ma[i] - mb[i]));
  return worst;
}

}  // namespace

class TestSubViewer : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void membersBeforeInit();
  void metaObjectOrder();
  void initSetsColoursAndCamera();
  void emptyWireShowsOnlyBackground_data();
  void emptyWireShowsOnlyBackground();
  void blendRule_data();
  void blendRule();
  void drawsOnlyTheCurves();
  void inputAnnouncesOwnFrame_data();
  void inputAnnouncesOwnFrame();
  void coupledViewerFollowsADrag();
  void updateFrameTakesMatrixAndRepaintsAtOnce();
  void setWireMovesTheModel();

 private:
  // A shown, exposed viewer that has drawn at least once (so init has run).
  std::unique_ptr<CountingViewer> shownViewer(QPoint position = QPoint(0, 0));
};

std::unique_ptr<CountingViewer> TestSubViewer::shownViewer(QPoint position) {
  auto viewer = std::make_unique<CountingViewer>();
  viewer->resize(kWidth, kHeight);
  viewer->move(position);
  viewer->show();
  if (!QTest::qWaitForWindowExposed(viewer.get())) return nullptr;
  grab(*viewer);
  return viewer;
}

void TestSubViewer::initTestCase() { qRegisterMetaType<qglviewer::ManipulatedCameraFrame*>(); }


void TestSubViewer::membersBeforeInit() {
  SubViewer viewer;
  QVERIFY(!viewer.wireColor.isValid());
  QVERIFY(!viewer.backColor.isValid());
  QVERIFY(viewer.wire.polylines.empty() && viewer.wire.samples.empty() && viewer.wire.tubes.empty());
  QCOMPARE(viewer.wire.samplesPerSegment, 0);
  QVERIFY(viewer.snapshotName.isEmpty());
  QVERIFY(viewer.parent() == nullptr);
  viewer.setSnapshotName("a.png");
  QCOMPARE(viewer.snapshotName, QString("a.png"));
}

void TestSubViewer::metaObjectOrder() {
  const QMetaObject& meta = SubViewer::staticMetaObject;
  QCOMPARE(meta.methodCount() - meta.methodOffset(), 2);
  const QMetaMethod signal = meta.method(meta.methodOffset());
  QCOMPARE(signal.methodSignature(), QByteArray("Viewer_Frame(qglviewer::ManipulatedCameraFrame*)"));
  QCOMPARE(signal.methodType(), QMetaMethod::Signal);
  QCOMPARE(signal.access(), QMetaMethod::Public);
  const QMetaMethod slot = meta.method(meta.methodOffset() + 1);
  QCOMPARE(slot.methodSignature(), QByteArray("updateFrame(qglviewer::ManipulatedCameraFrame*)"));
  QCOMPARE(slot.methodType(), QMetaMethod::Slot);
  QCOMPARE(slot.access(), QMetaMethod::Public);
}

void TestSubViewer::initSetsColoursAndCamera() {
  auto viewer = std::make_unique<CountingViewer>();
  // Colours given before the first paint are overwritten by init.
  viewer->wireColor = Qt::red;
  viewer->backColor = Qt::blue;
  viewer->resize(kWidth, kHeight);
  viewer->show();
  QVERIFY(QTest::qWaitForWindowExposed(viewer.get()));
  grab(*viewer);
  QCOMPARE(viewer->wireColor, QColor(0, 0, 0, 255));
  QCOMPARE(viewer->backColor, QColor(255, 255, 255, 255));
  qglviewer::Camera* camera = viewer->camera();
  QCOMPARE(camera->fieldOfView(), std::acos(-1.0) / 3.0);
  QCOMPARE(camera->zNearCoefficient(), 0.01);
  QCOMPARE(camera->zClippingCoefficient(), 5.0);
  // The scene keeps the base class's centre and radius.
  QCOMPARE(camera->sceneRadius(), 1.0);
  QCOMPARE(camera->sceneCenter().norm(), 0.0);
  viewer->makeCurrent();
  QCOMPARE(glIsEnabled(GL_LIGHTING), static_cast<GLboolean>(GL_FALSE));
  viewer->doneCurrent();
}

void TestSubViewer::emptyWireShowsOnlyBackground_data() {
  QTest::addColumn<QColor>("background");  // invalid: keep the default
  QTest::addColumn<QColor>("expected");
  QTest::newRow("default white") << QColor() << QColor(Qt::white);
  QTest::newRow("green") << QColor(10, 200, 30) << QColor(10, 200, 30);
  QTest::newRow("black") << QColor(Qt::black) << QColor(Qt::black);
}

void TestSubViewer::emptyWireShowsOnlyBackground() {
  QFETCH(QColor, background);
  QFETCH(QColor, expected);
  auto viewer = shownViewer();
  QVERIFY(viewer);
  if (background.isValid()) viewer->backColor = background;
  const QImage image = grab(*viewer);
  QCOMPARE(image.size(), QSize(kWidth, kHeight));
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      QVERIFY2(closeTo(image.pixel(x, y), expected, 0),
               qPrintable(QString("pixel (%1, %2) is %3").arg(x).arg(y).arg(describe(image.pixel(x, y)))));
}

void TestSubViewer::blendRule_data() {
  QTest::addColumn<bool>("assign");  // false: keep the colours init gave
  QTest::addColumn<QColor>("wire");
  QTest::addColumn<QColor>("background");
  QTest::addColumn<QColor>("expected");  // wire x (wire + background), clamped
  QTest::newRow("default black on white") << false << QColor() << QColor() << QColor(0, 0, 0);
  QTest::newRow("red on white") << true << QColor(255, 0, 0) << QColor(Qt::white) << QColor(255, 0, 0);
  QTest::newRow("half grey on white") << true << QColor::fromRgbF(0.5, 0.5, 0.5) << QColor(Qt::white)
                                      << QColor::fromRgbF(0.75, 0.75, 0.75);
  QTest::newRow("half grey on black") << true << QColor::fromRgbF(0.5, 0.5, 0.5) << QColor(Qt::black)
                                      << QColor::fromRgbF(0.25, 0.25, 0.25);
  QTest::newRow("mixed") << true << QColor::fromRgbF(0.8, 0.2, 0.6) << QColor::fromRgbF(0.5, 0.5, 0.5)
                         << QColor::fromRgbF(1.0, 0.14, 0.66);
  QTest::newRow("invalid wire colour draws black") << true << QColor() << QColor(Qt::white) << QColor(0, 0, 0);
}

void TestSubViewer::blendRule() {
  QFETCH(bool, assign);
  QFETCH(QColor, wire);
  QFETCH(QColor, background);
  QFETCH(QColor, expected);
  auto viewer = shownViewer();
  QVERIFY(viewer);
  viewer->setWire(horizontalLine());
  if (assign) {
    viewer->wireColor = wire;
    viewer->backColor = background;
  }
  const QColor back = viewer->backColor;
  const QImage image = grab(*viewer);

  // Every pixel the curve touches is covered by it once; along the centre column there must
  // be such a pixel, and all of them show the blended colour.
  int covered = 0;
  for (int x = kWidth / 2 - 10; x <= kWidth / 2 + 10; ++x) {
    for (int y = 0; y < kHeight; ++y) {
      const QRgb pixel = image.pixel(x, y);
      if (closeTo(pixel, back, 0)) continue;
      QVERIFY2(std::abs(y - kHeight / 2) <= 2, qPrintable(QString("stray pixel at row %1").arg(y)));
      QVERIFY2(closeTo(pixel, expected, 2),
               qPrintable(QString("pixel (%1, %2) is %3").arg(x).arg(y).arg(describe(pixel))));
      ++covered;
    }
  }
  if (expected != back) QVERIFY2(covered >= 21, "the curve does not cross the centre");
}

void TestSubViewer::drawsOnlyTheCurves() {
  auto viewer = shownViewer();
  QVERIFY(viewer);
  WireModel model = horizontalLine();
  // Control points and a tube well away from the curve: the viewer must not draw them.
  model.polylines = {{{-0.5, 0.5, 0.0}, {0.5, 0.5, 0.0}, {0.0, -0.5, 0.0}}};
  TubeMesh tube;
  for (int k = 0; k < 3; ++k) {
    std::vector<Vec3f> ring;
    for (int j = 0; j <= 48; ++j) {
      const double a = 2.0 * std::acos(-1.0) * (j % 48) / 48.0;
      ring.push_back({0.4f * static_cast<float>(std::cos(a)), 0.4f + 0.2f * static_cast<float>(std::sin(a)),
                      0.1f * static_cast<float>(k)});
    }
    tube.contours.push_back(ring);
    tube.normals.push_back(std::vector<Vec3f>(49, Vec3f{0.0f, 0.0f, 1.0f}));
  }
  model.tubes = {tube};
  viewer->setWire(model);
  const QImage image = grab(*viewer);
  int black = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QRgb pixel = image.pixel(x, y);
      if (closeTo(pixel, Qt::white, 0)) continue;
      QVERIFY2(closeTo(pixel, Qt::black, 0) && std::abs(y - kHeight / 2) <= 2,
               qPrintable(QString("pixel (%1, %2) is %3").arg(x).arg(y).arg(describe(pixel))));
      ++black;
    }
  }
  QVERIFY(black > kWidth / 2);
}

void TestSubViewer::inputAnnouncesOwnFrame_data() {
  QTest::addColumn<int>("type");
  QTest::addColumn<int>("emitted");
  QTest::newRow("press without drag") << static_cast<int>(QEvent::MouseButtonPress) << 1;
  QTest::newRow("release") << static_cast<int>(QEvent::MouseButtonRelease) << 1;
  QTest::newRow("move") << static_cast<int>(QEvent::MouseMove) << 1;
  QTest::newRow("wheel") << static_cast<int>(QEvent::Wheel) << 1;
  QTest::newRow("double click") << static_cast<int>(QEvent::MouseButtonDblClick) << 0;
  QTest::newRow("key") << static_cast<int>(QEvent::KeyPress) << 0;
}

void TestSubViewer::inputAnnouncesOwnFrame() {
  QFETCH(int, type);
  QFETCH(int, emitted);
  auto viewer = shownViewer();
  QVERIFY(viewer);
  QSignalSpy spy(viewer.get(), &SubViewer::Viewer_Frame);
  const QPoint centre(kWidth / 2, kHeight / 2);
  const QPoint global = viewer->mapToGlobal(centre);
  switch (static_cast<QEvent::Type>(type)) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: {
      QMouseEvent event(static_cast<QEvent::Type>(type), centre, global, Qt::LeftButton,
                        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(viewer.get(), &event);
      break;
    }
    case QEvent::MouseMove: {
      // Without mouse tracking only a move with a button held reaches the widget.
      QMouseEvent event(QEvent::MouseMove, centre, global, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(viewer.get(), &event);
      break;
    }
    case QEvent::Wheel: {
      QWheelEvent event(QPointF(centre), QPointF(global), QPoint(), QPoint(0, 120), Qt::NoButton,
                        Qt::NoModifier, Qt::NoScrollPhase, false);
      QApplication::sendEvent(viewer.get(), &event);
      break;
    }
    default: {
      QKeyEvent event(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
      QApplication::sendEvent(viewer.get(), &event);
      break;
    }
  }
  QCOMPARE(spy.count(), emitted);
  if (emitted > 0) {
    // The viewer's own frame, not a copy.
    QCOMPARE(spy.at(0).at(0).value<qglviewer::ManipulatedCameraFrame*>(), viewer->camera()->frame());
  }
}

void TestSubViewer::coupledViewerFollowsADrag() {
  auto a = shownViewer(QPoint(0, 0));
  auto b = shownViewer(QPoint(kWidth + 20, 0));
  QVERIFY(a && b);
  QVERIFY(QObject::connect(a.get(), SIGNAL(Viewer_Frame(qglviewer::ManipulatedCameraFrame*)), b.get(),
                           SLOT(updateFrame(qglviewer::ManipulatedCameraFrame*))));
  QSignalSpy fromB(b.get(), &SubViewer::Viewer_Frame);
  const qglviewer::Vec startA = a->camera()->position();
  a->camera()->frame()->setPosition(startA + qglviewer::Vec(0.0, 0.0, 0.5));  // b does not know yet
  QVERIFY(frameDistance(*a->camera()->frame(), *b->camera()->frame()) > 0.1);
  QVERIFY(settle(*b));
  const int drawsB = b->draws;

  const QPoint start(kWidth / 2, kHeight / 2);
  const QPoint end = start + QPoint(60, 25);
  QMouseEvent press(QEvent::MouseButtonPress, start, a->mapToGlobal(start), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(a.get(), &press);
  // A press alone already reaches the peer, which draws inside the event.
  QCOMPARE(b->draws, drawsB + 1);
  QVERIFY(frameDistance(*a->camera()->frame(), *b->camera()->frame()) < 1e-9);

  QMouseEvent move(QEvent::MouseMove, end, a->mapToGlobal(end), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(a.get(), &move);
  QVERIFY((a->camera()->position() - startA).norm() > 1e-3);  // the drag turned a's camera
  QVERIFY(frameDistance(*a->camera()->frame(), *b->camera()->frame()) < 1e-9);
  QMouseEvent release(QEvent::MouseButtonRelease, end, a->mapToGlobal(end), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(a.get(), &release);
  QVERIFY(frameDistance(*a->camera()->frame(), *b->camera()->frame()) < 1e-9);
  QCOMPARE(fromB.count(), 0);  // the peer does not send the change back
}

void TestSubViewer::updateFrameTakesMatrixAndRepaintsAtOnce() {
  auto source = shownViewer(QPoint(0, 0));
  auto target = shownViewer(QPoint(kWidth + 20, 0));
  QVERIFY(source && target);
  source->camera()->setPosition(qglviewer::Vec(1.0, 2.0, 3.0));
  source->camera()->lookAt(qglviewer::Vec(0.2, 0.0, 0.0));
  source->camera()->setFieldOfView(0.5);
  source->camera()->setSceneRadius(7.0);
  GLdouble before[16];
  source->camera()->frame()->getMatrix(before);
  QVERIFY(frameDistance(*source->camera()->frame(), *target->camera()->frame()) > 0.1);
  QSignalSpy fromTarget(target.get(), &SubViewer::Viewer_Frame);

  QVERIFY(settle(*target));
  const int draws = target->draws;
  target->updateFrame(source->camera()->frame());
  QCOMPARE(target->draws, draws + 1);  // drawn inside the slot, not deferred
  QVERIFY(frameDistance(*source->camera()->frame(), *target->camera()->frame()) < 1e-9);
  QVERIFY((target->camera()->position() - qglviewer::Vec(1.0, 2.0, 3.0)).norm() < 1e-9);
  // Only position and orientation travel; the target keeps its other camera settings.
  QCOMPARE(target->camera()->fieldOfView(), std::acos(-1.0) / 3.0);
  QCOMPARE(target->camera()->sceneRadius(), 1.0);
  QCOMPARE(fromTarget.count(), 0);
  GLdouble after[16];
  source->camera()->frame()->getMatrix(after);
  for (int i = 0; i < 16; ++i) QCOMPARE(after[i], before[i]);

  target->updateFrame(nullptr);  // no frame to take: nothing happens
  QCOMPARE(target->draws, draws + 1);
}

void TestSubViewer::setWireMovesTheModel() {
  SubViewer viewer;
  WireModel model = horizontalLine();
  const WireModel copy = model;
  viewer.setWire(copy);  // an lvalue is copied and left alone
  QCOMPARE(copy.samples.size(), std::size_t{1});
  QCOMPARE(viewer.wire.samples[0].size(), copy.samples[0].size());
  QVERIFY(viewer.wire.samples[0].data() != copy.samples[0].data());

  const Vec3d* storage = model.samples[0].data();
  viewer.setWire(std::move(model));  // a handed-over model is moved, its storage kept
  QCOMPARE(viewer.wire.samples[0].data(), storage);
  QCOMPARE(viewer.wire.polylines.size(), std::size_t{1});
}

WIREVIEWER_GUI_TEST_MAIN(TestSubViewer)
#include "tst_sub_viewer.moc"

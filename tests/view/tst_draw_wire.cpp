// drawWire recorded in OpenGL feedback mode: every point, line segment and triangle it emits,
// with its window position and colour, in a real compatibility context.
#include <QColor>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QVector>
#include <QtGui/qopengl.h>
#include <QtTest>

#include <dlfcn.h>

#include <climits>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <vector>

#include "gui_test_main.h"
#include "wire_model.h"

namespace {

// Side of the square viewport in pixels. init passes it to glViewport and record divides by it to
// undo the window transform, so both must use the same value.
constexpr int kViewport = 1000;

// Positions are comparable with model coordinates only while the matrices stay identity, and while
// the geometry lies within [-1, 1] on each axis, since clipping would move or add vertices.
struct FeedbackVertex {
  double x, y, z;  // back in object coordinates (identity matrices)
  double r, g, b, a;
};

// A Point has one vertex and a Line two. A Triangle holds as many vertices as the feedback polygon
// reported, so a test that needs three has to check the count.
struct Primitive {
  enum Kind { Point, Line, Triangle };
  Kind kind;
  std::vector<FeedbackVertex> vertices;
};

struct Rgb {
  double r, g, b;
};

const Rgb kControlColour{58 / 255.0, 59 / 255.0, 123 / 255.0};
const Rgb kYellow{1.0, 1.0, 0.0};
const Rgb kTubeColour{0.529, 0.333, 0.3};

// The bound is inclusive, and a NaN on either side compares as not near.
bool near(double a, double b, double eps) { return std::fabs(a - b) <= eps; }

// The tolerance of 1e-4 is a twentieth of a window unit (0.002), so a vertex that is off by a
// fraction of a pixel is still caught.
bool samePlace(const FeedbackVertex& v, double x, double y, double z) {
  // One window unit is 2 / kViewport in object coordinates; feedback positions are floats.
  return near(v.x, x, 1e-4) && near(v.y, y, 1e-4) && near(v.z, z, 1e-4);
}

bool samePlace(const FeedbackVertex& v, const Vec3d& p) { return samePlace(v, p.x, p.y, p.z); }
bool samePlace(const FeedbackVertex& v, const Vec3f& p) { return samePlace(v, p.x, p.y, p.z); }

// A tolerance of 1e-3 is finer than one 8-bit colour step (about 0.0039). Alpha has to be 1, so a
// translucent vertex fails even when its red, green and blue match.
bool hasColour(const FeedbackVertex& v, const Rgb& c) {
  return near(v.r, c.r, 1e-3) && near(v.g, c.g, 1e-3) && near(v.b, c.b, 1e-3) && near(v.a, 1.0, 1e-6);
}

// A ring of 48 steps (49 points, the last closing it) around the z axis.
std::vector<Vec3f> ring(float radius, float z) {
  std::vector<Vec3f> points;
  for (int j = 0; j <= 48; ++j) {
    // The modulo gives step 48 the angle of step 0, so the closing point equals the first bit for
    // bit instead of differing by the rounding of sin(2 pi).
    const double angle = 2.0 * std::acos(-1.0) * (j % 48) / 48.0;
    points.push_back({radius * static_cast<float>(std::cos(angle)), radius * static_cast<float>(std::sin(angle)), z});
  }
  return points;
}

// A tube of `rings` rings; every ring has its own radius so no triangle between two rings is
// degenerate in the window. Normals of ring k lean by 0.2 k radians from +z towards +x.
TubeMesh makeTube(int rings, float offset) {
  // With three rings and offset 0 the radii are 0.2, 0.3 and 0.4 at z = -0.5, -0.3 and -0.1. The
  // offset widens all rings alike, which tells several tubes apart.
  TubeMesh tube;
  for (int k = 0; k < rings; ++k) {
    tube.contours.push_back(ring(0.2f + 0.1f * static_cast<float>(k) + offset, -0.5f + 0.2f * static_cast<float>(k)));
    const float lean = 0.2f * static_cast<float>(k);
    // One normal per ring point, all 49 equal and of unit length since sin² + cos² = 1; the
    // lighting test relies on that length.
    tube.normals.push_back(std::vector<Vec3f>(49, Vec3f{std::sin(lean), 0.0f, std::cos(lean)}));
  }
  // A tube of zero rings keeps its default contour, because front() on an empty vector is
  // undefined.
  if (!tube.contours.empty()) tube.contour = tube.contours.front();
  return tube;
}

// The GL state each primitive of drawWire starts in, read at its glBegin.
struct BeginState {
  // glBegin below fills this by position, so the order of the fields matters.
  GLenum mode;
  GLboolean pointSmooth, lineSmooth, polygonSmooth;
  GLint shadeModel;
};

// Off except around the one recording that inspects state, so the drawing of the other tests adds
// nothing to begins.
bool watchingBegins = false;
std::vector<BeginState> begins;

}  // namespace

// drawWire's calls to glBegin bind to this definition (the viewer library is linked into this
// program): while watching, it reads the state the primitive is drawn with, then passes the
// call on to the driver.
extern "C" void GLAPIENTRY glBegin(GLenum mode) {
  using Begin = void(GLAPIENTRY*)(GLenum);
  // RTLD_NEXT looks past this definition to the next glBegin in the search order; a plain lookup
  // could find this function again and recurse without end. The static keeps the result after the
  // first call.
  static const Begin driverBegin = reinterpret_cast<Begin>(dlsym(RTLD_NEXT, "glBegin"));
  if (watchingBegins) {
    // The queries have to come before driverBegin: between glBegin and glEnd, glIsEnabled and
    // glGetIntegerv are errors. The trailing 0 is a placeholder that the next call overwrites with
    // the shade model.
    BeginState state{mode, glIsEnabled(GL_POINT_SMOOTH), glIsEnabled(GL_LINE_SMOOTH), glIsEnabled(GL_POLYGON_SMOOTH), 0};
    glGetIntegerv(GL_SHADE_MODEL, &state.shadeModel);
    begins.push_back(state);
  }
  driverBegin(mode);
}

// Lets QTest::addColumn and QFETCH carry a vector of ints through QVariant.
Q_DECLARE_METATYPE(std::vector<int>)

class TestDrawWire : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test runs initTestCase once at the start, init before every test function and data row, and
  // cleanupTestCase at the end. A slot ending in _data fills the table that its namesake then runs
  // through row by row.
  void initTestCase();
  void init();
  void cleanupTestCase();

  void curvesAreOneStripEach_data();
  void curvesAreOneStripEach();
  void selectionAndControlPoints_data();
  void selectionAndControlPoints();
  void tubes_data();
  void tubes();
  void tubeNormalsFollowTheirRing();
  void passesRunInOrder_data();
  void passesRunInOrder();
  void emptyModelLeavesOnlyItsState_data();
  void emptyModelLeavesOnlyItsState();
  void pointSizeIsTen();
  void everyPrimitiveIsSmoothed_data();
  void everyPrimitiveIsSmoothed();
  void mismatchedTubeThrowsOutsideAStrip();

 private:
  // Runs drawWire in feedback mode and decodes what it emitted, in drawing order. Needs the
  // current context and the matrices and viewport that init sets up.
  std::vector<Primitive> record(const WireModel& model, bool showCurves, bool showTubes,
                                bool showControlPoints, int selectedCurve, int selectedPoint,
                                QColor colour);

  // Declared before context_, so it is destroyed after the context that was made current on it.
  QOffscreenSurface surface_;
  std::unique_ptr<QOpenGLContext> context_;
};

// A failed check here makes Qt Test skip the test functions, so they can count on a current
// desktop context. OpenGL ES has neither glBegin nor feedback mode.
void TestDrawWire::initTestCase() {
  surface_.create();
  context_ = std::make_unique<QOpenGLContext>();
  QVERIFY(context_->create());
  QVERIFY(context_->makeCurrent(&surface_));
  QVERIFY2(!context_->isOpenGLES(), "drawWire needs desktop OpenGL");
}

// Puts the shared context back into a known state before each row, since GL state left by one test
// would otherwise reach the next.
void TestDrawWire::init() {
  QVERIFY(context_->makeCurrent(&surface_));
  glViewport(0, 0, kViewport, kViewport);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glDisable(GL_LIGHTING);
  glDisable(GL_COLOR_MATERIAL);
  // Culled triangles would never reach the feedback buffer, and the triangle counts would come out
  // short.
  glDisable(GL_CULL_FACE);
  // Flat shading, point size 1 and the odd colour below differ from what drawWire sets, so a test
  // can tell whether drawWire changed them.
  glShadeModel(GL_FLAT);
  glPointSize(1.0f);
  glColor4d(0.1, 0.2, 0.3, 0.4);
  // Also catches a GL error that an earlier test left pending, since the error flag stays set
  // until it is read.
  QCOMPARE(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

void TestDrawWire::cleanupTestCase() {
  if (context_) context_->doneCurrent();
}

std::vector<Primitive> TestDrawWire::record(const WireModel& model, bool showCurves, bool showTubes,
                                            bool showControlPoints, int selectedCurve,
                                            int selectedPoint, QColor colour) {
  // Room for 4,194,304 floats. A triangle takes 23 of them (token, count and three vertices of
  // seven), so about 182,000 triangles fit.
  std::vector<GLfloat> buffer(1 << 22);
  // The buffer has to be registered before the switch to GL_FEEDBACK, which is an error without
  // one. GL_3D_COLOR yields x, y, z and RGBA for each vertex.
  glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D_COLOR, buffer.data());
  glRenderMode(GL_FEEDBACK);
  model.drawWire(showCurves, showTubes, showControlPoints, selectedCurve, selectedPoint, colour);
  // Leaving feedback mode returns the number of floats written, or a negative value if they did
  // not fit. In that case the empty result shows up as a wrong count in a test that expects
  // primitives.
  const GLint used = glRenderMode(GL_RENDER);
  std::vector<Primitive> primitives;
  if (used < 0) {
    qWarning("feedback buffer overflow");
    return primitives;
  }
  // Undoes the viewport and depth range: window x = 750 gives 750 * 2 / 1000 - 1 = 0.5, and depth
  // 0.25 gives z = -0.5.
  auto vertexAt = [&](GLint i) {
    const GLfloat* f = &buffer[static_cast<std::size_t>(i)];
    return FeedbackVertex{f[0] * 2.0 / kViewport - 1.0, f[1] * 2.0 / kViewport - 1.0, f[2] * 2.0 - 1.0,
                          f[3], f[4], f[5], f[6]};
  };
  constexpr GLint kVertexSize = 7;
  GLint i = 0;
  while (i < used) {
    // The buffer is one flat run of tokens, each followed by its own data and all stored as
    // floats. After the increment, i points at the data, and each case must advance it by exactly
    // that length.
    const auto token = static_cast<GLint>(buffer[static_cast<std::size_t>(i++)]);
    switch (token) {
      case GL_POINT_TOKEN:
        primitives.push_back({Primitive::Point, {vertexAt(i)}});
        i += kVertexSize;
        break;
      case GL_LINE_TOKEN:
      // The first segment of a strip arrives with the reset token and later ones with the plain
      // token. Both carry two vertices, so a strip of three points becomes two Lines.
      case GL_LINE_RESET_TOKEN:
        primitives.push_back({Primitive::Line, {vertexAt(i), vertexAt(i + kVertexSize)}});
        i += 2 * kVertexSize;
        break;
      case GL_POLYGON_TOKEN: {
        // Polygons state their vertex count first. It is 3 for an unclipped triangle, but clipping
        // can raise it.
        const auto count = static_cast<GLint>(buffer[static_cast<std::size_t>(i++)]);
        Primitive p{Primitive::Triangle, {}};
        for (GLint v = 0; v < count; ++v) p.vertices.push_back(vertexAt(i + v * kVertexSize));
        i += count * kVertexSize;
        primitives.push_back(p);
        break;
      }
      case GL_PASS_THROUGH_TOKEN:
        i += 1;
        break;
      // The length of an unknown token's data is unknown too, so decoding cannot resume after it;
      // what was read so far is returned.
      default:
        qWarning("unexpected feedback token %d", token);
        return primitives;
    }
  }
  return primitives;
}

// The alpha row passes 0.2 while hasColour still demands 1, so the curve colour has to be drawn
// opaque.
void TestDrawWire::curvesAreOneStripEach_data() {
  QTest::addColumn<QColor>("colour");
  QTest::addColumn<double>("red");
  QTest::addColumn<double>("green");
  QTest::addColumn<double>("blue");
  QTest::newRow("opaque") << QColor::fromRgbF(0.25, 0.5, 0.75) << 0.25 << 0.5 << 0.75;
  QTest::newRow("alpha is ignored") << QColor::fromRgbF(1.0, 0.0, 0.0, 0.2) << 1.0 << 0.0 << 0.0;
  QTest::newRow("invalid colour draws black") << QColor() << 0.0 << 0.0 << 0.0;
}

void TestDrawWire::curvesAreOneStripEach() {
  QFETCH(QColor, colour);
  QFETCH(double, red);
  QFETCH(double, green);
  QFETCH(double, blue);
  WireModel model;
  model.samples = {{{-0.5, 0.0, 0.0}, {0.0, 0.5, 0.1}, {0.5, 0.0, 0.2}},
                   {},
                   {{0.3, 0.3, 0.3}},
                   {{-0.2, -0.2, -0.5}, {0.2, -0.4, 0.5}}};
  // Control points and tubes are there but not asked for.
  model.polylines = {{{0.7, 0.7, 0.0}}};
  model.tubes = {makeTube(3, 0.0f)};

  const std::vector<Primitive> got = record(model, true, false, false, -1, -1, colour);
  // Strip 0 gives two segments, the empty strip and the one-vertex strip nothing, strip 3 one;
  // curves joined into one strip would add segments between them.
  QCOMPARE(got.size(), std::size_t{3});
  // Endpoints are compared in sample order, so a strip drawn backwards fails even though it covers
  // the same segments.
  const std::vector<std::pair<Vec3d, Vec3d>> segments = {
      {model.samples[0][0], model.samples[0][1]},
      {model.samples[0][1], model.samples[0][2]},
      {model.samples[3][0], model.samples[3][1]}};
  for (std::size_t s = 0; s < got.size(); ++s) {
    QCOMPARE(got[s].kind, Primitive::Line);
    QVERIFY(samePlace(got[s].vertices[0], segments[s].first));
    QVERIFY(samePlace(got[s].vertices[1], segments[s].second));
    for (const FeedbackVertex& v : got[s].vertices) QVERIFY(hasColour(v, Rgb{red, green, blue}));
  }
}

// The flattened index is the number of points in the earlier polylines plus the point's own index:
// curve 1, point 2 is 2 + 2 = 4. A selected point is expected once, in yellow, and is left out of
// the control points.
void TestDrawWire::selectionAndControlPoints_data() {
  QTest::addColumn<int>("selectedCurve");
  QTest::addColumn<int>("selectedPoint");
  QTest::addColumn<bool>("showControlPoints");
  QTest::addColumn<int>("yellow");                     // flattened index, -1 for none
  QTest::addColumn<std::vector<int>>("controlPoints");  // flattened indices, in drawing order
  const std::vector<int> all{0, 1, 2, 3, 4, 5};
  // Polylines: curve 0 holds points 0, 1; curve 1 points 2, 3, 4; curve 2 point 5.
  QTest::newRow("selected, with control points") << 1 << 2 << true << 4 << std::vector<int>{0, 1, 2, 3, 5};
  QTest::newRow("first point selected") << 0 << 0 << true << 0 << std::vector<int>{1, 2, 3, 4, 5};
  QTest::newRow("last curve's only point") << 2 << 0 << true << 5 << std::vector<int>{0, 1, 2, 3, 4};
  // The selected point is drawn even when control points are switched off.
  QTest::newRow("selected, no control points") << 1 << 2 << false << 4 << std::vector<int>{};
  QTest::newRow("curve without point") << 1 << -1 << true << -1 << all;
  QTest::newRow("point without curve") << -1 << 2 << true << -1 << all;
  QTest::newRow("no selection") << -1 << -1 << true << -1 << all;
  QTest::newRow("nothing asked for") << -1 << -1 << false << -1 << std::vector<int>{};
  QTest::newRow("curve out of range") << 3 << 0 << true << -1 << all;
  // Curve 1 has three points, so point 3 is invalid. Flattened without a check per curve it would
  // be 2 + 3 = 5, the valid point of curve 2, and the wrong point would turn yellow.
  QTest::newRow("point one past the end") << 1 << 3 << true << -1 << all;
  QTest::newRow("point far out of range") << 2 << 1000000 << true << -1 << all;
  // Adding an offset to indices this large would overflow an int, so the range has to be checked
  // before any sum is formed.
  QTest::newRow("largest indices") << INT_MAX << INT_MAX << false << -1 << std::vector<int>{};
}

void TestDrawWire::selectionAndControlPoints() {
  QFETCH(int, selectedCurve);
  QFETCH(int, selectedPoint);
  QFETCH(bool, showControlPoints);
  QFETCH(int, yellow);
  QFETCH(std::vector<int>, controlPoints);
  WireModel model;
  model.polylines = {{{-0.8, -0.8, 0.0}, {-0.6, -0.4, 0.1}},
                     {{-0.2, 0.0, 0.2}, {0.0, 0.2, 0.3}, {0.2, 0.4, -0.3}},
                     {{0.8, 0.8, -0.8}}};
  std::vector<Vec3d> flat;
  for (const Polyline& line : model.polylines) flat.insert(flat.end(), line.begin(), line.end());

  const std::vector<Primitive> got =
      record(model, false, false, showControlPoints, selectedCurve, selectedPoint, Qt::black);
  // The yellow point comes first, followed by the others in flattened order, because the
  // comparison below goes position by position.
  std::vector<std::pair<int, Rgb>> expected;
  if (yellow >= 0) expected.push_back({yellow, kYellow});
  for (int index : controlPoints) expected.push_back({index, kControlColour});
  QCOMPARE(got.size(), expected.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    QCOMPARE(got[i].kind, Primitive::Point);
    QVERIFY2(samePlace(got[i].vertices[0], flat[static_cast<std::size_t>(expected[i].first)]),
             qPrintable(QString("point %1 is not flattened point %2").arg(i).arg(expected[i].first)));
    QVERIFY(hasColour(got[i].vertices[0], expected[i].second));
  }
}

void TestDrawWire::tubes_data() {
  // Tubes with no ring or one ring have no neighbouring pair and give no strip. The last row gives
  // 2 + 0 + 0 + 1 = 3 strips, or 288 triangles.
  QTest::addColumn<std::vector<int>>("ringCounts");
  QTest::newRow("no ring") << std::vector<int>{0};
  QTest::newRow("one ring") << std::vector<int>{1};
  QTest::newRow("two rings") << std::vector<int>{2};
  QTest::newRow("four rings") << std::vector<int>{4};
  QTest::newRow("several tubes") << std::vector<int>{3, 0, 1, 2};
}

void TestDrawWire::tubes() {
  QFETCH(std::vector<int>, ringCounts);
  WireModel model;
  // Each further tube is 0.03 wider, far beyond the position tolerance, so a triangle taken from
  // the wrong tube does not match.
  for (std::size_t t = 0; t < ringCounts.size(); ++t)
    model.tubes.push_back(makeTube(ringCounts[t], 0.03f * static_cast<float>(t)));

  const std::vector<Primitive> got = record(model, false, true, false, -1, -1, Qt::black);
  // Every strip runs around the tube between rings k + 1 and k: 2 x 49 vertices, 96 triangles,
  // the vertex of ring k + 1 first in every pair.
  std::size_t next = 0;
  for (const TubeMesh& tube : model.tubes) {
    // Written as k + 1 < size because size() - 1 would wrap around to a huge value for a tube
    // without rings.
    for (std::size_t k = 0; k + 1 < tube.contours.size(); ++k) {
      std::vector<Vec3f> strip;
      for (std::size_t j = 0; j < 49; ++j) {
        strip.push_back(tube.contours[k + 1][j]);
        strip.push_back(tube.contours[k][j]);
      }
      // Triangle i of a strip uses its vertices i, i + 1 and i + 2. next is not reset, so it
      // counts on through all strips and tubes in drawing order.
      for (std::size_t i = 0; i + 2 < strip.size(); ++i, ++next) {
        QVERIFY2(next < got.size(), "too few triangles");
        const Primitive& triangle = got[next];
        QCOMPARE(triangle.kind, Primitive::Triangle);
        QCOMPARE(triangle.vertices.size(), std::size_t{3});
        // Corners are matched in any order, since a triangle strip swaps the winding of every
        // second triangle and the reported order need not follow the strip.
        for (std::size_t c = 0; c < 3; ++c) {
          const Vec3f& corner = strip[i + c];
          bool found = false;
          for (const FeedbackVertex& v : triangle.vertices) found = found || samePlace(v, corner);
          QVERIFY2(found, qPrintable(QString("triangle %1 misses strip vertex %2").arg(next).arg(i + c)));
        }
        for (const FeedbackVertex& v : triangle.vertices) QVERIFY(hasColour(v, kTubeColour));
      }
    }
  }
  // The loops above catch missing triangles; this catches extra ones at the end.
  QCOMPARE(got.size(), next);
}

void TestDrawWire::tubeNormalsFollowTheirRing() {
  // Lit by a light along +z with no ambient term, a vertex shows the tube colour times the
  // z component of its normal, so the colours tell which normal each vertex received.
  glEnable(GL_LIGHTING);
  glEnable(GL_LIGHT0);
  const GLfloat direction[] = {0.0f, 0.0f, 1.0f, 0.0f};
  const GLfloat white[] = {1.0f, 1.0f, 1.0f, 1.0f};
  const GLfloat none[] = {0.0f, 0.0f, 0.0f, 1.0f};
  // The fourth component 0 makes this a direction rather than a place. GL transforms it by the
  // current modelview matrix, which is the identity here, so the light stays along +z.
  glLightfv(GL_LIGHT0, GL_POSITION, direction);
  glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
  glLightfv(GL_LIGHT0, GL_AMBIENT, none);
  glLightfv(GL_LIGHT0, GL_SPECULAR, none);
  // The global ambient light is not zero by default and would brighten the vertices beyond the
  // cosine being tested.
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, none);
  // Makes the material follow the current colour; with lighting on, the tube colour set by
  // drawWire would otherwise have no effect.
  glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
  glEnable(GL_COLOR_MATERIAL);

  WireModel model;
  model.tubes = {makeTube(3, 0.0f)};
  const std::vector<Primitive> got = record(model, false, true, false, -1, -1, Qt::black);
  // Switched off before the first check, because a failing check returns from the function at
  // once. init does not reset GL_LIGHT0.
  glDisable(GL_LIGHTING);
  glDisable(GL_LIGHT0);
  glDisable(GL_COLOR_MATERIAL);

  QCOMPARE(got.size(), std::size_t{2 * 96});
  int checked = 0;
  for (const Primitive& triangle : got) {
    for (const FeedbackVertex& v : triangle.vertices) {
      // The ring a vertex belongs to follows from its depth: ring k lies at z = -0.5 + 0.2 k.
      const int k = static_cast<int>(std::lround((v.z + 0.5) / 0.2));
      QVERIFY(k >= 0 && k < 3);
      // The normal of ring k has z = cos(0.2 k): 1, 0.980 and 0.921. Red is then 0.529, 0.518 and
      // 0.487, steps well above the colour tolerance, so a normal from a neighbouring ring is
      // noticed.
      const double lit = std::cos(0.2 * k);
      QVERIFY2(hasColour(v, Rgb{kTubeColour.r * lit, kTubeColour.g * lit, kTubeColour.b * lit}),
               qPrintable(QString("vertex of ring %1 is lit with another ring's normal").arg(k)));
      ++checked;
    }
  }
  // 576 vertices in all, which confirms that the loop saw three for each triangle.
  QCOMPARE(checked, 2 * 96 * 3);
}

// Three samples give 2 lines, and two rings give one strip of 96 triangles. The point count
// includes the selected point, hence 1 without control points and 3 with them.
void TestDrawWire::passesRunInOrder_data() {
  QTest::addColumn<bool>("showCurves");
  QTest::addColumn<bool>("showTubes");
  QTest::addColumn<bool>("showControlPoints");
  QTest::addColumn<int>("lines");
  QTest::addColumn<int>("points");
  QTest::addColumn<int>("triangles");
  // The model: one curve of 3 samples, one polyline of 3 points with point 1 selected, one
  // tube of 2 rings.
  QTest::newRow("everything") << true << true << true << 2 << 3 << 96;
  QTest::newRow("curves only") << true << false << false << 2 << 1 << 0;
  QTest::newRow("tubes only") << false << true << false << 0 << 1 << 96;
  QTest::newRow("control points only") << false << false << true << 0 << 3 << 0;
  QTest::newRow("no pass but the selection") << false << false << false << 0 << 1 << 0;
}

void TestDrawWire::passesRunInOrder() {
  QFETCH(bool, showCurves);
  QFETCH(bool, showTubes);
  QFETCH(bool, showControlPoints);
  QFETCH(int, lines);
  QFETCH(int, points);
  QFETCH(int, triangles);
  WireModel model;
  model.samples = {{{-0.5, 0.0, 0.0}, {0.0, 0.5, 0.0}, {0.5, 0.0, 0.0}}};
  model.polylines = {{{-0.5, 0.1, 0.0}, {0.0, 0.6, 0.0}, {0.5, 0.1, 0.0}}};
  model.tubes = {makeTube(2, 0.0f)};

  const std::vector<Primitive> got =
      record(model, showCurves, showTubes, showControlPoints, 0, 1, QColor(Qt::green));
  int counts[3] = {0, 0, 0};
  // Curves, then the selected point, then control points, then tubes.
  int lastRank = -1;
  // Each primitive gets the rank of its pass, and ranks may repeat but never fall. A point that is
  // not yellow counts as a control point.
  for (const Primitive& p : got) {
    int rank = 0;
    if (p.kind == Primitive::Line) {
      ++counts[0];
      rank = 0;
    } else if (p.kind == Primitive::Point) {
      ++counts[1];
      rank = hasColour(p.vertices[0], kYellow) ? 1 : 2;
    } else {
      ++counts[2];
      rank = 3;
    }
    QVERIFY2(rank >= lastRank, "passes out of order");
    lastRank = rank;
  }
  QCOMPARE(counts[0], lines);
  QCOMPARE(counts[1], points);
  QCOMPARE(counts[2], triangles);
  // Curves come first, so the index after the last line is the first point, which must be the
  // selected one. The counts checked above guarantee that the index exists.
  if (points > 0) QVERIFY(hasColour(got[static_cast<std::size_t>(lines)].vertices[0], kYellow));
}

void TestDrawWire::emptyModelLeavesOnlyItsState_data() {
  QTest::addColumn<bool>("showCurves");
  QTest::addColumn<bool>("showTubes");
  QTest::addColumn<bool>("showControlPoints");
  QTest::newRow("nothing") << false << false << false;
  QTest::newRow("curves") << true << false << false;
  QTest::newRow("control points") << false << false << true;
  QTest::newRow("tubes") << false << true << false;
  QTest::newRow("everything") << true << true << true;
}

void TestDrawWire::emptyModelLeavesOnlyItsState() {
  QFETCH(bool, showCurves);
  QFETCH(bool, showTubes);
  QFETCH(bool, showControlPoints);
  glEnable(GL_POINT_SMOOTH);  // left on by someone else: drawWire still switches it off
  const WireModel model;
  // Selection 0, 0 points at nothing in an empty model, so it must be ignored without drawing.
  QVERIFY(record(model, showCurves, showTubes, showControlPoints, 0, 0, Qt::red).empty());

  QCOMPARE(glIsEnabled(GL_POINT_SMOOTH), static_cast<GLboolean>(GL_FALSE));
  QCOMPARE(glIsEnabled(GL_LINE_SMOOTH), static_cast<GLboolean>(GL_FALSE));
  QCOMPARE(glIsEnabled(GL_POLYGON_SMOOTH), static_cast<GLboolean>(GL_FALSE));
  GLint shadeModel = 0;
  glGetIntegerv(GL_SHADE_MODEL, &shadeModel);
  QCOMPARE(shadeModel, GL_SMOOTH);
  // The tube colour is set once, before any tube, and stays in force; nothing else colours.
  GLfloat current[4];
  glGetFloatv(GL_CURRENT_COLOR, current);
  // Without the tube pass the colour is still the one init set, alpha 0.4 included; with it, the
  // tube colour with alpha 1.
  const Rgb expected = showTubes ? kTubeColour : Rgb{0.1, 0.2, 0.3};
  QVERIFY(near(current[0], expected.r, 1e-6) && near(current[1], expected.g, 1e-6) &&
          near(current[2], expected.b, 1e-6));
  QCOMPARE(current[3], showTubes ? 1.0f : 0.4f);
  GLfloat pointSize = 0.0f;
  glGetFloatv(GL_POINT_SIZE, &pointSize);
  // With no points to draw, the size from init stays untouched.
  QCOMPARE(pointSize, 1.0f);
  QCOMPARE(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

void TestDrawWire::pointSizeIsTen() {
  WireModel model;
  model.polylines = {{{0.0, 0.0, 0.0}}};
  // Tests the two ways to draw a point separately: first the selected point alone, then the
  // control point with no selection. The size is reset to 1 each time, so the second pass cannot
  // inherit the 10 of the first.
  for (bool showControlPoints : {false, true}) {
    glPointSize(1.0f);
    const int selected = showControlPoints ? -1 : 0;
    QCOMPARE(record(model, false, false, showControlPoints, 0, selected, Qt::black).size(), std::size_t{1});
    GLfloat pointSize = 0.0f;
    glGetFloatv(GL_POINT_SIZE, &pointSize);
    QCOMPARE(pointSize, 10.0f);
  }
}

void TestDrawWire::everyPrimitiveIsSmoothed_data() {
  QTest::addColumn<bool>("showCurves");
  QTest::addColumn<bool>("showTubes");
  QTest::addColumn<bool>("showControlPoints");
  QTest::addColumn<std::vector<int>>("modes");  // the primitives begun, in order
  // The model: two curves, two polylines with point 0 of curve 0 selected, a tube of 3 rings.
  const int line = GL_LINE_STRIP, points = GL_POINTS, strip = GL_TRIANGLE_STRIP;
  // The trailing GL_POINTS is the selected point, which is drawn in every row.
  QTest::newRow("curves") << true << false << false << std::vector<int>{line, line, points};
  QTest::newRow("selected point alone") << false << false << false << std::vector<int>{points};
  QTest::newRow("control points") << false << false << true << std::vector<int>{points, points, points};
  // Three rings make two strips, one for each pair of neighbours.
  QTest::newRow("tubes") << false << true << false << std::vector<int>{points, strip, strip};
  QTest::newRow("everything") << true << true << true
                              << std::vector<int>{line, line, points, points, points, strip, strip};
}

void TestDrawWire::everyPrimitiveIsSmoothed() {
  QFETCH(bool, showCurves);
  QFETCH(bool, showTubes);
  QFETCH(bool, showControlPoints);
  QFETCH(std::vector<int>, modes);
  WireModel model;
  model.samples = {{{-0.5, 0.0, 0.0}, {0.0, 0.5, 0.0}}, {{0.1, 0.1, 0.1}, {0.3, -0.2, 0.0}}};
  model.polylines = {{{-0.5, 0.1, 0.0}, {0.0, 0.6, 0.0}}, {{0.5, 0.1, 0.0}}};
  model.tubes = {makeTube(3, 0.0f)};
  // Whatever state the caller left: smoothing off, flat shading.
  glDisable(GL_POINT_SMOOTH);
  glDisable(GL_LINE_SMOOTH);
  glDisable(GL_POLYGON_SMOOTH);
  glShadeModel(GL_FLAT);

  // The list is global and would still hold the primitives of the previous row.
  begins.clear();
  watchingBegins = true;
  // The decoded primitives are not needed here; the interest is in what glBegin notes while
  // drawWire runs.
  record(model, showCurves, showTubes, showControlPoints, 0, 0, Qt::black);
  watchingBegins = false;

  // Has to hold before the loop, which uses the same index for both lists.
  QCOMPARE(begins.size(), modes.size());
  for (std::size_t i = 0; i < begins.size(); ++i) {
    const BeginState& b = begins[i];
    const QString where = QString("primitive %1").arg(i);
    QVERIFY2(static_cast<int>(b.mode) == modes[i], qPrintable(where + " has another mode"));
    QVERIFY2(b.pointSmooth == GL_TRUE, qPrintable(where + " without point smoothing"));
    QVERIFY2(b.lineSmooth == GL_TRUE, qPrintable(where + " without line smoothing"));
    QVERIFY2(b.polygonSmooth == GL_TRUE, qPrintable(where + " without polygon smoothing"));
    QVERIFY2(b.shadeModel == GL_SMOOTH, qPrintable(where + " with flat shading"));
  }
  // Smoothing is the drawing's own: switched off again once it is done.
  QCOMPARE(glIsEnabled(GL_POINT_SMOOTH), static_cast<GLboolean>(GL_FALSE));
  QCOMPARE(glIsEnabled(GL_LINE_SMOOTH), static_cast<GLboolean>(GL_FALSE));
  QCOMPARE(glIsEnabled(GL_POLYGON_SMOOTH), static_cast<GLboolean>(GL_FALSE));
  QCOMPARE(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

void TestDrawWire::mismatchedTubeThrowsOutsideAStrip() {
  WireModel model;
  model.tubes = {makeTube(3, 0.0f)};
  // Three contours now face two lists of normals, so the lookup for the last ring must throw
  // std::out_of_range.
  model.tubes[0].normals.pop_back();  // ring 2 has no normals
  // drawWire is called directly in this test, because an exception would leave record before it
  // switches back from feedback mode.
  glRenderMode(GL_RENDER);
  QVERIFY_EXCEPTION_THROWN(model.drawWire(false, true, false, -1, -1, Qt::black), std::out_of_range);
  // Rebuilt whole, so that the short ring below is the only mismatch in the second case.
  model.tubes[0] = makeTube(3, 0.0f);
  model.tubes[0].contours[0].pop_back();  // ring 0 one point short of ring 1
  QVERIFY_EXCEPTION_THROWN(model.drawWire(false, true, false, -1, -1, Qt::black), std::out_of_range);
  // No begin/end pair was left open: a new one is accepted without error.
  glBegin(GL_POINTS);
  glEnd();
  // Had an exception escaped between glBegin and glEnd, the glBegin above would have been nested
  // and GL_INVALID_OPERATION would be reported here.
  QCOMPARE(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

WIREVIEWER_GUI_TEST_MAIN(TestDrawWire)
#include "tst_draw_wire.moc"

#include "styled_drawing.h"

#include <QtGui/qopengl.h>

#include <cstddef>
#include <vector>

#include "curve_colors.h"
#include "depth_cue.h"

namespace {

void beginDepthCue(const WireModel& wire, QColor background) {
  GLdouble modelView[16];
  glGetDoublev(GL_MODELVIEW_MATRIX, modelView);
  const FogSpan span = fogSpanFor(eyeDepthRange(wire.samples, modelView));
  const GLfloat colour[] = {static_cast<GLfloat>(background.redF()), static_cast<GLfloat>(background.greenF()),
                            static_cast<GLfloat>(background.blueF()), 1.0f};
  glFogi(GL_FOG_MODE, GL_LINEAR);
  glFogfv(GL_FOG_COLOR, colour);
  glFogf(GL_FOG_START, static_cast<GLfloat>(span.start));
  glFogf(GL_FOG_END, static_cast<GLfloat>(span.end));
  glHint(GL_FOG_HINT, GL_NICEST);
  glEnable(GL_FOG);
}

// One directional light along the view direction, set with an identity model-view so that it
// moves with the camera.
void beginHeadlight() {
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  const GLfloat towardsViewer[] = {0.0f, 0.0f, 1.0f, 0.0f};
  glLightfv(GL_LIGHT0, GL_POSITION, towardsViewer);
  glPopMatrix();
  const GLfloat ambient[] = {0.25f, 0.25f, 0.25f, 1.0f};
  const GLfloat diffuse[] = {0.8f, 0.8f, 0.8f, 1.0f};
  const GLfloat specular[] = {0.4f, 0.4f, 0.4f, 1.0f};
  const GLfloat none[] = {0.0f, 0.0f, 0.0f, 1.0f};
  glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
  glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
  glLightfv(GL_LIGHT0, GL_SPECULAR, specular);
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, none);
  glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
  const GLfloat shine[] = {0.3f, 0.3f, 0.3f, 1.0f};
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, shine);
  glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 32.0f);
  glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
  glEnable(GL_COLOR_MATERIAL);
  glEnable(GL_LIGHT0);
  glEnable(GL_LIGHTING);
}

void endHeadlight() {
  const GLfloat none[] = {0.0f, 0.0f, 0.0f, 1.0f};
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, none);
  glDisable(GL_LIGHTING);
}

void drawCurvesByCurve(const WireModel& wire) {
  for (std::size_t c = 0; c < wire.samples.size(); ++c) {
    const Vec3d colour = curvePaletteColor(c);
    glBegin(GL_LINE_STRIP);
    glColor3d(colour.x, colour.y, colour.z);
    for (const Vec3d& p : wire.samples[c]) glVertex3d(p.x, p.y, p.z);
    glEnd();
  }
}

void drawCurvesByDirection(const WireModel& wire) {
  for (const std::vector<Vec3d>& curve : wire.samples) {
    glBegin(GL_LINE_STRIP);
    for (std::size_t k = 0; k < curve.size(); ++k) {
      const Vec3d colour = directionColor(curve, k);
      glColor3d(colour.x, colour.y, colour.z);
      glVertex3d(curve[k].x, curve[k].y, curve[k].z);
    }
    glEnd();
  }
}

// Smoothing and the smooth shade model as drawWire sets them, for lines drawn beside it.
void withLineSmoothing(bool on) {
  if (on) {
    glEnable(GL_POINT_SMOOTH);
    glEnable(GL_LINE_SMOOTH);
    glEnable(GL_POLYGON_SMOOTH);
    glShadeModel(GL_SMOOTH);
  } else {
    glDisable(GL_POINT_SMOOTH);
    glDisable(GL_LINE_SMOOTH);
    glDisable(GL_POLYGON_SMOOTH);
  }
}

void drawHighlight(const std::vector<Vec3d>& curve) {
  // Drawn over everything, so the whole picked curve shows even behind other strands, and
  // opaque, so it has one colour over the background and over other lines alike.
  const GLboolean depthTest = glIsEnabled(GL_DEPTH_TEST);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glLineWidth(kHighlightWidth);
  withLineSmoothing(true);
  glBegin(GL_LINE_STRIP);
  glColor3d(kHighlightRed, kHighlightGreen, kHighlightBlue);
  for (const Vec3d& p : curve) glVertex3d(p.x, p.y, p.z);
  glEnd();
  withLineSmoothing(false);
  glLineWidth(1.0f);
  glEnable(GL_BLEND);
  if (depthTest) glEnable(GL_DEPTH_TEST);
}

}  // namespace

bool tubesMissing(const WireModel& wire) {
  for (std::size_t c = 0; c < wire.samples.size(); ++c) {
    if (wire.samples[c].size() < 2) continue;
    if (c >= wire.tubes.size() || wire.tubes[c].contours.size() < 2) return true;
  }
  return false;
}

void drawStyledWire(const WireModel& wire, const ViewStyle& style, QColor wireColor, QColor background,
                    WireSelection selection, TubeBuffer* tubeBuffer) {
  if (style.depthCue) beginDepthCue(wire, background);

  if (style.tubes && !tubesMissing(wire)) {
    // Opaque and depth-tested: the blend rule would add up the overlapping strips of a tube.
    glDisable(GL_BLEND);
    beginHeadlight();
    if (tubeBuffer != nullptr && !tubeBuffer->builtFrom(wire)) tubeBuffer->build(wire);
    if (tubeBuffer != nullptr && tubeBuffer->built()) {
      tubeBuffer->draw();
    } else {
      wire.drawWire(false, true, false, -1, -1, wireColor);
    }
    endHeadlight();
    glEnable(GL_BLEND);
  } else if (style.coloring == CurveColoring::wire) {
    wire.drawWire(true, false, false, -1, -1, wireColor);
  } else {
    withLineSmoothing(true);
    if (style.coloring == CurveColoring::curve) {
      drawCurvesByCurve(wire);
    } else {
      drawCurvesByDirection(wire);
    }
    withLineSmoothing(false);
  }

  const bool picked = selection.any() && static_cast<std::size_t>(selection.curve) < wire.samples.size();
  if (picked) drawHighlight(wire.samples[static_cast<std::size_t>(selection.curve)]);
  if (style.controlPoints || picked) {
    wire.drawWire(false, false, style.controlPoints, picked ? selection.curve : -1, picked ? selection.point : -1,
                  wireColor);
  }

  if (style.depthCue) glDisable(GL_FOG);
}

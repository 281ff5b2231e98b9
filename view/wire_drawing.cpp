// WireModel::drawWire lives with the viewer: it is the only geometry code that needs OpenGL.
#include <QColor>
#include <QtGui/qopengl.h>

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "palette.h"
#include "styled_drawing.h"
#include "wire_model.h"

namespace {

constexpr GLfloat kPointSize = kControlPointPixels;
// Set by setDrawingPixelScale for a picture drawn at several times its size; 1 otherwise.
GLfloat pointScale = 1.0f;

bool namesPoint(const std::vector<Polyline>& polylines, int curve, int point) {
  return curve >= 0 && point >= 0 && static_cast<std::size_t>(curve) < polylines.size() &&
         static_cast<std::size_t>(point) < polylines[static_cast<std::size_t>(curve)].size();
}

}  // namespace

void drawTubeStrips(const TubeMesh& tube) {
  // One strip between each pair of neighbouring rings, the vertex of ring k + 1 first.
  for (std::size_t k = 0; k + 1 < tube.contours.size(); ++k) {
    const std::vector<Vec3f>& ringNext = tube.contours.at(k + 1);
    const std::vector<Vec3f>& ring = tube.contours.at(k);
    const std::vector<Vec3f>& normalsNext = tube.normals.at(k + 1);
    const std::vector<Vec3f>& normalsHere = tube.normals.at(k);
    const std::size_t count = ringNext.size();
    // All four lists are read at every index of ring k + 1. Test their lengths before the
    // strip opens, so a malformed mesh throws as a range-tested read would, but never
    // between glBegin and glEnd.
    if (ring.size() < count || normalsNext.size() < count || normalsHere.size() < count) {
      throw std::out_of_range("drawWire: a tube ring and its normals differ in length");
    }
    glBegin(GL_TRIANGLE_STRIP);
    for (std::size_t j = 0; j < count; ++j) {
      glNormal3f(normalsNext[j].x, normalsNext[j].y, normalsNext[j].z);
      glVertex3f(ringNext[j].x, ringNext[j].y, ringNext[j].z);
      glNormal3f(normalsHere[j].x, normalsHere[j].y, normalsHere[j].z);
      glVertex3f(ring[j].x, ring[j].y, ring[j].z);
    }
    glEnd();
  }
}

void drawWirePasses(const WireModel& wire, bool showCurves, bool showTubes, bool showControlPoints, int selectedCurve,
                    int selectedPoint, QColor colour, const std::vector<std::uint8_t>* shown) {
  const auto drawn = [shown](std::size_t c) { return shown == nullptr || (c < shown->size() && (*shown)[c] != 0); };
  glEnable(GL_POINT_SMOOTH);
  glEnable(GL_LINE_SMOOTH);
  glEnable(GL_POLYGON_SMOOTH);
  glShadeModel(GL_SMOOTH);

  if (showCurves) {
    const double red = colour.redF();
    const double green = colour.greenF();
    const double blue = colour.blueF();
    for (std::size_t c = 0; c < wire.samples.size(); ++c) {
      if (!drawn(c)) continue;
      glBegin(GL_LINE_STRIP);
      glColor3d(red, green, blue);
      for (const Vec3d& p : wire.samples[c]) glVertex3d(p.x, p.y, p.z);
      glEnd();
    }
  }

  // A selection that names no existing point draws nothing rather than reading past the lists.
  const bool selected =
      namesPoint(wire.polylines, selectedCurve, selectedPoint) && drawn(static_cast<std::size_t>(selectedCurve));
  if (selected) {
    const Vec3d& p = wire.polylines[static_cast<std::size_t>(selectedCurve)][static_cast<std::size_t>(selectedPoint)];
    glPointSize(kPointSize * pointScale);
    glBegin(GL_POINTS);
    glColor3d(kSelectedPointColor.red, kSelectedPointColor.green, kSelectedPointColor.blue);
    glVertex3d(p.x, p.y, p.z);
    glEnd();
  }

  if (showControlPoints) {
    for (std::size_t j = 0; j < wire.polylines.size(); ++j) {
      if (!drawn(j)) continue;
      const Polyline& line = wire.polylines[j];
      const bool selectedHere = selectedCurve >= 0 && static_cast<std::size_t>(selectedCurve) == j;
      glPointSize(kPointSize * pointScale);
      glBegin(GL_POINTS);
      glColor3ub(kControlPointColor.red, kControlPointColor.green, kControlPointColor.blue);
      for (std::size_t l = 0; l < line.size(); ++l) {
        // The selected point was drawn above, in yellow; never draw it twice.
        if (selectedHere && selectedPoint >= 0 && static_cast<std::size_t>(selectedPoint) == l) continue;
        glVertex3d(line[l].x, line[l].y, line[l].z);
      }
      glEnd();
    }
  }

  if (showTubes) {
    // One colour for every tube, set before the first strip.
    glColor3d(kTubeColor.red, kTubeColor.green, kTubeColor.blue);
    for (std::size_t c = 0; c < wire.tubes.size(); ++c)
      if (drawn(c)) drawTubeStrips(wire.tubes[c]);
  }

  glDisable(GL_POINT_SMOOTH);
  glDisable(GL_LINE_SMOOTH);
  glDisable(GL_POLYGON_SMOOTH);
}

void WireModel::drawWire(bool showCurves, bool showTubes, bool showControlPoints, int selectedCurve,
                         int selectedPoint, QColor colour) const {
  drawWirePasses(*this, showCurves, showTubes, showControlPoints, selectedCurve, selectedPoint, colour, nullptr);
}

void setDrawingPixelScale(float scale) { pointScale = scale > 0.0f ? scale : 1.0f; }

float drawingPixelScale() { return pointScale; }

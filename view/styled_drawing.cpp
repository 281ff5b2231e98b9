#include "styled_drawing.h"

#include <QtGui/qopengl.h>

#include <algorithm>
#include <cmath>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "curve_colors.h"
#include "depth_cue.h"

namespace {

void beginDepthCue(const WireModel& wire, QColor background) {
  GLdouble modelView[16];
  glGetDoublev(GL_MODELVIEW_MATRIX, modelView);
  // The range is taken with the model-view matrix current at the call, so the camera's must
  // already be loaded. It comes from the samples of the whole wire, hidden curves included, so a
  // change of mask does not shift the fog.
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
  // OpenGL transforms a light's position by the model-view matrix current at this call, hence the
  // identity around it. The fourth component 0 makes it a direction: the light comes from +z in
  // eye space, the side the viewer is on.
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
  // From here glColor sets the ambient and diffuse material, so the tube passes can colour their
  // vertices as they would without lighting, while the specular part stays as set above. The mode
  // is chosen before GL_COLOR_MATERIAL is enabled, because enabling it applies the current colour
  // at once.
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

// Whether curve c is drawn: every curve without a mask.
bool drawn(const std::vector<std::uint8_t>* shown, std::size_t c) {
  // A curve past the end of the mask is hidden: with a mask of 3 entries, curve 3 is not drawn.
  return shown == nullptr || (c < shown->size() && (*shown)[c] != 0);
}

void drawCurvesByCurve(const WireModel& wire, const std::vector<std::uint8_t>* shown) {
  for (std::size_t c = 0; c < wire.samples.size(); ++c) {
    if (!drawn(shown, c)) continue;
    // The colour goes by the curve's index in the wire, not by its place among the shown ones, so
    // hiding curves leaves the colours of the others as they were.
    const Vec3d colour = curvePaletteColor(c);
    glBegin(GL_LINE_STRIP);
    glColor3d(colour.x, colour.y, colour.z);
    for (const Vec3d& p : wire.samples[c]) glVertex3d(p.x, p.y, p.z);
    glEnd();
  }
}

void drawCurvesByDirection(const WireModel& wire, const std::vector<std::uint8_t>* shown) {
  for (std::size_t c = 0; c < wire.samples.size(); ++c) {
    if (!drawn(shown, c)) continue;
    const std::vector<Vec3d>& curve = wire.samples[c];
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
    // The shade model is left as it is: drawCurvesByValue turns smoothing off and still relies on
    // the smooth shading its caller set just before.
    glDisable(GL_POINT_SMOOTH);
    glDisable(GL_LINE_SMOOTH);
    glDisable(GL_POLYGON_SMOOTH);
  }
}

// The map's 256 colours and the colour of a value without one.
struct ColorTable {
  std::array<std::array<GLubyte, 3>, 257> rgb;
  explicit ColorTable(Colormap map) {
    for (int i = 0; i < 256; ++i) {
      const auto c = colormapEntry(map, i);
      rgb[static_cast<std::size_t>(i)] = {c[0], c[1], c[2]};
    }
    rgb[256] = {kNoValueColor[0], kNoValueColor[1], kNoValueColor[2]};
  }
  const GLubyte* of(float v, const ColorScale& scale) const {
    // An index below 0 stands for a value without a colour and goes to the extra entry 256. The
    // pointer returned leads into this table and is good for as long as the table lives.
    const int i = scaleIndex(v, scale.low, scale.high);
    return rgb[static_cast<std::size_t>(i < 0 ? 256 : i)].data();
  }
};

void drawCurvesByValue(const WireModel& wire, const SampleValues& values, const ColorScale& scale,
                       const std::vector<std::uint8_t>* shown) {
  const ColorTable table(scale.map);
  // Opaque and unsmoothed: a covered pixel shows the map's own colour, as the bar does (the
  // viewer's blend rule would lighten it, and thin smoothed lines would fade it).
  glDisable(GL_BLEND);
  withLineSmoothing(false);
  for (std::size_t c = 0; c < wire.samples.size(); ++c) {
    if (!drawn(shown, c)) continue;
    const std::vector<Vec3d>& curve = wire.samples[c];
    const float* v = values.curve(c);
    glBegin(GL_LINE_STRIP);
    for (std::size_t k = 0; k < curve.size(); ++k) {
      glColor3ubv(table.of(v[k], scale));
      glVertex3d(curve[k].x, curve[k].y, curve[k].z);
    }
    glEnd();
  }
  glEnable(GL_BLEND);
}

// drawWire's tube pass with each ring in the colour `colourOf(curve, ring)` gives, for the
// curves of `curves` (at most) that are shown.
template <typename ColourOf>
void drawTubesColoured(const WireModel& wire, std::size_t curves, const std::vector<std::uint8_t>* shown,
                       ColourOf colourOf) {
  glEnable(GL_POLYGON_SMOOTH);
  glShadeModel(GL_SMOOTH);
  for (std::size_t c = 0; c < wire.tubes.size() && c < curves; ++c) {
    if (!drawn(shown, c)) continue;
    const TubeMesh& tube = wire.tubes[c];
    const std::size_t rings = std::min<std::size_t>(tube.contours.size(), c < wire.samples.size() ? wire.samples[c].size() : 0);
    for (std::size_t k = 0; k + 1 < rings && k + 1 < tube.normals.size(); ++k) {
      const std::array<GLubyte, 3> next = colourOf(c, k + 1);
      const std::array<GLubyte, 3> here = colourOf(c, k);
      const std::vector<Vec3f>& ringNext = tube.contours[k + 1];
      const std::vector<Vec3f>& ringHere = tube.contours[k];
      const std::size_t points =
          std::min({ringNext.size(), ringHere.size(), tube.normals[k + 1].size(), tube.normals[k].size()});
      glBegin(GL_TRIANGLE_STRIP);
      for (std::size_t j = 0; j < points; ++j) {
        glColor3ubv(next.data());
        glNormal3f(tube.normals[k + 1][j].x, tube.normals[k + 1][j].y, tube.normals[k + 1][j].z);
        glVertex3f(ringNext[j].x, ringNext[j].y, ringNext[j].z);
        glColor3ubv(here.data());
        glNormal3f(tube.normals[k][j].x, tube.normals[k][j].y, tube.normals[k][j].z);
        glVertex3f(ringHere[j].x, ringHere[j].y, ringHere[j].z);
      }
      glEnd();
    }
  }
  glDisable(GL_POLYGON_SMOOTH);
}

std::array<GLubyte, 3> bytesOf(const Vec3d& c) {
  const auto byte = [](double v) { return static_cast<GLubyte>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); };
  return {byte(c.x), byte(c.y), byte(c.z)};
}

// Each ring in the colour of its sample's value.
void drawTubesByValue(const WireModel& wire, const SampleValues& values, const ColorScale& scale,
                      const std::vector<std::uint8_t>* shown) {
  const ColorTable table(scale.map);
  drawTubesColoured(wire, values.curveCount(), shown, [&](std::size_t c, std::size_t k) {
    const GLubyte* rgb = k < values.sampleCount(c) ? table.of(values.curve(c)[k], scale) : table.rgb[256].data();
    return std::array<GLubyte, 3>{rgb[0], rgb[1], rgb[2]};
  });
}

// The tubes in the colour modes of the lines: each curve's palette colour, or each ring in
// the colour of its sample's direction.
void drawTubesByCurveOrDirection(const WireModel& wire, CurveColoring coloring, const std::vector<std::uint8_t>* shown) {
  if (coloring == CurveColoring::curve) {
    drawTubesColoured(wire, wire.tubes.size(), shown,
                      [](std::size_t c, std::size_t) { return bytesOf(curvePaletteColor(c)); });
  } else {
    drawTubesColoured(wire, wire.tubes.size(), shown,
                      [&](std::size_t c, std::size_t k) { return bytesOf(directionColor(wire.samples[c], k)); });
  }
}

// The same from the tube buffers with a colour per vertex, made again when the values or the
// scale change. False when the buffers cannot take them: the caller draws the pass itself.
bool drawTubeBufferByValue(const WireModel& wire, const SampleValues& values, std::uint64_t valuesStamp,
                           const ColorScale& scale, TubeBuffer* buffer) {
  if (buffer == nullptr) return false;
  for (std::size_t c = 0; c < wire.tubes.size(); ++c)
    if (wire.tubes[c].contours.size() > values.sampleCount(c)) return false;
  if (!buffer->builtFrom(wire) && !buffer->build(wire)) return false;
  // The values by the generation their owner gave them, and the scale; values of unknown
  // generation are coloured afresh every frame.
  std::vector<double> stamp = {static_cast<double>(valuesStamp), static_cast<double>(values.values.size()),
                               static_cast<double>(scale.map), scale.low, scale.high};
  if (valuesStamp == 0 || !buffer->hasColors(stamp)) {
    const ColorTable table(scale.map);
    const auto colourOf = [&](std::size_t tube, std::size_t ring) { return table.of(values.curve(tube)[ring], scale); };
    if (!buffer->setColors(colourOf, std::move(stamp))) return false;
  }
  buffer->drawColored();
  return true;
}

void drawHighlight(const std::vector<Vec3d>& curve, float pixelScale) {
  // Drawn over everything, so the whole picked curve shows even behind other strands, and
  // opaque, so it has one colour over the background and over other lines alike.
  const GLboolean depthTest = glIsEnabled(GL_DEPTH_TEST);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glLineWidth(kHighlightWidth * pixelScale);
  withLineSmoothing(true);
  glBegin(GL_LINE_STRIP);
  glColor3d(kHighlightColor.red, kHighlightColor.green, kHighlightColor.blue);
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
    // A curve of fewer than two samples has no length to wrap, so it needs no tube. A tube needs
    // two rings to give a single strip.
    if (wire.samples[c].size() < 2) continue;
    if (c >= wire.tubes.size() || wire.tubes[c].contours.size() < 2) return true;
  }
  return false;
}

bool valuesFit(const WireModel& wire, const SampleValues& values) {
  // The passes by value index the values by curve and sample, so the counts must match exactly,
  // and the last offset in first has to be the number of values.
  if (values.curveCount() != wire.samples.size() || values.first.back() != values.values.size()) return false;
  for (std::size_t c = 0; c < wire.samples.size(); ++c)
    if (values.sampleCount(c) != wire.samples[c].size()) return false;
  return true;
}

void drawStyledWire(const WireModel& wire, const ViewStyle& style, QColor wireColor, QColor background,
                    WireSelection selection, TubeBuffer* tubeBuffer, const std::vector<std::uint8_t>* shown,
                    const SampleValues* values, std::uint64_t valuesStamp) {
  const auto pixelScale = static_cast<float>(style.pixelScale > 0.0 ? style.pixelScale : 1.0);
  setDrawingPixelScale(pixelScale);
  const bool byValue = style.coloring == CurveColoring::value && values != nullptr && valuesFit(wire, *values);
  if (style.depthCue) beginDepthCue(wire, background);

  if (style.tubes && !tubesMissing(wire)) {
    // Opaque and depth-tested: the blend rule would add up the overlapping strips of a tube.
    glDisable(GL_BLEND);
    beginHeadlight();
    if (byValue && shown == nullptr && drawTubeBufferByValue(wire, *values, valuesStamp, style.scale, tubeBuffer)) {
    } else if (byValue) {
      drawTubesByValue(wire, *values, style.scale, shown);
    } else if (style.coloring == CurveColoring::curve || style.coloring == CurveColoring::direction) {
      // The tube pass keeps its own colour only where no colour mode is chosen.
      drawTubesByCurveOrDirection(wire, style.coloring, shown);
    } else if (shown != nullptr) {
      drawWirePasses(wire, false, true, false, -1, -1, wireColor, shown);
    } else {
      if (tubeBuffer != nullptr && !tubeBuffer->builtFrom(wire)) tubeBuffer->build(wire);
      if (tubeBuffer != nullptr && tubeBuffer->built()) {
        tubeBuffer->draw();
      } else {
        wire.drawWire(false, true, false, -1, -1, wireColor);
      }
    }
    endHeadlight();
    glEnable(GL_BLEND);
  } else if (style.coloring == CurveColoring::wire || (style.coloring == CurveColoring::value && !byValue)) {
    glLineWidth(pixelScale);
    drawWirePasses(wire, true, false, false, -1, -1, wireColor, shown);
    glLineWidth(1.0f);
  } else {
    glLineWidth(pixelScale);
    withLineSmoothing(true);
    if (byValue) {
      drawCurvesByValue(wire, *values, style.scale, shown);  // without smoothing
    } else if (style.coloring == CurveColoring::curve) {
      drawCurvesByCurve(wire, shown);
    } else {
      drawCurvesByDirection(wire, shown);
    }
    withLineSmoothing(false);
    glLineWidth(1.0f);
  }

  const bool picked = selection.any() && static_cast<std::size_t>(selection.curve) < wire.samples.size() &&
                      drawn(shown, static_cast<std::size_t>(selection.curve));
  if (picked) drawHighlight(wire.samples[static_cast<std::size_t>(selection.curve)], pixelScale);
  if (style.controlPoints || picked) {
    drawWirePasses(wire, false, false, style.controlPoints, picked ? selection.curve : -1,
                   picked ? selection.point : -1, wireColor, shown);
  }

  if (style.depthCue) glDisable(GL_FOG);
  setDrawingPixelScale(1.0f);
}

// pixelScale must be above zero: it multiplies the line width, and OpenGL refuses a width of zero
// or less.
void drawPickHighlight(const std::vector<Vec3d>& samples, float pixelScale) { drawHighlight(samples, pixelScale); }

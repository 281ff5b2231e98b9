#pragma once

#include <QColor>

#include <cstdint>
#include <vector>

#include "palette.h"
#include "sample_values.h"
#include "tube_buffer.h"
#include "view_style.h"
#include "wire_model.h"

// The picked curve of a viewer and its input point nearest to the click; -1 for none.
struct WireSelection {
  int curve = -1;
  int point = -1;
  bool any() const { return curve >= 0; }
};

// Draws `wire` under `style` in the current context, inside a frame the viewer has set up
// (blending, multisampling, cleared buffers), leaving that set-up as it found it:
// - tubes: the tube pass of drawWire, lit by one light at the camera, in place of the lines
//   (lines for a wire whose tubes were not built);
// - lines otherwise, coloured as `style.coloring` says;
// - the control points and the selected point through drawWire's point passes;
// - the picked curve again, wider, in a highlight colour;
// - a depth cue over all of it, fitted to the wire's depth range in this frame.
// `background` is the colour the frame was cleared to, the colour the depth cue fades to.
// `tubeBuffer` (may be null) holds the tube strips in OpenGL buffers; it is built here from
// `wire` when it holds another model, and the tube pass is drawn from it when it could be.
// `shown` (may be null: every curve) has one entry per curve, non-zero where the curve is
// drawn; each pass then leaves out the curves it hides, and draws the others as it always
// does (the tube pass then from the tubes themselves, not from the buffers). Tubes coloured
// by value are drawn from the buffers too, with a colour per vertex set from the values and
// the scale (made again when either changes), unless curves are hidden.
// `values` (may be null) are the values of CurveColoring::value, one per sample: lines and
// tubes then take the colour of their sample on `style.scale` (the range resolved), lines
// opaque and unsmoothed, so a covered pixel shows the map's colour as the colour bar does.
// Without values, or with values of other curves, the wire colour is used. `valuesStamp`
// names the values (their owner's generation, which changes with them): the tube buffers'
// colours are made again when it changes; 0 (unknown) makes them again every frame.
// Lines, points and the highlight are `style.pixelScale` times as wide.
void drawStyledWire(const WireModel& wire, const ViewStyle& style, QColor wireColor, QColor background,
                    WireSelection selection, TubeBuffer* tubeBuffer,
                    const std::vector<std::uint8_t>* shown = nullptr, const SampleValues* values = nullptr,
                    std::uint64_t valuesStamp = 0);

// True when `values` has one value for every sample of every curve of `wire`.
bool valuesFit(const WireModel& wire, const SampleValues& values);

// The point size of drawWire's point passes is this much larger (1 by default), for a frame
// drawn at several times its size.
void setDrawingPixelScale(float scale);
float drawingPixelScale();

// drawWire's passes, in its order and with its calls, for the curves `shown` marks non-zero
// (every curve when it is null): drawWire is drawWirePasses with every curve shown. A hidden
// curve draws neither its line, nor its tube, nor its points; a selected point on a hidden
// curve is not drawn.
void drawWirePasses(const WireModel& wire, bool showCurves, bool showTubes, bool showControlPoints, int selectedCurve,
                    int selectedPoint, QColor colour, const std::vector<std::uint8_t>* shown);

// drawWire's tube pass for one tube: a triangle strip between each pair of neighbouring rings,
// normal and position, ring k + 1 first. A ring longer than the one before it or than its
// normals throws std::out_of_range before its strip opens.
void drawTubeStrips(const TubeMesh& tube);

// True when the wire has a curve to draw but no tube for it: a wire built with samples only.
bool tubesMissing(const WireModel& wire);

// The picked curve drawn again over everything, wider, in the highlight colour (palette.h),
// its width times `pixelScale` (a figure drawn at several times its size).
void drawPickHighlight(const std::vector<Vec3d>& samples, float pixelScale);

// The line width of the highlight of a picked curve, in pixels.
constexpr float kHighlightWidth = 4.0f;

#pragma once

#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>

#include <vector>

#include "scene_bounds.h"
#include "vec3.h"
#include "view_style.h"
#include "wire_model.h"

struct RenderSettings {
  QSize size;          // pixels of one viewer
  QColor wireColor;    // invalid: keep the viewer's default
  QColor backColor;    // invalid: keep the viewer's default
  bool fit = false;    // frame the camera on `bounds` (when it holds a sample)
  WireBounds bounds;
  ViewStyle style;     // what is drawn beyond the plain curves, as the View menu sets it
  QString sourcePath;  // the file drawn: the label names it
};

// Draws `model` with a SubViewer that is never shown on screen, exactly as a viewer in the
// main window draws it, and returns the frame. A null image when no OpenGL context or
// framebuffer of that size could be made.
QImage renderWire(WireModel model, const RenderSettings& settings);

// The colour a viewer clears to under these settings.
QColor effectiveBackground(const RenderSettings& settings);

// Viewer i at row i / 2, column i % 2, as the main window's grid places them; one column
// when there is a single viewer. A cell without viewer shows `background`. Null when the
// image would be too large to allocate.
QImage composeGrid(const std::vector<QImage>& viewers, QSize cell, QColor background);

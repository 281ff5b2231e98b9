#pragma once

#include <QColor>
#include <QString>

#include "view_file.h"
#include "view_style.h"
#include "volume_drawing.h"

namespace qglviewer {
class Camera;
}
class SubViewer;

// A view file's settings taken from, and given to, a viewer (view_file.h says what it holds).

// The viewer's camera, style and colours, the grid it sits in, and how its volume is shown
// (when it shows one).
ViewFile viewFileOf(const SubViewer& viewer, int columns, int rows);

// `settings` with the volume settings the view gives; the others kept. A view's automatic
// range leaves the window to be worked out again (windowGiven false).
SliceSettings slicesWithView(const ViewFile& view, SliceSettings settings);

// The view's camera given to `camera`: position, orientation, field of view, scene and pivot
// (the scene first: setting it moves the pivot). Nothing when the view has no camera.
void applyViewCamera(const ViewFile& view, qglviewer::Camera& camera);

// `style` with the settings the view gives; the others kept.
ViewStyle styleWithView(const ViewFile& view, ViewStyle style);

// The view's colours; an invalid colour where the view gives none.
QColor viewWireColor(const ViewFile& view);
QColor viewBackgroundColor(const ViewFile& view);

// Writes `view` to `path` whole or not at all; false with the reason in `problem`.
bool writeViewFile(const QString& path, const ViewFile& view, QString& problem);

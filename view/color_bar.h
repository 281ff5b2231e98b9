#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <array>
#include <functional>
#include <string>

#include "color_scale.h"

// The colour bar of a value scale: an opaque box of the background colour holding the title
// (the value's name and unit, cut with an ellipsis where it would be wider than `maxTitleWidth`
// pixels), the map as a vertical gradient, high values at the top, and the range's high,
// middle and low values beside it. Every size is `pixelScale` times that of a 1x picture, so a
// 4x figure has the same bar, only sharper. The gradient is at most 60 % of the viewer's height.
QImage colorBarImage(const ColorScale& scale, const QString& title, QColor background, qreal pixelScale, int viewerHeight,
                     int maxTitleWidth = 1 << 20);

// Where the bar sits in a viewer of `picture` size, a margin away from the edges: against the
// right edge, centred in height, unless curves lie there. `curvePixels` counts the pixels of
// curves in a rectangle of the picture (top-left origin); the bar takes the first place of
// right-centre, top-right, bottom-right, bottom-left, left-centre and top-left (the last only
// without `labelTopLeft`, the file label's corner) that covers the fewest. Without a counter,
// right-centre.
QPoint colorBarPlace(QSize picture, QSize bar, qreal pixelScale, const std::function<long(QRect)>& curvePixels = {},
                     bool labelTopLeft = false);

// The bar's title: "name (unit)", or the name alone without a unit.
QString colorBarTitle(const QString& name, const QString& unit);

// How a value is named for a person, from its key alone: "arc length", "curvature", "NAME" for
// "scalar:NAME", "distance to FILE" (the file's name without its folder) for "distance:PATH".
QString valueDisplayName(const std::string& key);
// The unit of a value worked out on the curves, from the curves' length unit: "mm" for arc
// length and distance, "1/mm" for curvature; empty for values that come with a file.
QString computedValueUnit(const std::string& key, const std::string& lengthUnit);

// The high, middle and low labels of a range, rounded to what the range shows: three
// significant digits of its width, so a low end of 3.14e-12 on a range of 0.5 reads "0".
std::array<QString, 3> colorBarLabels(double low, double high);

#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QSize>
#include <QString>

#include "color_scale.h"

// The colour bar of a value scale: a box of the background colour (as the file label has)
// holding the title (the value's name and unit), the map as a vertical gradient, high values
// at the top, and the range's high, middle and low values beside it. Every size is
// `pixelScale` times that of a 1x picture, so a 4x figure has the same bar, only sharper.
// `maxHeight` (pixels) caps the gradient at 60 % of the viewer's height.
QImage colorBarImage(const ColorScale& scale, const QString& title, QColor background, qreal pixelScale, int viewerHeight);

// Where the bar sits in a viewer of `picture` size: against the right edge, a margin away,
// centred in height.
QPoint colorBarPlace(QSize picture, QSize bar, qreal pixelScale);

// The bar's title: "name (unit)", or the name alone without a unit.
QString colorBarTitle(const QString& name, const QString& unit);

#pragma once

#include <QColor>
#include <QImage>
#include <QString>

// The file-name label of a viewer: the text in black or white, whichever stands out from
// `background`, on a box of the background colour that keeps it readable over the wire.
// `scale` is the device pixel ratio; the image is in device pixels.
QImage cornerLabelImage(const QString& text, QColor background, qreal scale);

// Draws `label` with its top left corner `margin` device pixels from the top left of the
// current viewport, over whatever is there, and restores the state it changed. Draws nothing
// for a null image or one that does not fit.
void drawCornerLabel(const QImage& label, int margin);

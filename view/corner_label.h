#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QSize>
#include <QString>

// The file-name label of a viewer: the text in black or white, whichever stands out from
// `background`, on a box of the background colour that keeps it readable over the wire.
// `scale` is the device pixel ratio; the image is in device pixels.
QImage cornerLabelImage(const QString& text, QColor background, qreal scale);

// An overlay's box: the background colour, a little see-through, and the text colour that
// stands out from it (black on a light background, white on a dark one). `fallback` stands
// for an invalid background.
struct OverlayColours {
  QColor box;
  QColor text;
};
OverlayColours overlayColours(QColor background, QColor fallback);

// Draws `label` with its top left corner `margin` device pixels from the top left of the
// current viewport, over whatever is there, and restores the state it changed. Draws nothing
// for a null image or one that does not fit.
void drawCornerLabel(const QImage& label, int margin);

// Where the frame being drawn sits in the picture it is a part of: the whole picture's size
// and the frame's top left corner in it, in device pixels. Inactive (the frame is the whole
// picture) while the picture size is empty.
struct PictureTile {
  QSize picture;
  QPoint origin;
  bool active() const { return !picture.isEmpty(); }
};

// Draws `image` with its top left corner at (left, top) device pixels of the picture, over
// whatever is there, and restores the state it changed; in a tile, only the part that falls
// into it. Draws nothing for a null image.
void drawPictureImage(const QImage& image, int left, int top, const PictureTile& tile = PictureTile());

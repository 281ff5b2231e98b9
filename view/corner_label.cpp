/*
 * Builds the text label as an image and draws such images over an OpenGL scene with fixed-function
 * pixel calls. Images are laid out from the top left in device pixels, and drawPictureImage
 * converts that to OpenGL's bottom-left origin. drawCornerLabel adds a fit test and then hands
 * over to it without a tile. The drawing functions need a current context whose viewport is
 * already set, since they read the frame size from it.
 */
#include "corner_label.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QtGui/qopengl.h>

#include <cmath>

OverlayColours overlayColours(QColor background, QColor fallback) {
  QColor box = background.isValid() ? background.toRgb() : fallback;
  // Brightness is judged before the alpha is set, from the box colour alone and not from the scene
  // that shows through.
  const bool light = qGray(box.rgb()) >= 128;
  box.setAlpha(200);
  return {box, light ? QColor(Qt::black) : QColor(Qt::white)};
}

QImage cornerLabelImage(const QString& text, QColor background, qreal scale) {
  if (text.isEmpty()) return QImage();
  QFont font;
  font.setPixelSize(std::max(1, static_cast<int>(std::lround(13 * scale))));
  const QFontMetrics metrics(font);
  const int pad = std::max(1, static_cast<int>(std::lround(3 * scale)));
  QImage image(metrics.horizontalAdvance(text) + 2 * pad, metrics.height() + 2 * pad, QImage::Format_RGBA8888);
  const OverlayColours colours = overlayColours(background, Qt::black);
  image.fill(colours.box);
  QPainter painter(&image);
  painter.setFont(font);
  painter.setPen(colours.text);
  painter.drawText(pad, pad + metrics.ascent(), text);
  painter.end();
  return image;
}

void drawCornerLabel(const QImage& label, int margin) {
  if (label.isNull()) return;
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  // The label is dropped whole if it would not fit, whereas drawPictureImage would cut it off at
  // the edges.
  if (viewport[3] - margin - label.height() < 0 || margin + label.width() > viewport[2]) return;
  drawPictureImage(label, margin, margin);
}

void drawPictureImage(const QImage& image, int left, int top, const PictureTile& tile) {
  if (image.isNull()) return;
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  // OpenGL rows run bottom up, from the frame's bottom left corner.
  const int x = tile.active() ? left - tile.origin.x() : left;
  // In a frame 600 high, an image 20 high at top 10 gets y = 570. In a tile whose origin is at
  // 600, top 610 gives the same y.
  const int y = tile.active() ? viewport[3] - (top - tile.origin.y()) - image.height() : viewport[3] - top - image.height();
  if (x >= viewport[2] || y >= viewport[3] || x + image.width() <= 0 || y + image.height() <= 0) return;

  // These groups cover the enables, the blend function and the pixel zoom changed below; the
  // matrices are saved separately on their own stacks.
  glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_PIXEL_MODE_BIT);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  glDisable(GL_FOG);
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  // One unit is one pixel, so raster positions can be given directly in frame pixels.
  glOrtho(0.0, viewport[2], 0.0, viewport[3], -1.0, 1.0);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glPixelZoom(1.0f, 1.0f);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  if (x >= 0 && y >= 0) {
    glRasterPos2i(x, y);
  } else {
    // A raster position outside the frame is invalid; one inside, moved by an empty bitmap,
    // is not, and the pixels beyond the frame are cut off.
    glRasterPos2i(0, 0);
    glBitmap(0, 0, 0.0f, 0.0f, static_cast<GLfloat>(x), static_cast<GLfloat>(y), nullptr);
  }
  // glDrawPixels takes the bottom row first while QImage stores the top row first, hence the
  // vertical flip.
  const QImage rows = image.convertToFormat(QImage::Format_RGBA8888).mirrored(false, true);
  glDrawPixels(rows.width(), rows.height(), GL_RGBA, GL_UNSIGNED_BYTE, rows.constBits());
  // The modelview matrix is still the current one here, so it must be popped before switching to
  // the projection stack.
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopAttrib();
}

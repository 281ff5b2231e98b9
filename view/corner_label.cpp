#include "corner_label.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QtGui/qopengl.h>

#include <cmath>

QImage cornerLabelImage(const QString& text, QColor background, qreal scale) {
  if (text.isEmpty()) return QImage();
  QFont font;
  font.setPixelSize(std::max(1, static_cast<int>(std::lround(13 * scale))));
  const QFontMetrics metrics(font);
  const int pad = std::max(1, static_cast<int>(std::lround(3 * scale)));
  QImage image(metrics.horizontalAdvance(text) + 2 * pad, metrics.height() + 2 * pad, QImage::Format_RGBA8888);
  QColor box = background.isValid() ? background.toRgb() : QColor(Qt::black);
  const bool light = qGray(box.rgb()) >= 128;
  box.setAlpha(200);
  image.fill(box);
  QPainter painter(&image);
  painter.setFont(font);
  painter.setPen(light ? Qt::black : Qt::white);
  painter.drawText(pad, pad + metrics.ascent(), text);
  painter.end();
  return image;
}

void drawCornerLabel(const QImage& label, int margin) {
  if (label.isNull()) return;
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  const int x = margin;
  const int y = viewport[3] - margin - label.height();
  if (y < 0 || x + label.width() > viewport[2]) return;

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
  glOrtho(0.0, viewport[2], 0.0, viewport[3], -1.0, 1.0);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glPixelZoom(1.0f, 1.0f);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glRasterPos2i(x, y);
  // OpenGL rows run bottom up.
  const QImage rows = label.convertToFormat(QImage::Format_RGBA8888).mirrored(false, true);
  glDrawPixels(rows.width(), rows.height(), GL_RGBA, GL_UNSIGNED_BYTE, rows.constBits());
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopAttrib();
}

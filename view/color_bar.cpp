/*
 * Renders the legend of a colour scale into an off-screen image and works out where it goes in the
 * picture; drawing it there is left to the caller. Text is measured before the image exists,
 * because the title and the widest label decide its width and the font height enters its height.
 * The box is then filled, and the title, gradient and labels are painted over it.
 */
#include "color_bar.h"

#include "corner_label.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Never below one pixel, so a tiny scale cannot produce an empty font, bar or margin.
int scaled(double v, qreal s) { return std::max(1, static_cast<int>(std::lround(v * s))); }

QString number(double v) { return QString::number(v, 'g', 4); }

}  // namespace

QString colorBarTitle(const QString& name, const QString& unit) {
  return unit.isEmpty() ? name : QStringLiteral("%1 (%2)").arg(name, unit);
}

QImage colorBarImage(const ColorScale& scale, const QString& title, QColor background, qreal s, int viewerHeight) {
  QFont font;
  font.setPixelSize(scaled(12, s));
  const QFontMetrics metrics(font);
  const int pad = scaled(4, s);
  const int barWidth = scaled(14, s);
  const int gap = scaled(4, s);
  // With s = 1, a viewer 300 high and a 15 pixel font, this is min(200, 180 - 8 - 15) = 157. The
  // outer max keeps a usable gradient in a very low viewer, even past the 60 % cap.
  const int barHeight = std::max(scaled(16, s), std::min(scaled(200, s), viewerHeight * 6 / 10 - 2 * pad - metrics.height()));
  const QString labels[3] = {number(scale.high), number(0.5 * (scale.low + scale.high)), number(scale.low)};
  int labelWidth = 0;
  for (const QString& l : labels) labelWidth = std::max(labelWidth, metrics.horizontalAdvance(l));
  const int width = std::max(metrics.horizontalAdvance(title), barWidth + gap + labelWidth) + 2 * pad;
  const int titleHeight = metrics.height() + gap;
  // Half a text line above and below the gradient, for the high and low labels.
  const int half = metrics.height() / 2;
  const int height = 2 * pad + titleHeight + half + barHeight + half;
  QImage image(width, height, QImage::Format_RGBA8888);
  const OverlayColours colours = overlayColours(background, Qt::white);
  image.fill(colours.box);
  QPainter painter(&image);
  painter.setFont(font);
  painter.setPen(colours.text);
  painter.drawText(pad, pad + metrics.ascent(), title);
  const int barTop = pad + titleHeight + half;
  for (int row = 0; row < barHeight; ++row) {
    // The top row gets t = 1 and the bottom row t = 0; a single row would divide by zero, so it
    // takes the middle colour.
    const double t = barHeight > 1 ? 1.0 - double(row) / (barHeight - 1) : 0.5;
    const Vec3d c = colormapColor(scale.map, t);
    painter.fillRect(pad, barTop + row, barWidth, 1, QColor::fromRgbF(c.x, c.y, c.z));
  }
  const int textX = pad + barWidth + gap;
  const int rows[3] = {barTop, barTop + barHeight / 2, barTop + barHeight - 1};
  // drawText expects a baseline: going up by half a line and down by the ascent centres the text
  // on its row.
  for (int i = 0; i < 3; ++i) painter.drawText(textX, rows[i] - half + metrics.ascent(), labels[i]);
  painter.end();
  return image;
}

QPoint colorBarPlace(QSize picture, QSize bar, qreal s) {
  const int margin = scaled(6, s);
  // A bar taller than the picture starts at the top edge, so its title stays visible.
  return {picture.width() - margin - bar.width(), std::max(0, (picture.height() - bar.height()) / 2)};
}

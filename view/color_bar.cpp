/*
 * Draws the legend of a value scale into an image and picks the spot in a picture where it covers
 * the fewest curve pixels. The image is built from the texts up: the range gives three labels, the
 * font metrics of labels and title give the box, and the gradient is painted row by row. Placing
 * needs only the finished image's size, so the image comes first. No state is kept between calls,
 * and fixed lengths are multiplied by the pixel scale, which keeps the proportions alike at each
 * resolution.
 */
#include "color_bar.h"

#include "corner_label.h"

#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

int scaled(double v, qreal s) { return std::max(1, static_cast<int>(std::lround(v * s))); }

// v rounded to a multiple of `step` (a power of ten), printed without noise digits.
QString rounded(double v, double step) {
  if (!std::isfinite(v)) return QString::number(v);
  const double r = std::round(v / step) * step;
  // A step of 0.01 gives 2 decimals, and steps of 1 or more give none. lround absorbs the small
  // error that log10 leaves on a power of ten.
  const int decimals = step < 1.0 ? static_cast<int>(std::lround(-std::log10(step))) : 0;
  if (std::fabs(r) >= 1e6 || (r != 0.0 && std::fabs(r) < 1e-4)) return QString::number(r, 'g', 3);
  QString text = QString::number(r == 0.0 ? 0.0 : r, 'f', decimals);
  // Zeros are cut only after a decimal point: "0.50" becomes "0.5" and "2.00" becomes "2", while
  // "100" keeps its zeros.
  if (text.contains(QLatin1Char('.'))) {
    while (text.endsWith(QLatin1Char('0'))) text.chop(1);
    if (text.endsWith(QLatin1Char('.'))) text.chop(1);
  }
  if (text == QLatin1String("-0")) text = QStringLiteral("0");
  return text;
}

}  // namespace

QString colorBarTitle(const QString& name, const QString& unit) {
  return unit.isEmpty() ? name : QStringLiteral("%1 (%2)").arg(name, unit);
}

QString valueDisplayName(const std::string& key) {
  const QString k = QString::fromStdString(key);
  if (k == QLatin1String("arc-length")) return QStringLiteral("arc length");
  // The numbers 7 and 9 are the lengths of the two prefixes and must change with them.
  if (k.startsWith(QLatin1String("scalar:"))) return k.mid(7);
  if (k.startsWith(QLatin1String("distance:"))) return QStringLiteral("distance to ") + QFileInfo(k.mid(9)).fileName();
  return k;
}

QString computedValueUnit(const std::string& key, const std::string& lengthUnit) {
  if (lengthUnit.empty()) return QString();
  const QString unit = QString::fromStdString(lengthUnit);
  if (key == "curvature") return QStringLiteral("1/") + unit;
  if (key == "arc-length" || key.rfind("distance:", 0) == 0) return unit;
  return QString();
}

std::array<QString, 3> colorBarLabels(double low, double high) {
  const double width = std::fabs(high - low);
  const double biggest = std::max(std::fabs(low), std::fabs(high));
  // A range of no width falls back to the size of its value, then to 1, so that log10 never gets
  // 0.
  const double span = width > 0.0 ? width : (biggest > 0.0 ? biggest : 1.0);
  // For 0 to 250, log10 is about 2.4, its floor 2 and the step 1, so the labels read 250, 125 and
  // 0. For 0 to 0.5 the step is 0.001.
  const double step = std::pow(10.0, std::floor(std::log10(span)) - 2.0);
  return {rounded(high, step), rounded(0.5 * (low + high), step), rounded(low, step)};
}

QImage colorBarImage(const ColorScale& scale, const QString& title, QColor background, qreal s, int viewerHeight,
                     int maxTitleWidth) {
  QFont font;
  font.setPixelSize(scaled(12, s));
  const QFontMetrics metrics(font);
  const int pad = scaled(4, s);
  const int barWidth = scaled(14, s);
  const int gap = scaled(4, s);
  // With s = 1, a viewer 300 high and a text line of 15, this is 180 - 8 - 15 = 157. The lower
  // bound keeps a bar even where that sum is negative.
  const int barHeight = std::max(scaled(16, s), std::min(scaled(200, s), viewerHeight * 6 / 10 - 2 * pad - metrics.height()));
  const std::array<QString, 3> labels = colorBarLabels(scale.low, scale.high);
  int labelWidth = 0;
  for (const QString& l : labels) labelWidth = std::max(labelWidth, metrics.horizontalAdvance(l));
  const int bodyWidth = barWidth + gap + labelWidth;
  // The title may always be as wide as bar and labels together, since the box has that width
  // anyway.
  const QString shownTitle = metrics.elidedText(title, Qt::ElideRight, std::max(bodyWidth, maxTitleWidth - 2 * pad));
  const int width = std::max(metrics.horizontalAdvance(shownTitle), bodyWidth) + 2 * pad;
  const int titleHeight = metrics.height() + gap;
  // Half a text line above and below the gradient, for the high and low labels.
  const int half = metrics.height() / 2;
  const int height = 2 * pad + titleHeight + half + barHeight + half;
  QImage image(width, height, QImage::Format_RGBA8888);
  // Opaque: a translucent box would change the colours of the curves under it.
  OverlayColours colours = overlayColours(background, Qt::white);
  colours.box.setAlpha(255);
  image.fill(colours.box);
  QPainter painter(&image);
  painter.setFont(font);
  painter.setPen(colours.text);
  painter.drawText(pad, pad + metrics.ascent(), shownTitle);
  const int barTop = pad + titleHeight + half;
  for (int row = 0; row < barHeight; ++row) {
    // The first row gets t = 1 and the last t = 0; a single row would divide by zero and takes the
    // middle colour.
    const double t = barHeight > 1 ? 1.0 - double(row) / (barHeight - 1) : 0.5;
    const Vec3d c = colormapColor(scale.map, t);
    painter.fillRect(pad, barTop + row, barWidth, 1, QColor::fromRgbF(c.x, c.y, c.z));
  }
  const int textX = pad + barWidth + gap;
  const int rows[3] = {barTop, barTop + barHeight / 2, barTop + barHeight - 1};
  // drawText expects the baseline: half a line up from the row is the text's top, and the ascent
  // leads down from there.
  for (int i = 0; i < 3; ++i) painter.drawText(textX, rows[i] - half + metrics.ascent(), labels[i]);
  painter.end();
  return image;
}

QPoint colorBarPlace(QSize picture, QSize bar, qreal s, const std::function<long(QRect)>& curvePixels,
                     bool labelTopLeft) {
  const int margin = scaled(6, s);
  const int right = picture.width() - margin - bar.width();
  const int left = margin;
  const int middle = std::max(0, (picture.height() - bar.height()) / 2);
  const int top = margin;
  const int bottom = std::max(0, picture.height() - margin - bar.height());
  const QPoint rightCentre(right, middle);
  if (!curvePixels) return rightCentre;
  std::vector<QPoint> places{rightCentre, {right, top}, {right, bottom}, {left, bottom}, {left, middle}};
  if (!labelTopLeft) places.emplace_back(left, top);
  QPoint best = rightCentre;
  long fewest = -1;
  for (const QPoint& p : places) {
    const long covered = curvePixels(QRect(p, bar));
    // Strictly fewer, so a tie keeps the earlier place: counts of 40, 12 and 12 choose the second.
    if (fewest < 0 || covered < fewest) {
      fewest = covered;
      best = p;
    }
    if (covered == 0) break;
  }
  return best;
}

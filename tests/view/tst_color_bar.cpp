// The colour bar as drawn: the high end of the map at the top, and the labels beside the ends
// they name.
#include <QImage>
#include <QtTest>

#include <algorithm>
#include <vector>

#include "color_bar.h"

namespace {

// The rows of `image` in which column `x` differs from the box colour (the corner's).
std::vector<int> inkedRows(const QImage& image, int x) {
  std::vector<int> rows;
  const QRgb box = image.pixel(0, 0);
  for (int y = 0; y < image.height(); ++y)
    if (image.pixel(x, y) != box) rows.push_back(y);
  return rows;
}

// Runs of rows with ink right of `fromX`: each label as a band, top first, with the rightmost
// column its text reaches.
struct Band {
  int top = 0;
  int bottom = 0;
  int right = -1;
};

std::vector<Band> labelBands(const QImage& image, int fromX) {
  const QRgb box = image.pixel(0, 0);
  std::vector<Band> bands;
  bool inBand = false;
  for (int y = 0; y < image.height(); ++y) {
    int right = -1;
    for (int x = fromX; x < image.width(); ++x)
      if (image.pixel(x, y) != box) right = x;
    if (right < 0) {
      inBand = false;
      continue;
    }
    if (!inBand) bands.push_back(Band{y, y, right});
    inBand = true;
    bands.back().bottom = y;
    bands.back().right = std::max(bands.back().right, right);
  }
  return bands;
}

}  // namespace

class ColorBarTest : public QObject {
  Q_OBJECT

 private slots:
  void highEndAtTheTopWithItsLabel_data();
  void highEndAtTheTopWithItsLabel();
};

void ColorBarTest::highEndAtTheTopWithItsLabel_data() {
  QTest::addColumn<int>("map");
  QTest::addColumn<QColor>("high");
  QTest::addColumn<QColor>("low");
  // The published ends of matplotlib's viridis and of Moreland's coolwarm.
  QTest::newRow("viridis") << int(Colormap::viridis) << QColor(253, 231, 37) << QColor(68, 1, 84);
  QTest::newRow("diverging") << int(Colormap::diverging) << QColor(180, 4, 38) << QColor(59, 76, 192);
}

void ColorBarTest::highEndAtTheTopWithItsLabel() {
  QFETCH(int, map);
  QFETCH(QColor, high);
  QFETCH(QColor, low);
  ColorScale scale;
  scale.map = static_cast<Colormap>(map);
  scale.low = 0.0;
  scale.high = 1000.0;  // labels "1000", "500" and "0": the top one the widest
  // No title, so the gradient's column holds the gradient alone.
  const QImage image = colorBarImage(scale, QString(), Qt::white, 1.0, 300).convertToFormat(QImage::Format_RGB32);
  const int pad = 4;
  const int barWidth = 14;
  const std::vector<int> gradient = inkedRows(image, pad + barWidth / 2);
  QVERIFY(gradient.size() >= 16);
  QCOMPARE(QColor(image.pixel(pad + barWidth / 2, gradient.front())), high);
  QCOMPARE(QColor(image.pixel(pad + barWidth / 2, gradient.back())), low);

  const std::vector<Band> bands = labelBands(image, pad + barWidth + 1);
  QCOMPARE(int(bands.size()), 3);
  // Each label stands at the end it names: "1000" beside the top, "0" beside the bottom.
  QVERIFY(bands[0].top <= gradient.front() && bands[0].bottom >= gradient.front());
  QVERIFY(bands[2].top <= gradient.back() && bands[2].bottom >= gradient.back());
  QVERIFY2(bands[0].right > bands[1].right && bands[1].right > bands[2].right,
           qPrintable(QStringLiteral("%1 %2 %3").arg(bands[0].right).arg(bands[1].right).arg(bands[2].right)));
}

QTEST_MAIN(ColorBarTest)
#include "tst_color_bar.moc"

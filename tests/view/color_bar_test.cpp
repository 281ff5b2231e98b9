// The colour bar's words and place, without drawing it.
#include <gtest/gtest.h>

#include <QRect>
#include <QString>

#include <vector>

#include "color_bar.h"

namespace {

struct LabelCase {
  double low, high;
  const char* top;
  const char* middle;
  const char* bottom;
};

TEST(ColorBarLabels, RoundedToWhatTheRangeShows) {
  const std::vector<LabelCase> cases{
      {3.14e-12, 0.5, "0.5", "0.25", "0"},   // curvature's low end is no digit noise
      {0.0, 1.0, "1", "0.5", "0"},
      {0.0, 160.0, "160", "80", "0"},
      {0.2, 0.9, "0.9", "0.55", "0.2"},
      {-2.5, 2.5, "2.5", "0", "-2.5"},
      {1234.5678, 1240.0, "1240", "1237.28", "1234.57"},
      {0.001, 0.002, "0.002", "0.0015", "0.001"},
      {5.0, 5.0, "5", "5", "5"},
  };
  for (const LabelCase& c : cases) {
    const auto labels = colorBarLabels(c.low, c.high);
    EXPECT_EQ(labels[0].toStdString(), c.top) << c.low << " " << c.high;
    EXPECT_EQ(labels[1].toStdString(), c.middle) << c.low << " " << c.high;
    EXPECT_EQ(labels[2].toStdString(), c.bottom) << c.low << " " << c.high;
  }
}

TEST(ColorBarTitle, OneNamePerValueWithItsUnit) {
  struct Case {
    const char* key;
    const char* lengthUnit;
    const char* title;
  };
  const std::vector<Case> cases{
      {"scalar:fa", "mm", "fa"},
      {"arc-length", "mm", "arc length (mm)"},
      {"curvature", "mm", "curvature (1/mm)"},
      {"distance:/data/ref.tck", "mm", "distance to ref.tck (mm)"},
      {"arc-length", "", "arc length"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(colorBarTitle(valueDisplayName(c.key), computedValueUnit(c.key, c.lengthUnit)).toStdString(), c.title);
}

TEST(ColorBarPlace, TheFirstFreePlaceOrTheLeastCovered) {
  const QSize picture(400, 300);
  const QSize bar(60, 150);
  const QPoint rightCentre(400 - 6 - 60, 75);
  // Without a counter, and where nothing is drawn, the bar keeps its place on the right.
  EXPECT_EQ(colorBarPlace(picture, bar, 1.0), rightCentre);
  EXPECT_EQ(colorBarPlace(picture, bar, 1.0, [](QRect) { return 0L; }), rightCentre);
  // Curves down the whole right edge: the lower left corner is the first free place.
  const auto rightEdge = [](QRect r) { return r.right() >= 330 ? 500L : 0L; };
  EXPECT_EQ(colorBarPlace(picture, bar, 1.0, rightEdge), QPoint(6, 300 - 6 - 150));
  // Everything covered: the least covered place, the first of equals.
  const auto leftLighter = [](QRect r) { return r.left() < 200 ? 10L : 20L; };
  EXPECT_EQ(colorBarPlace(picture, bar, 1.0, leftLighter), QPoint(6, 300 - 6 - 150));
  // The top left corner belongs to the file label when it is drawn.
  const auto onlyTopLeftFree = [](QRect r) { return r.left() < 200 && r.top() < 10 ? 0L : 5L; };
  EXPECT_EQ(colorBarPlace(picture, bar, 1.0, onlyTopLeftFree, false), QPoint(6, 6));
  EXPECT_EQ(colorBarPlace(picture, bar, 1.0, onlyTopLeftFree, true), rightCentre);
}

}  // namespace

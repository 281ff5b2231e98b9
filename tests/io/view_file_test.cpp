// The view file: what is written reads back bit for bit, and every fault gives one line
// naming its place.
#include "view_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Fills in the camera, display and window settings and leaves the volume settings at their
// defaults. VolumeSettings relies on that gap when it expects no "volume" in the text written from
// this view, and FaultsNameTheirLine relies on the grid being set. The values must stay within the
// limits the parser enforces, or reading back fails before anything is compared.
ViewFile everySetting() {
  ViewFile v;
  v.hasCamera = true;
  // -2.0 / 3.0 needs about 16 digits to survive the trip through text, and 1e-300 printed in fixed
  // notation with six decimals would come back as 0. Rounding in the writer therefore shows up as
  // a changed position.
  v.position = {0.1, -2.0 / 3.0, 1e-300};
  // The parser wants a unit quaternion. s * s is 0.5, so the squares add up to 0 + 0.5 + 0 + 0.5 =
  // 1, apart from rounding in the last digits.
  const double s = std::sqrt(0.5);
  v.orientation = {0.0, s, 0.0, s};
  // acos(-1) is pi, so this is about 1.047, inside the accepted range between 0 and pi.
  v.fieldOfView = std::acos(-1.0) / 3.0;
  v.pivot = {1.0 / 7.0, 2.5, -3.25};
  v.sceneCenter = {4.0, 5.0, 6.0};
  v.sceneRadius = 123.456;
  v.tubes = "on";
  v.controlPoints = "off";
  v.depthCue = "on";
  v.labels = "off";
  v.coloring = "value";
  // Holds a colon and a space on purpose: the line must be split at its first colon only, and the
  // rest kept whole, for this value to come back unchanged.
  v.value = "distance:/data/sub 01/ref.tck";
  v.colormap = "diverging";
  // With automaticRange off, the range line carries the two bounds. low has to be below high, here
  // -0.1 and 0.333..., because a range such as 2 1 is refused.
  v.hasRange = true;
  v.automaticRange = false;
  v.low = -0.1;
  v.high = 1.0 / 3.0;
  v.colorBar = "on";
  v.hasAntialias = true;
  v.antialias = 3;
  v.hasHalos = true;
  v.halos = 2.5;
  v.hasOpacity = true;
  v.opacity = 1.0 / 3.0;
  v.ambientOcclusion = "on";
  v.shinyTubes = "off";
  v.hasWireColor = true;
  v.wireColor = {1, 2, 3, 255};
  v.hasBackgroundColor = true;
  // The four components all differ, so a swapped or dropped one changes the result; the fourth is
  // not the 255 used for wireColor.
  v.backgroundColor = {255, 254, 253, 128};
  v.hasGrid = true;
  // Two different numbers, so a parser that swapped columns and rows would change the text written
  // from the view it read.
  v.columns = 2;
  v.rows = 3;
  v.hasViewerSize = true;
  v.viewerWidth = 391;
  v.viewerHeight = 287;
  return v;
}

}  // namespace

TEST(ViewFile, WrittenViewReadsBackBitForBit) {
  const ViewFile written = everySetting();
  ViewFile read;
  std::string error;
  ASSERT_TRUE(parseViewFile(formatViewFile(written), read, error)) << error;
  // Comparing the texts also covers settings not compared one by one below, such as tubes and
  // grid. It cannot notice a setting the writer leaves out, since both texts would lack it; the
  // field comparisons are there for that.
  EXPECT_EQ(formatViewFile(read), formatViewFile(written));
  // Doubles are compared with exact equality, not a tolerance: the promise is the same bits, not a
  // close value.
  EXPECT_EQ(read.position, written.position);
  EXPECT_EQ(read.orientation, written.orientation);
  EXPECT_EQ(read.fieldOfView, written.fieldOfView);
  EXPECT_EQ(read.pivot, written.pivot);
  EXPECT_EQ(read.sceneRadius, written.sceneRadius);
  EXPECT_EQ(read.value, written.value);
  EXPECT_EQ(read.low, written.low);
  EXPECT_EQ(read.high, written.high);
  EXPECT_EQ(read.backgroundColor, written.backgroundColor);
  EXPECT_EQ(read.viewerWidth, 391);
  EXPECT_EQ(read.antialias, 3);
  EXPECT_EQ(read.halos, 2.5);
  EXPECT_EQ(read.opacity, written.opacity);
  EXPECT_EQ(read.ambientOcclusion, "on");
  EXPECT_EQ(read.shinyTubes, "off");
  // Leaving settings out is a view too: the first line alone changes nothing.
  ASSERT_TRUE(parseViewFile("wire-viewer view 1\n# only a comment\n", read, error)) << error;
  // read still holds the full view of the first parse, so this passes only if parseViewFile resets
  // the settings its text does not mention.
  EXPECT_FALSE(read.hasCamera);
  EXPECT_TRUE(read.coloring.empty());
  // Windows line ends: a carriage return left on the line would spoil the first line or turn the
  // value into "auto\r".
  ASSERT_TRUE(parseViewFile("wire-viewer view 1\r\nrange: auto\r\n", read, error)) << error;
  EXPECT_TRUE(read.hasRange && read.automaticRange);
}

// A volume's settings as the lines say them; a view written without a volume has none of
// them, and one written before they existed reads as it did.
TEST(ViewFile, VolumeSettings) {
  // Each plane is a triple of name, position and on or off. axial appears twice, so planes form an
  // ordered list and are not keyed by name.
  const std::string text =
      "wire-viewer view 1\n"
      "tubes: on\n"
      "volume-planes: axial -2.5 on sagittal 1e1 off axial 3 on\n"
      "volume-range: 10 250.5\n"
      "volume-opacity: 0.25\n"
      "volume-colormap: viridis\n"
      "volume-interpolation: nearest\n"
      "volume-index: 2\n";
  ViewFile view;
  std::string error;
  ASSERT_TRUE(parseViewFile(text, view, error)) << error;
  // An ASSERT, because the lines below index the planes and would read past the end of a shorter
  // list.
  ASSERT_EQ(view.volumePlanes.size(), 3u);
  EXPECT_EQ(view.volumePlanes[0].plane, "axial");
  EXPECT_EQ(view.volumePlanes[0].position, -2.5);
  EXPECT_TRUE(view.volumePlanes[0].shown);
  EXPECT_EQ(view.volumePlanes[1].plane, "sagittal");
  // Given as 1e1, which is 10; the text written further down has it as 10.
  EXPECT_EQ(view.volumePlanes[1].position, 10.0);
  EXPECT_FALSE(view.volumePlanes[1].shown);
  EXPECT_TRUE(view.hasVolumeRange);
  EXPECT_FALSE(view.automaticVolumeRange);
  EXPECT_EQ(view.volumeLow, 10.0);
  EXPECT_EQ(view.volumeHigh, 250.5);
  EXPECT_TRUE(view.hasVolumeOpacity);
  EXPECT_EQ(view.volumeOpacity, 0.25);
  EXPECT_EQ(view.volumeColormap, "viridis");
  EXPECT_EQ(view.volumeInterpolation, "nearest");
  EXPECT_TRUE(view.hasVolumeIndex);
  EXPECT_EQ(view.volumeIndex, 2);
  // Written again: the same lines, numbers in their shortest exact form.
  EXPECT_EQ(formatViewFile(view),
            "wire-viewer view 1\ntubes: on\nvolume-planes: axial -2.5 on sagittal 10 off axial 3 on\n"
            "volume-range: 10 250.5\nvolume-opacity: 0.25\nvolume-colormap: viridis\n"
            "volume-interpolation: nearest\nvolume-index: 2\n");
  ASSERT_TRUE(parseViewFile("wire-viewer view 1\nvolume-range: auto\n", view, error)) << error;
  EXPECT_TRUE(view.hasVolumeRange && view.automaticVolumeRange);
  // Without a volume: no volume line is written, and none is read.
  const std::string old = formatViewFile(everySetting());
  // Searches the whole text, values included, so everySetting() must not use the word in a name or
  // path either.
  EXPECT_EQ(old.find("volume"), std::string::npos);
  ASSERT_TRUE(parseViewFile(old, view, error)) << error;
  // The parse before this one set an automatic volume range, so the flags below are false only if
  // that was cleared.
  EXPECT_TRUE(view.volumePlanes.empty());
  EXPECT_FALSE(view.hasVolumeRange || view.hasVolumeOpacity || view.hasVolumeIndex);
  EXPECT_TRUE(view.volumeColormap.empty() && view.volumeInterpolation.empty());
}

TEST(ViewFile, FaultsNameTheirLine) {
  // Ends with a line break, as formatViewFile's output does, so the grid line appended to it in
  // the table stands on its own line.
  const std::string good = formatViewFile(everySetting());
  // One text the parser must refuse, with a part of the message it must give.
  struct Rejected {
    std::string text;
    std::string message;
  };
  // Rows whose message starts with "line N:" pin the line number too; the others pin only the
  // wording. Several sit just past a limit: antialias 9 with 8 allowed, a colour component of 256
  // with 255 allowed, a field of view of 4 with pi as the bound.
  const std::vector<Rejected> rejected = {
      {"", "it is empty"},
      {"wire-viewer view 2\n", "line 1: not a view file"},
      {"wire-viewer view 1\ntubes on\n", "line 2: \"tubes on\" is not \"key: value\""},
      {"wire-viewer view 1\nzoom: 3\n", "line 2: unknown setting \"zoom\""},
      {"wire-viewer view 1\ntubes: on\ntubes: off\n", "line 3: \"tubes\" is given twice"},
      {"wire-viewer view 1\ntubes: yes\n", "line 2: tubes wants on or off"},
      {"wire-viewer view 1\ncoloring: rainbow\n", "coloring wants wire, curve, direction or value"},
      {"wire-viewer view 1\ncolormap: jet\n", "colormap wants viridis, diverging or grey"},
      {"wire-viewer view 1\nrange: 2 1\n", "range wants auto, or two numbers"},
      {"wire-viewer view 1\nrange: 0 nan\n", "range wants auto, or two numbers"},
      {"wire-viewer view 1\ncamera-position: 1 2\n", "camera-position wants three numbers"},
      {"wire-viewer view 1\ncamera-position: 1 2 inf\n", "camera-position wants three numbers"},
      {"wire-viewer view 1\ncamera-orientation: 0 0 0 2\n", "a unit quaternion"},
      {"wire-viewer view 1\ncamera-field-of-view: 4\n", "between 0 and pi"},
      {"wire-viewer view 1\ncamera-scene-radius: 0\n", "a positive number"},
      {"wire-viewer view 1\ncamera-position: 1 2 3\n", "the camera is given in part"},
      {"wire-viewer view 1\nwire-color: 0 0 256 255\n", "four whole numbers from 0 to 255"},
      {"wire-viewer view 1\nviewer-size: 0 10\n", "two whole numbers of pixels"},
      {"wire-viewer view 1\nantialias: 9\n", "antialias wants a whole number from 1 to 8"},
      {"wire-viewer view 1\nhalos: -1\n", "halos wants a width in pixels from 0 to 32"},
      {"wire-viewer view 1\nopacity: 1.5\n", "opacity wants a number from 0 to 1"},
      {"wire-viewer view 1\nambient-occlusion: yes\n", "ambient-occlusion wants on or off"},
      {"wire-viewer view 1\nviewer-size: 99999999999 10\n", "two whole numbers of pixels"},
      {"wire-viewer view 1\nvalue:\n", "value wants a value name"},
      {good + "grid: 2 3\n", "\"grid\" is given twice"},
      {"wire-viewer view 1\nvolume-planes: axial 3\n", "line 2: volume-planes wants 1 to 16 planes"},
      {"wire-viewer view 1\nvolume-planes: oblique 3 on\n", "volume-planes wants 1 to 16 planes"},
      {"wire-viewer view 1\nvolume-planes: axial inf on\n", "volume-planes wants 1 to 16 planes"},
      {"wire-viewer view 1\nvolume-planes: axial 3 yes\n", "volume-planes wants 1 to 16 planes"},
      {"wire-viewer view 1\nvolume-planes:\n", "volume-planes wants 1 to 16 planes"},
      {"wire-viewer view 1\nvolume-planes:" + [] {
         // Builds 17 valid planes, one more than the 16 allowed, so only their number can be at
         // fault. Each piece starts with a space, which also separates the first from the colon.
         std::string planes;
         for (int i = 0; i < 17; ++i) planes += " axial 0 on";
         return planes;
       }() + "\n",
       "volume-planes wants 1 to 16 planes"},
      {"wire-viewer view 1\nvolume-range: 5 5\n", "volume-range wants auto, or two numbers"},
      {"wire-viewer view 1\nvolume-opacity: -0.1\n", "volume-opacity wants a number from 0 to 1"},
      {"wire-viewer view 1\nvolume-colormap: jet\n", "volume-colormap wants grey, viridis or diverging"},
      {"wire-viewer view 1\nvolume-interpolation: cubic\n", "volume-interpolation wants trilinear or nearest"},
      {"wire-viewer view 1\nvolume-index: -1\n", "volume-index wants a whole number from 0"},
      {"wire-viewer view 1\nvolume-index: 1.5\n", "volume-index wants a whole number from 0"},
      {"wire-viewer view 1\nvolume-index:\n", "volume-index wants a whole number from 0"},
  };
  for (const Rejected& r : rejected) {
    // Fresh for each row, so a message left by an earlier row cannot satisfy this one.
    ViewFile view;
    std::string error;
    EXPECT_FALSE(parseViewFile(r.text, view, error)) << r.text;
    // A substring search, so a row may leave out the line number or the start of the message.
    EXPECT_NE(error.find(r.message), std::string::npos) << r.text << " gave: " << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
}

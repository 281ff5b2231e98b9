#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A view file: how the wires were shown, without the wires. It holds the camera, the View
// menu's choices, the colours, the colour scale and the window's grid, and no data, so one
// view applies to any set of files. Text, one "key: value" line per setting, after the first
// line "wire-viewer view 1"; "#" starts a comment line. Numbers are written with 17
// significant digits, so a view read back is the view written, bit for bit.
//
//   wire-viewer view 1
//   camera-position: X Y Z              the camera's position
//   camera-orientation: X Y Z W         its orientation, a unit quaternion
//   camera-field-of-view: RADIANS       vertical, in (0, pi)
//   camera-pivot: X Y Z                 the point it turns around
//   camera-scene-center: X Y Z          the scene it frames and clips to
//   camera-scene-radius: R              (R > 0)
//   tubes: on | off                     the View menu's toggles
//   control-points: on | off
//   depth-cue: on | off
//   labels: on | off
//   coloring: wire | curve | direction | value
//   value: KEY                          arc-length, curvature, scalar:NAME or distance:PATH
//   colormap: viridis | diverging | grey
//   range: auto | LOW HIGH              LOW < HIGH
//   color-bar: on | off
//   antialias: N                        smooth lines: N x N samples a pixel, 1 (none) to 8
//   halos: PIXELS                       the halos' width, 0 (none) to 32
//   opacity: A                          0 to 1 (1: opaque)
//   ambient-occlusion: on | off
//   shiny-tubes: on | off
//   wire-color: R G B A                 0..255 each
//   background-color: R G B A
//   grid: COLUMNS ROWS                  the window's grid of viewers
//   viewer-size: WIDTH HEIGHT           pixels of one viewer
//   volume-planes: PLANE MM on|off ...  the slices of a volume: each plane (axial, coronal or
//                                       sagittal), its place in mm and whether it is shown,
//                                       1 to 16 of them
//   volume-range: auto | LOW HIGH       the slices' intensity window
//   volume-opacity: A                   0 to 1
//   volume-colormap: grey | viridis | diverging
//   volume-interpolation: trilinear | nearest
//   volume-index: N                     the volume of a 4D file, from 0
//
// Every line is optional and each may appear once; the camera lines come all six together
// or not at all. A setting that is left out keeps what the viewer has. The volume lines
// describe how a volume is shown, never which file: they are written when one is shown.
struct ViewFile {
  bool hasCamera = false;
  std::array<double, 3> position{};
  std::array<double, 4> orientation{0, 0, 0, 1};
  double fieldOfView = 0.0;
  std::array<double, 3> pivot{};
  std::array<double, 3> sceneCenter{};
  double sceneRadius = 1.0;

  // Empty: not given.
  std::string tubes, controlPoints, depthCue, labels;  // "on" or "off"
  std::string coloring;
  std::string value;
  std::string colormap;
  bool hasRange = false;
  bool automaticRange = true;
  double low = 0.0;
  double high = 1.0;
  std::string colorBar;
  bool hasAntialias = false;
  int antialias = 1;
  bool hasHalos = false;
  double halos = 0.0;
  bool hasOpacity = false;
  double opacity = 1.0;
  std::string ambientOcclusion;  // "on" or "off"
  std::string shinyTubes;        // "on" or "off"

  bool hasWireColor = false;
  std::array<int, 4> wireColor{};
  bool hasBackgroundColor = false;
  std::array<int, 4> backgroundColor{};

  bool hasGrid = false;
  int columns = 0;
  int rows = 0;
  bool hasViewerSize = false;
  int viewerWidth = 0;
  int viewerHeight = 0;

  struct VolumePlane {
    std::string plane;  // "axial", "coronal" or "sagittal"
    double position = 0.0;
    bool shown = true;
  };
  std::vector<VolumePlane> volumePlanes;  // empty: not given
  bool hasVolumeRange = false;
  bool automaticVolumeRange = true;
  double volumeLow = 0.0;
  double volumeHigh = 1.0;
  bool hasVolumeOpacity = false;
  double volumeOpacity = 1.0;
  std::string volumeColormap;       // empty: not given
  std::string volumeInterpolation;  // empty: not given
  bool hasVolumeIndex = false;
  std::int64_t volumeIndex = 0;
};

// The text of a view file: every setting that is given, in the order above.
std::string formatViewFile(const ViewFile& view);

// Reads a view file. A fault (no first line, an unknown key, a key given twice, a value of
// the wrong form, a camera given in part) gives false and `error` naming the line; `view` is
// then not to be used. Bytes beyond 1 MiB are not read.
bool parseViewFile(std::string_view text, ViewFile& view, std::string& error);

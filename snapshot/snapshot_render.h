#pragma once

#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

#include "nifti_volume.h"
#include "curve_store.h"
#include "dissection.h"
#include "sample_values.h"
#include "scene_bounds.h"
#include "standard_views.h"
#include "volume_drawing.h"
#include "view_file.h"
#include "vec3.h"
#include "view_style.h"
#include "wire_model.h"

// Where a new viewer's camera stands and what it looks at, to start each drawing from.
struct StartingCamera {
  Vec3d position;
  double orientation[4] = {0, 0, 0, 1};  // quaternion x, y, z, w
  Vec3d sceneCenter;
  double sceneRadius = 1.0;
};

struct RenderSettings {
  QSize size;          // pixels of one viewer
  QColor wireColor;    // invalid: keep the viewer's default
  QColor backColor;    // invalid: keep the viewer's default
  bool fit = false;    // frame the camera on `bounds` (when it holds a sample)
  WireBounds bounds;
  // Frame the camera on `bounds` as the window frames a streamline file when it loads, unless
  // the whole box is in the starting view already (such a set draws as the curve file of the
  // same numbers).
  bool frameUnlessInView = false;
  ViewStyle style;     // what is drawn beyond the plain curves, as the View menu sets it
  QString sourcePath;  // the file drawn: the label names it
  Dissection dissection;  // the curves shown and the slab, as the window's Dissection menu sets them
  std::shared_ptr<const CurveGroups> groups;  // the wire's named groups, which dissection.groups picks from
  std::vector<NamedValues> values;  // what Color by Value can show (style.scale.value among them)
  // A volume's slices under the curves; its box joins `bounds`, framed as a streamline file is.
  std::shared_ptr<const NiftiVolume> volume;
  SliceSettings slices;
  bool oriented = false;            // look from `orientation`'s side, framed on `bounds`
  StandardView orientation = StandardView::superior;
  bool hasView = false;             // the camera of `view` instead of the default one or --fit
  ViewFile view;
  int scale = 1;                    // the picture at scale x `size`, lines and labels as wide
  int tileSize = 0;                 // the largest tile drawn at once; 0 for the OpenGL maximum
};

class SubViewer;

// Draws models, one after another, with one SubViewer that is never shown on screen, exactly
// as a viewer in the main window draws each: every drawing starts from a new viewer's camera
// and colours. One viewer serves them all because making one (an OpenGL context whose
// shaders llvmpipe compiles again) costs about a tenth of a second.
class WireRenderer {
 public:
  WireRenderer();
  ~WireRenderer();
  WireRenderer(const WireRenderer&) = delete;
  WireRenderer& operator=(const WireRenderer&) = delete;

  // The frame of the curves of `points`, drawn from `model` where there is one (whose
  // polylines `points` holds), as SubViewer::setCurves takes them; a null image when no
  // OpenGL context or framebuffer of that size could be made.
  //
  // At scale N the picture is N times `size`. When that is larger than the OpenGL maximum
  // (or than `tileSize`), it is drawn in tiles: frames of the largest size, each reaching a
  // margin beyond its tile (tileMargin) so that nothing is clipped at a seam, of which only
  // the tile is kept. Where the whole picture fits the viewport limit, a tile's frame has the
  // whole picture's projection and viewport, moved; the labels and the colour bar are placed
  // in the whole picture.
  QImage render(std::shared_ptr<const CurveStore> points, std::optional<WireModel> model, const RenderSettings& settings);

 private:
  // A viewer of this size, after its first frame; false when no context could be made.
  bool makeViewer(QSize size);
  // The camera as the viewer started.
  void restartCamera();

  // Made at the first drawing and again when the size changes.
  std::unique_ptr<SubViewer> viewer_;
  QSize size_;
  int largestFrame_ = 0;  // the context's renderbuffer and viewport limit
  StartingCamera start_;
};

// The same with a viewer of its own.
QImage renderWire(WireModel model, const RenderSettings& settings);

// How far each tile's frame reaches beyond the tile at this scale: more than half the
// control points' size (10 pixels at 1x) and the highlight's width (4).
int tileMargin(int scale);

// The colour a viewer clears to under these settings.
QColor effectiveBackground(const RenderSettings& settings);

// Viewer i at row i / 2, column i % 2, as the main window's grid places them; one column
// when there is a single viewer. A cell without viewer shows `background`. Null when the
// image would be too large to allocate.
QImage composeGrid(const std::vector<QImage>& viewers, QSize cell, QColor background);

#pragma once

#include <QColor>
#include <QElapsedTimer>
#include <QTimer>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "corner_label.h"
#include "curve_store.h"
#include "dissection.h"
#include "figure_frame.h"
#include "frame_record.h"
#include "key_pick.h"
#include "key_resolve.h"
#include "sample_values.h"
#include "store_frames.h"
#include "value_colors.h"
#include "view_style.h"
#include "wire_model.h"

namespace qglviewer {
class Camera;
}

// What a viewer gives its rasteriser for one frame.
struct RasterScene {
  std::shared_ptr<const CurveStore> source;  // the curves, never null
  FrameCamera camera;
  // The dissection's shown curves (null while it hides none) and its slab as the view draws it.
  const std::vector<std::uint8_t>* shown = nullptr;
  Slab slab;
  const ViewStyle* style = nullptr;
  // Color by Value's values of the style's value, or null; and the viewer's values generation.
  const NamedValues* values = nullptr;
  std::uint64_t valuesGeneration = 0;
  QColor backColor;
  QColor wireColor;
  double devicePixelRatio = 1.0;
  // The curves' input points drawn into the picture as control points.
  bool controlPoints = false;
};

// The camera as a frame of `width` x `height` logical pixels sees it; for one tile of a larger
// picture, the whole picture's projection and this frame's part of it.
FrameCamera frameCameraOf(const qglviewer::Camera& camera, int width, int height, double devicePixelRatio,
                          const PictureTile& tile);

// Test hook: called on the thread of every figure drawn off the GUI thread, before it draws
// (empty: none). Set it while no figure is being drawn.
void setFigureThreadHook(std::function<void()> hook);

// The samples of one curve of a store at the wire settings' density: what a viewer draws of a
// wire model's curve.
std::vector<Vec3d> curveSamplesOf(const CurveStore& store, std::size_t curve);

// A viewer's picture drawn with the program's own rasteriser: its frames (two key buffers of
// the viewport), the resolved picture and the last figure, and the timers of refinement: a
// frame with a time budget while the camera moves, refinement to full detail in slices from the
// event loop once it rests. A fixed size per viewer: 24 bytes per device pixel, whatever the
// size of the set.
class RasterPicture {
 public:
  RasterPicture();
  // Stops a figure being drawn and waits for its thread.
  ~RasterPicture();
  RasterPicture(const RasterPicture&) = delete;
  RasterPicture& operator=(const RasterPicture&) = delete;

  // After the last frame with a time budget, refinement starts once the camera has rested:
  // the viewer connects this timer to its settling.
  QTimer settleTimer;
  // Each slice of refinement runs from the event loop, between input events: the viewer
  // connects this timer to its slices.
  QTimer sliceTimer;

  // While a figure is drawn off the GUI thread, this timer looks for its end: the viewer
  // connects it to figureDone() and draws a frame when that says so.
  QTimer figureTimer;
  // The figure drawn off the GUI thread has ended: the next frame shows it.
  bool figureDone();

  // The picture holds every curve at full detail for the scene's camera, and the figure of
  // the scene's effects when they draw their own.
  bool fullDetailShown(const RasterScene& scene);
  bool hasShown() const { return haveShown_; }
  bool refining() const { return frames_.refining(); }

  // Draws the scene's frame (every curve at once with `fullDetail`, else within `budgetMs`
  // while it moves) and puts the picture, or the figure at rest, into the current frame buffer.
  // With `fullDetail` the figure is drawn at once; otherwise it is drawn on a thread of its own
  // once the frame is complete (the frame shows halos and occlusion over its keys meanwhile),
  // and stopped when the camera moves on.
  // `frameMs` is left to the caller, who draws over the picture.
  struct Drawn {
    FrameRecord frame;
    bool moving = false;  // a frame with a time budget
  };
  Drawn draw(const RasterScene& scene, bool fullDetail, double budgetMs);
  // The moving frame just drawn goes to the screen now; movingFrameShown says when it got there.
  void movingFrameDrawn() { sinceMovingDrawn_.start(); }
  // A moving frame reached the screen: what showing it cost joins the next frames' budget.
  void movingFrameShown();

  // The camera rests: starts refinement of the shown frame. `redraw` when the camera moved
  // after the last frame, whose own settling then comes.
  enum class Settling { none, redraw, started };
  Settling settle(const RasterScene& scene);
  // One slice of refinement, with the camera as it is now.
  struct Slice {
    bool stopped = false;  // the camera moved or the viewer went: the next frame starts over
    FrameRecord record;
    bool show = false;  // the picture changed enough to go on screen
    bool done = false;  // refinement has completed
    long long settledMs = 0;  // from the camera stopping to the full picture, when done
    std::size_t slices = 0;
  };
  Slice refineSlice(const FrameCamera& now, bool visible);

  // The key of the shown frame nearest a device pixel (x right, y down), within `radius`.
  KeyHit shownKeyNear(double x, double y, double radius) const;

  // The middle of the wire's box, kept for a generation of the viewer's curves.
  Vec3d wireMiddle(const WireModel& wire, std::uint64_t generation);

 private:
  struct FigureJob;
  RasterRequest requestFor(const RasterScene& scene);
  bool figureCurrent(const std::shared_ptr<const CurveStore>& source, const RasterRequest& request,
                     const FigureEffects& effects, const ResolveStyle& look) const;
  void keepFigure(const std::shared_ptr<const CurveStore>& source, const RasterRequest& request,
                  const FigureEffects& effects, const ResolveStyle& look, const std::vector<Rgb>& colormap);
  void startFigure(const std::shared_ptr<const CurveStore>& source, const RasterRequest& request,
                   const FigureEffects& effects, const ResolveStyle& look);
  void stopFigure();
  const SegmentValues* valueSourceOf(const RasterScene& scene);

  StoreFrames frames_;
  ResolvedFrame resolved_;
  // The dissection's mask as the frames use it.
  std::shared_ptr<const CurveMask> mask_;
  // Color by Value's values as the frames ask for them, made again when the values change.
  std::shared_ptr<const SegmentValues> valueSource_;
  // The viewer's values generation and the key they were made for.
  std::uint64_t valuesGeneration_ = 0;
  std::string valuesKey_;
  // The colour scale's map, as the resolve takes it.
  std::vector<Rgb> colormap_;
  // The store the shown keys were drawn from.
  std::shared_ptr<const CurveStore> shownSource_;
  bool haveShown_ = false;
  // The middle of the wire's samples, for the choice between swept and pixel tubes, and the
  // generation of the curves it was measured on.
  Vec3d wireMiddle_;
  std::uint64_t middleGeneration_ = 0;
  // The last figure drawn (figure_frame.h), with what it was drawn for.
  ResolvedFrame figure_;
  bool haveFigure_ = false;
  std::shared_ptr<const CurveStore> figureSource_;
  RasterRequest figureRequest_;
  FigureEffects figureEffects_;
  ResolveStyle figureStyle_;
  std::vector<Rgb> figureColormap_;
  // The figure being drawn off the GUI thread, and those stopped whose threads still end.
  std::shared_ptr<FigureJob> figureJob_;
  std::vector<std::shared_ptr<FigureJob>> stoppedJobs_;
  QElapsedTimer sinceSettled_;      // from the camera stopping
  QElapsedTimer sinceShown_;        // from the last picture put on screen during refinement
  std::size_t slices_ = 0;
  // From the end of a moving frame's drawing until the window has shown it (frameSwapped).
  QElapsedTimer sinceMovingDrawn_;
};

#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "curve_store.h"
#include "figure_frame.h"
#include "key_resolve.h"
#include "store_frames.h"
#include "value_colors.h"
#include "sub_viewer.h"

// What a SubViewer keeps for drawing with the rasteriser: its frames (two key buffers of the
// viewport), the resolved picture, the timers of refinement, and the store built from its
// wire when the wire is drawn with pixel tubes. A fixed size per viewer: 24 bytes per device
// pixel, whatever the size of the set.
struct SubViewer::RasterState {
  StoreFrames frames;
  ResolvedFrame resolved;
  // The dissection's mask as the frames use it.
  std::shared_ptr<const CurveMask> mask;
  // Color by Value's values as the frames ask for them, made again when the values change.
  std::shared_ptr<const SegmentValues> valueSource;
  // The viewer's values generation and the key they were made for.
  std::uint64_t valuesGeneration = 0;
  std::string valuesKey;
  // The colour scale's map, as the resolve takes it.
  std::vector<Rgb> colormap;
  // The store the shown keys were drawn from.
  std::shared_ptr<const CurveStore> shownSource;
  bool haveShown = false;
  // The middle of the wire's samples, for the choice between swept and pixel tubes, and the
  // generation of the curves it was measured on.
  Vec3d wireMiddle;
  std::uint64_t middleGeneration = 0;
  // The last figure drawn (figure_frame.h), with what it was drawn for.
  ResolvedFrame figure;
  bool haveFigure = false;
  std::shared_ptr<const CurveStore> figureSource;
  RasterRequest figureRequest;
  FigureEffects figureEffects;
  ResolveStyle figureStyle;
  std::vector<Rgb> figureColormap;
  // After the last frame with a time budget, refinement starts once the camera has rested.
  QTimer settleTimer;
  // Each slice of refinement runs from the event loop, between input events.
  QTimer sliceTimer;
  QElapsedTimer sinceSettled;   // from the camera stopping
  QElapsedTimer sinceShown;     // from the last picture put on screen during refinement
  std::size_t slices = 0;
  // From the end of a moving frame's drawing until the window has shown it (frameSwapped).
  QElapsedTimer sinceMovingDrawn;
};

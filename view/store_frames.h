#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "curve_store.h"
#include "frame_budget.h"
#include "key_buffer.h"
#include "store_raster.h"

// The frames of one viewer that draws a store with the rasteriser: a frame with a time budget
// while the camera moves, then the full picture refined in slices, or the full picture at once.
// What it shows is the key buffer `shown()`; it holds two buffers of the viewport (16 bytes
// per pixel) and a list of the chunks in view, whatever the size of the set.
//
// The full picture is the same whichever way it was reached: all curves at the settled detail
// rule, the same keys as drawWhole gives.
class StoreFrames {
 public:
  enum class Kind { moving, whole, slice };
  struct Report {
    Kind kind = Kind::moving;
    RasterStats stats;
    double fraction = 1.0;       // share of the curves the frame (or pass) covers
    double milliseconds = 0.0;   // drawing time
    bool shownChanged = false;   // the shown keys hold new content
    bool passEnded = false;      // a refinement slice that ended its pass
  };

  explicit StoreFrames(unsigned threads = 0);

  // A frame for a camera in motion: the leading share of curves (curve_subset.h) that fits
  // `budgetMs` by the costs measured so far, at the moving detail rule, into the shown keys.
  // Ends any refinement.
  Report drawMoving(std::shared_ptr<const CurveStore> store, RasterRequest request, double budgetMs);
  // The full picture at once, into the shown keys. Ends any refinement.
  Report drawWhole(std::shared_ptr<const CurveStore> store, RasterRequest request);
  // Starts refining towards the full picture of `request`, beginning with the share the last
  // moving frame showed. Nothing is drawn yet.
  void beginRefinement(std::shared_ptr<const CurveStore> store, RasterRequest request);
  // Draws about `sliceMs` of the refinement (at least one chunk). The shown keys change when a
  // pass ends; until the first pass has, they keep the moving frame.
  Report refineSlice(double sliceMs);
  bool refining() const { return refining_; }
  // The shown keys hold the full picture of the last request.
  bool complete() const { return complete_; }
  void stopRefinement() { refining_ = false; }

  const KeyBuffer& shown() const { return shown_; }
  const FrameCosts& costs() const { return costs_; }
  void addFixedCost(double milliseconds) { costs_.addFixed(milliseconds); }
  void addPresentCost(double milliseconds) { costs_.addPresent(milliseconds); }
  // The request the shown keys were drawn for (its camera, filters and style).
  const RasterRequest& shownRequest() const { return shownRequest_; }

 private:
  unsigned threads_;
  FrameCosts costs_;
  KeyBuffer shown_;
  KeyBuffer work_;
  RasterRequest shownRequest_;
  double movingFraction_ = 1.0;
  // The refinement under way.
  bool refining_ = false;
  bool complete_ = false;
  bool drawingIntoShown_ = false;
  std::shared_ptr<const CurveStore> store_;
  RasterRequest request_;
  std::vector<std::size_t> chunks_;
  // Input points per chunk of the shown curves (the mask's), which size the frames' shares
  // and slices: a dissection that shows an eighth of the curves lets a moving frame draw
  // about eight times the share. Counted again when the store or the mask changes.
  void countChunkPoints(const CurveFilters& filters);
  std::vector<std::uint64_t> chunkPoints_;
  std::shared_ptr<const CurveStore> pointsStore_;
  std::shared_ptr<const CurveMask> pointsMask_;
  std::vector<CurveSubset> passes_;
  std::size_t pass_ = 0;
  std::size_t nextChunk_ = 0;
  double verticesPerPoint_ = 1.0;
};

#pragma once

#include <cstdint>
#include <vector>

#include "curve_subset.h"

// The time budget of the rasteriser's frames. While the camera moves, a viewer draws an
// evenly spread subset of its curves, sized from what its own frames measured so that a frame
// fits the budget on whatever cores it has; at rest it adds the rest in passes.
//
// Work is counted as input points read plus vertices drawn: the two costs of a frame that grow
// with the set (the pixels a frame writes follow the vertices).

// The budget of one camera move for all the viewers it repaints together (the coupled grid
// shares it), in milliseconds.
constexpr double kMoveBudgetMs = 100.0;
// How long a slice of refinement may keep the event loop waiting, in milliseconds.
constexpr double kRefineSliceMs = 40.0;
// The smallest share of the curves a moving frame draws.
constexpr double kSmallestFraction = 1.0 / 4096.0;

// What a viewer's frames have cost, learnt from each frame: a running mean that follows
// changes (another viewer starting to draw, the cores becoming busy) within a few frames.
class FrameCosts {
 public:
  // Starting guesses for `cores` cores, until frames have been measured.
  explicit FrameCosts(unsigned cores = 1);
  void addRaster(std::uint64_t work, double milliseconds);
  void addFixed(double milliseconds);
  // The time from the end of a frame's drawing until the window has shown it: Qt composing
  // the window's OpenGL widgets and swapping, which a move pays on top of the frame itself.
  void addPresent(double milliseconds);
  double millisecondsPerWork() const { return perWork_; }
  double fixedMilliseconds() const { return fixed_; }
  double presentMilliseconds() const { return present_; }

 private:
  double perWork_;
  double fixed_ = 2.0;
  double present_ = 0.0;
  bool measuredRaster_ = false;
  bool measuredFixed_ = false;
  bool measuredPresent_ = false;
};

// The share of the curves (kSmallestFraction .. 1) whose drawing fits `budgetMs` after the
// fixed and present costs, when drawing all of them would take `wholeWork`.
double movingFraction(double budgetMs, const FrameCosts& costs, double wholeWork);

// The passes that complete a picture whose first `firstFraction` of curves has been drawn:
// [0, f), [f, 4f), [4f, 16f), ... up to every curve. The first pass redraws what the moving
// frame showed, at full detail.
std::vector<CurveSubset> refinementPasses(double firstFraction);

#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "wire_path.h"

// What of a wire's model the memory allows, decided before anything is built: every curve
// with its tube, every curve without, or only the leading curves; and, for a load that may
// take it, when the compact store holds the curves instead. Pure: the sizes come in, nothing
// is measured or allocated here.

struct FitInput {
  std::size_t curves = 0;
  bool tubesWanted = true;
  std::uint64_t bytesWithTubes = 0;     // estimated model of every curve with its tube
  std::uint64_t bytesWithoutTubes = 0;  // the same without tubes
  std::uint64_t availableBytes = 0;     // what the process can still take
  // Kept back from the model for the rest of the process (the window, its GL driver).
  std::uint64_t reserveBytes = 0;
  // What each build thread besides the calling one takes (its stack and its malloc arena),
  // paid only from what the model leaves; 0 puts no bound on the threads.
  std::uint64_t bytesPerExtraThread = 0;
  // The largest k whose first k curves, without tubes, need at most `budget` bytes. Asked
  // only when not every curve fits.
  std::function<std::size_t(std::uint64_t budget)> leadingCurvesThatFit;

  // The compact store. `path` model (the default) never takes it; store always does; bySize
  // takes it when the model's drawing would not fit a frame or its samples not the memory.
  PathChoice path = PathChoice::model;
  std::uint64_t samples = 0;  // what the model of every curve draws in a frame
  std::uint64_t frameSamples = UINT64_MAX;  // what a frame has time for
  std::uint64_t storeBytes = 0;  // the compact store of every curve, besides the file's mapped pages
  // The largest k whose first k curves' compact store needs at most `budget` bytes. Asked
  // only when the store is taken and not every curve fits.
  std::function<std::size_t(std::uint64_t budget)> leadingCurvesInStore;
};

enum class FitOutcome {
  allWithTubes,     // every curve, with its tube
  allWithoutTubes,  // every curve, no tube (as wanted, or because the tubes do not fit)
  leadingCurves,    // only the first `curves` curves, no tube
  compactStore,     // every curve, in the compact store
  leadingCurvesInStore,  // only the first `curves` curves, in the compact store
};

struct FitDecision {
  FitOutcome outcome = FitOutcome::allWithTubes;
  std::size_t curves = 0;    // the leading curves to build (all of them unless leadingCurves)
  bool tubes = false;        // build the tubes
  unsigned maxThreads = 0;   // threads the model's leftover pays for, at least 1; 0: no bound
  // What the budget leaves beyond the model's estimate (0 for leading curves, which take it
  // up to a curve's worth): how far ahead the build's heap may grow.
  std::uint64_t spareBytes = 0;
  std::string message;       // one line when less than wanted is built; empty otherwise
  WirePath path = WirePath::model;  // the compact store for the two store outcomes
};

// The model's budget is availableBytes - reserveBytes (0 when the reserve is larger). Tubes
// are built when wanted and every curve's model with them fits; otherwise every curve
// without tubes when that fits; otherwise the leading curves that fit without tubes (none
// when not even the first does). The budget and the thread bound never give fewer curves
// for more memory. No curves: allWithTubes or allWithoutTubes as wanted, with no message.
//
// By size, a model of more than frameSamples samples takes the compact store, and so does one
// whose samples do not fit (the outcome would be leadingCurves): the store keeps every curve
// in far less memory. The store's budget is the model's; when even the store of every curve
// does not fit, the leading curves that do (leadingCurvesInStore), with a message saying so.
// A store of every curve needs no message: the status line names the path.
FitDecision decideFit(const FitInput& input);

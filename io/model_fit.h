#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// What of a wire's model the memory allows, decided before anything is built: every curve
// with its tube, every curve without, or only the leading curves. Pure: the sizes come in,
// nothing is measured or allocated here.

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
};

enum class FitOutcome {
  allWithTubes,     // every curve, with its tube
  allWithoutTubes,  // every curve, no tube (as wanted, or because the tubes do not fit)
  leadingCurves,    // only the first `curves` curves, no tube
};

struct FitDecision {
  FitOutcome outcome = FitOutcome::allWithTubes;
  std::size_t curves = 0;    // the leading curves to build (all of them unless leadingCurves)
  bool tubes = false;        // build the tubes
  unsigned maxThreads = 0;   // threads the model's leftover pays for, at least 1; 0: no bound
  std::string message;       // one line when less than wanted is built; empty otherwise
};

// The model's budget is availableBytes - reserveBytes (0 when the reserve is larger). Tubes
// are built when wanted and every curve's model with them fits; otherwise every curve
// without tubes when that fits; otherwise the leading curves that fit without tubes (none
// when not even the first does). The budget and the thread bound never give fewer curves
// for more memory. No curves: allWithTubes or allWithoutTubes as wanted, with no message.
FitDecision decideFit(const FitInput& input);

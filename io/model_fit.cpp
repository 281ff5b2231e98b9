#include "model_fit.h"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace {

// A size as the messages give it: in MiB, or in KiB (rounded up) below one MiB, so that what
// a small wire needs never reads as nothing.
std::string mib(std::uint64_t bytes) {
  char text[32];
  if (bytes > 0 && bytes < (std::uint64_t{1} << 20)) {
    std::snprintf(text, sizeof text, "%llu KiB", static_cast<unsigned long long>((bytes + 1023) / 1024));
  } else {
    std::snprintf(text, sizeof text, "%.0f MiB", static_cast<double>(bytes) / (1024.0 * 1024.0));
  }
  return text;
}

// Threads a leftover of `spare` bytes pays for: the calling thread, and one more per
// `perThread` bytes.
unsigned threadsFor(std::uint64_t spare, std::uint64_t perThread) {
  // Zero means no bound here, and returning early also avoids dividing by it.
  if (perThread == 0) return 0;
  constexpr std::uint64_t kMostThreads = 1024;
  // With 20 MiB spare and 8 MiB per thread this gives 1 + 2 = 3. The cap is applied before the
  // narrowing cast.
  return static_cast<unsigned>(std::min(kMostThreads, 1 + spare / perThread));
}

// The model: with tubes, without, or the leading curves.
FitDecision decideModelFit(const FitInput& input) {
  FitDecision decision;
  decision.curves = input.curves;
  decision.tubes = input.tubesWanted;
  decision.outcome = input.tubesWanted ? FitOutcome::allWithTubes : FitOutcome::allWithoutTubes;
  // Compared before subtracting, because the unsigned difference would wrap when the reserve is
  // larger.
  const std::uint64_t budget = input.availableBytes > input.reserveBytes ? input.availableBytes - input.reserveBytes : 0;
  const std::string all = "the model of all " + std::to_string(input.curves) + " curves";
  const std::string more = ", more than the " + mib(budget) + " of memory available; ";

  std::uint64_t needed = input.tubesWanted ? input.bytesWithTubes : input.bytesWithoutTubes;
  if (input.curves > 0 && input.tubesWanted && input.bytesWithTubes > budget) {
    decision.tubes = false;
    decision.outcome = FitOutcome::allWithoutTubes;
    needed = input.bytesWithoutTubes;
    if (needed <= budget) {
      decision.message = all + " with tubes needs about " + mib(input.bytesWithTubes) + more +
                         "every curve is shown, without tubes";
    }
  }
  // Tested against `needed` as lowered above, so the two messages never compete.
  if (input.curves > 0 && needed > budget) {
    decision.outcome = FitOutcome::leadingCurves;
    // Without a callback no curve is kept; the minimum stops an answer above the curve count.
    decision.curves = input.leadingCurvesThatFit ? std::min(input.curves, input.leadingCurvesThatFit(budget)) : 0;
    decision.message = all + " needs about " + mib(needed) + (input.tubesWanted ? " even without tubes" : "") + more +
                       "only the first " + std::to_string(decision.curves) + " curves are shown";
    // The leading curves take the budget up to one curve's worth: one thread builds them.
    decision.maxThreads = threadsFor(0, input.bytesPerExtraThread);
    return decision;
  }
  // With no curves, `needed` may still exceed the budget, and the minimum keeps the difference at
  // 0.
  decision.spareBytes = budget - std::min(budget, needed);
  decision.maxThreads = threadsFor(decision.spareBytes, input.bytesPerExtraThread);
  return decision;
}

// Every curve in the store, or the leading ones that fit its budget.
FitDecision decideStoreFit(const FitInput& input) {
  FitDecision decision;
  decision.path = WirePath::store;
  decision.outcome = FitOutcome::compactStore;
  decision.curves = input.curves;
  const std::uint64_t budget = input.availableBytes > input.reserveBytes ? input.availableBytes - input.reserveBytes : 0;
  // A store exactly as large as the budget still fits.
  if (input.curves == 0 || input.storeBytes <= budget) return decision;
  decision.outcome = FitOutcome::leadingCurvesInStore;
  decision.curves = input.leadingCurvesInStore ? std::min(input.curves, input.leadingCurvesInStore(budget)) : 0;
  decision.message = "the compact store of all " + std::to_string(input.curves) + " curves needs about " +
                     mib(input.storeBytes) + ", more than the " + mib(budget) + " of memory available; only the first " +
                     std::to_string(decision.curves) + " curves are shown";
  return decision;
}

}  // namespace

FitDecision decideFit(const FitInput& input) {
  switch (input.path) {
    case PathChoice::model: return decideModelFit(input);
    case PathChoice::store: return decideStoreFit(input);
    case PathChoice::bySize: break;
  }
  if (input.samples > input.frameSamples) return decideStoreFit(input);
  FitDecision model = decideModelFit(input);
  // The model's message is discarded along with its decision when the store takes over.
  return model.outcome == FitOutcome::leadingCurves ? decideStoreFit(input) : model;
}

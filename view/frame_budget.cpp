#include "frame_budget.h"

#include <algorithm>
#include <cmath>

namespace {

// A guess of the work one core does per millisecond before anything was measured: about
// 20 million points and vertices a second.
constexpr double kGuessWorkPerCoreMs = 20000.0;
// The weight of each new measurement in the running means.
constexpr double kLearning = 0.5;

}  // namespace

FrameCosts::FrameCosts(unsigned cores) : perWork_(1.0 / (kGuessWorkPerCoreMs * std::max(1u, cores))) {}

void FrameCosts::addRaster(std::uint64_t work, double milliseconds) {
  // Small frames say little about the cost of work: their time is mostly fixed.
  if (work < 20000 || !(milliseconds > 0.0)) return;
  const double measured = milliseconds / double(work);
  perWork_ = measuredRaster_ ? perWork_ + kLearning * (measured - perWork_) : measured;
  measuredRaster_ = true;
}

void FrameCosts::addFixed(double milliseconds) {
  if (!(milliseconds >= 0.0)) return;
  fixed_ = measuredFixed_ ? fixed_ + kLearning * (milliseconds - fixed_) : milliseconds;
  measuredFixed_ = true;
}

void FrameCosts::addPresent(double milliseconds) {
  if (!(milliseconds >= 0.0)) return;
  present_ = measuredPresent_ ? present_ + kLearning * (milliseconds - present_) : milliseconds;
  measuredPresent_ = true;
}

double movingFraction(double budgetMs, const FrameCosts& costs, double wholeWork) {
  if (!(wholeWork > 0.0)) return 1.0;
  const double left = std::max(budgetMs - costs.fixedMilliseconds() - costs.presentMilliseconds(), 0.1 * budgetMs);
  const double fraction = left / (costs.millisecondsPerWork() * wholeWork);
  if (!(fraction < 1.0)) return 1.0;
  return std::max(fraction, kSmallestFraction);
}

std::vector<CurveSubset> refinementPasses(double firstFraction) {
  std::vector<CurveSubset> passes;
  CurveSubset first = CurveSubset::leading(firstFraction);
  if (first.empty()) first = CurveSubset::leading(kSmallestFraction);
  passes.push_back(first);
  std::uint64_t end = first.end;
  const std::uint64_t all = CurveSubset::all().end;
  while (end < all) {
    const std::uint64_t next = std::min(all, end * 4);
    passes.push_back(CurveSubset{end, next});
    end = next;
  }
  return passes;
}

// decideFit: what of a wire's model the memory allows, from sizes alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "model_fit.h"

namespace {

// The 64-bit left operand makes products such as 400 * kMiB come out in 64 bits on every platform.
constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

// A wire whose first k curves need k MiB without tubes.
std::size_t oneMiBPerCurve(std::uint64_t budget) { return static_cast<std::size_t>(budget / kMiB); }

// One row of the table: what decideFit is given, then what is expected of each field of its
// decision. Rows are filled by position, so a field added or moved here has to be added or moved
// in every row below.
struct FitCase {
  // Becomes the last part of the test's name, so it has to be unique within the table and hold
  // only letters, digits and underscores.
  const char* name;
  std::size_t curves;
  bool tubesWanted;
  // All in bytes. available is the amount before the reserve is taken off, and perThread is the
  // price of each thread after the first.
  std::uint64_t withTubes, withoutTubes, available, reserve, perThread;
  FitOutcome outcome;
  // In the leadingCurves rows this follows from the fake below, one curve for each whole MiB of
  // budget: 5.5 MiB keep 5 curves.
  std::size_t kept;
  bool tubes;
  // 0 in each row whose perThread is 0. Otherwise the one thread that is granted in any case, plus
  // those the leftover pays for: 9 MiB less 2 for the samples leave 7, which pay for 3 more at 2
  // MiB, so 4.
  unsigned maxThreads;
  // Empty where the wire is kept in the form that was asked for; otherwise the whole sentence, so
  // rewording it in decideFit means editing these rows.
  const char* message;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FitCase. Without it a failing row would be printed as the raw bytes of the struct.
void PrintTo(const FitCase& c, std::ostream* os) { *os << c.name; }

class ModelFit : public testing::TestWithParam<FitCase> {};

// No wire is built and no memory measured: the sizes come from the row, and the one question
// decideFit may ask back is answered by a fake that records it.
TEST_P(ModelFit, DecidesFromTheSizesAlone) {
  const FitCase& c = GetParam();
  FitInput input;
  input.curves = c.curves;
  input.tubesWanted = c.tubesWanted;
  input.bytesWithTubes = c.withTubes;
  input.bytesWithoutTubes = c.withoutTubes;
  input.availableBytes = c.available;
  input.reserveBytes = c.reserve;
  input.bytesPerExtraThread = c.perThread;
  // Each budget the callback is asked about. The lambda holds a reference to this vector, so it
  // has to outlive the call of decideFit.
  std::vector<std::uint64_t> asked;
  input.leadingCurvesThatFit = [&asked](std::uint64_t budget) {
    asked.push_back(budget);
    return oneMiBPerCurve(budget);
  };
  const FitDecision d = decideFit(input);
  EXPECT_EQ(d.outcome, c.outcome);
  EXPECT_EQ(d.curves, c.kept);
  EXPECT_EQ(d.tubes, c.tubes);
  EXPECT_EQ(d.maxThreads, c.maxThreads);
  EXPECT_EQ(d.message, c.message);
  // The leading curves are asked for only when they are what is built, with the model's budget.
  if (c.outcome == FitOutcome::leadingCurves) {
    // A vector of one element, so a second call fails as well as a wrong budget. The comparison
    // before the subtraction matters because the sizes are unsigned: 20 MiB less a reserve of 30
    // would wrap round to a huge budget instead of 0.
    EXPECT_EQ(asked, (std::vector<std::uint64_t>{c.available > c.reserve ? c.available - c.reserve : 0}));
  } else {
    EXPECT_TRUE(asked.empty());
  }
}

const std::uint64_t M = kMiB;
// The decision is made on bytes while the messages round: a need of 10 MiB and one byte does not
// fit into 10 MiB, though both are told as 10 MiB, and 5.5 MiB are told as 6 but hold only 5
// curves. A need equal to the budget fits.
INSTANTIATE_TEST_SUITE_P(
    Budgets, ModelFit,
    testing::Values(
        FitCase{"TubesFit", 3, true, 10 * M, 2 * M, 64 * M, 0, 0, FitOutcome::allWithTubes, 3, true, 0, ""},
        FitCase{"TubesFitExactly", 3, true, 10 * M, 2 * M, 10 * M, 0, 0, FitOutcome::allWithTubes, 3, true, 0, ""},
        FitCase{"TubesOneByteShort", 3, true, 10 * M + 1, 2 * M, 10 * M, 0, 0, FitOutcome::allWithoutTubes, 3, false,
                0,
                "the model of all 3 curves with tubes needs about 10 MiB, more than the 10 MiB of memory "
                "available; every curve is shown, without tubes"},
        FitCase{"OnlyTheSamplesFit", 3, true, 10 * M, 2 * M, 5 * M, 0, 0, FitOutcome::allWithoutTubes, 3, false, 0,
                "the model of all 3 curves with tubes needs about 10 MiB, more than the 5 MiB of memory available; "
                "every curve is shown, without tubes"},
        FitCase{"NotEvenTheSamplesFit", 12, true, 60 * M, 12 * M, 5 * M + M / 2, 0, 0, FitOutcome::leadingCurves, 5,
                false, 0,
                "the model of all 12 curves needs about 12 MiB even without tubes, more than the 6 MiB of memory "
                "available; only the first 5 curves are shown"},
        FitCase{"NoTubesWantedAndTheyFit", 3, false, 0, 2 * M, 5 * M, 0, 0, FitOutcome::allWithoutTubes, 3, false, 0,
                ""},
        FitCase{"NoTubesWantedAndNotAllFit", 12, false, 0, 12 * M, 7 * M, 0, 0, FitOutcome::leadingCurves, 7, false, 0,
                "the model of all 12 curves needs about 12 MiB, more than the 7 MiB of memory available; only the "
                "first 7 curves are shown"},
        // The reserve comes off the top: 20 MiB available less 15 leave 5 for the model.
        FitCase{"ReserveLeavesOnlyTheSamples", 3, true, 10 * M, 2 * M, 20 * M, 15 * M, 0, FitOutcome::allWithoutTubes,
                3, false, 0,
                "the model of all 3 curves with tubes needs about 10 MiB, more than the 5 MiB of memory available; "
                "every curve is shown, without tubes"},
        FitCase{"ReserveLargerThanWhatIsAvailable", 3, true, 10 * M, 2 * M, 20 * M, 30 * M, 0,
                FitOutcome::leadingCurves, 0, false, 0,
                "the model of all 3 curves needs about 2 MiB even without tubes, more than the 0 MiB of memory "
                "available; only the first 0 curves are shown"},
        FitCase{"NoCurvesNeedNothing", 0, true, 0, 0, 0, 0, 0, FitOutcome::allWithTubes, 0, true, 0, ""},
        // Below a MiB the sizes are told in KiB, rounded up: a small wire never needs "0 MiB".
        FitCase{"SmallWireInNoRoom", 2, true, 40 * 1024 + 1, 3 * 1024, 8 * M, 9 * M, 0, FitOutcome::leadingCurves, 0,
                false, 0,
                "the model of all 2 curves needs about 3 KiB even without tubes, more than the 0 MiB of memory "
                "available; only the first 0 curves are shown"},
        FitCase{"SmallWireInLittleRoom", 2, true, 40 * 1024, 3 * 1024, 9 * M + 20 * 1024, 9 * M, 0,
                FitOutcome::allWithoutTubes, 2, false, 0,
                "the model of all 2 curves with tubes needs about 40 KiB, more than the 20 KiB of memory available; "
                "every curve is shown, without tubes"},
        // Threads are paid from what the model leaves: 64 - 10 = 54 MiB pay for 6 more at 8 MiB.
        FitCase{"LeftoverPaysForThreads", 3, true, 10 * M, 2 * M, 64 * M, 0, 8 * M, FitOutcome::allWithTubes, 3, true, 7,
                ""},
        FitCase{"LeftoverOfTheSamplesPaysForThreads", 3, true, 10 * M, 2 * M, 9 * M, 0, 2 * M,
                FitOutcome::allWithoutTubes, 3, false, 4,
                "the model of all 3 curves with tubes needs about 10 MiB, more than the 9 MiB of memory available; "
                "every curve is shown, without tubes"},
        FitCase{"NoLeftoverOneThread", 3, true, 10 * M, 2 * M, 10 * M, 0, 8 * M, FitOutcome::allWithTubes, 3, true, 1,
                ""},
        FitCase{"LeadingCurvesOnOneThread", 12, true, 60 * M, 12 * M, 400 * M / 100, 0, M / 4,
                FitOutcome::leadingCurves, 4, false, 1,
                "the model of all 12 curves needs about 12 MiB even without tubes, more than the 4 MiB of memory "
                "available; only the first 4 curves are shown"}),
    [](const testing::TestParamInfo<FitCase>& row) { return std::string(row.param.name); });

// More memory never keeps fewer curves, nor drops tubes it kept: swept across the budget, with
// and without threads to pay for.
TEST(ModelFitSweep, MoreMemoryNeverKeepsLess) {
  // Once with threads that cost nothing and once at 72 MiB each, where the leftover pays for some
  // threads at some budgets and for none at others.
  for (const std::uint64_t perThread : {std::uint64_t{0}, 72 * kMiB}) {
    // Both start afresh for each price, since the sweep goes back to no memory at all.
    std::size_t keptBefore = 0;
    bool tubesBefore = false;
    // With 20 MiB in reserve the budget stays 0 up to 20 MiB available; all the samples fit from
    // 120 MiB and the tubes from 320. The steps of half a MiB land on each of these borders
    // exactly.
    for (std::uint64_t available = 0; available <= 400 * kMiB; available += kMiB / 2) {
      FitInput input;
      input.curves = 100;
      input.bytesWithTubes = 300 * kMiB;
      input.bytesWithoutTubes = 100 * kMiB;
      input.availableBytes = available;
      input.reserveBytes = 20 * kMiB;
      input.bytesPerExtraThread = perThread;
      // Agrees with the 100 MiB given for all 100 curves without tubes. A fake that promised more
      // curves per MiB could make the count fall where the whole wire begins to fit.
      input.leadingCurvesThatFit = oneMiBPerCurve;
      const FitDecision d = decideFit(input);
      EXPECT_GE(d.curves, keptBefore) << available;
      // Reads as an implication: if the step before had tubes, this one must have them too.
      EXPECT_TRUE(d.tubes || !tubesBefore) << available;
      if (perThread > 0) {
        // Only the lower bound is checked, because the thread count may fall as memory grows: at
        // 319.5 MiB the samples leave 199.5, enough for two extra threads, while at 320 the tubes
        // are kept and nothing is left.
        EXPECT_GE(d.maxThreads, 1u) << available;
      }
      keptBefore = d.curves;
      tubesBefore = d.tubes;
    }
    // The sweep has to end with everything kept; otherwise a decideFit that kept nothing at any
    // budget would pass the comparisons above.
    EXPECT_EQ(keptBefore, 100u);
    EXPECT_TRUE(tubesBefore);
  }
}

// The path: a model whose frame holds more samples than a frame has time for, or whose samples
// do not fit, takes the compact store by size; a forced path holds whatever the sizes. The
// store's first k curves need k * 0.1 MiB here, 10 MiB for all 100.
struct PathCase {
  const char* name;
  PathChoice choice;
  // samples equal to frameSamples still takes the model; one more takes the store. The other three
  // are bytes.
  std::uint64_t samples, frameSamples, withoutTubes, available, storeBytes;
  FitOutcome outcome;
  // Out of 100 curves. The fake store holds ten per MiB, so 4 MiB keep 40.
  std::size_t kept;
  const char* message;
};

void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

class PathFit : public testing::TestWithParam<PathCase> {};

TEST_P(PathFit, DecidesFromTheSizesAlone) {
  const PathCase& c = GetParam();
  FitInput input;
  input.curves = 100;
  input.tubesWanted = false;
  input.bytesWithoutTubes = c.withoutTubes;
  input.availableBytes = c.available;
  // In proportion to the row's own size: 40 MiB of the 80 needed give 50 of the 100 curves.
  // Multiplying first keeps the integer division from rounding the share down to 0.
  input.leadingCurvesThatFit = [&](std::uint64_t budget) { return static_cast<std::size_t>(budget * 100 / c.withoutTubes); };
  input.path = c.choice;
  input.samples = c.samples;
  input.frameSamples = c.frameSamples;
  input.storeBytes = c.storeBytes;
  input.leadingCurvesInStore = [](std::uint64_t budget) { return static_cast<std::size_t>(budget * 10 / kMiB); };
  const FitDecision d = decideFit(input);
  EXPECT_EQ(d.outcome, c.outcome);
  // The expected path follows from the outcome, so a row cannot state two that contradict each
  // other.
  const bool store = c.outcome == FitOutcome::compactStore || c.outcome == FitOutcome::leadingCurvesInStore;
  EXPECT_EQ(d.path, store ? WirePath::store : WirePath::model);
  EXPECT_EQ(d.curves, c.kept);
  EXPECT_FALSE(d.tubes);
  EXPECT_EQ(d.message, c.message);
}

// The forced rows show that a choice is not traded for the better fit: with 40 MiB the model is
// cut to 50 curves, although the store of all 100 would need only 10 MiB.
INSTANTIATE_TEST_SUITE_P(
    Paths, PathFit,
    testing::Values(
        PathCase{"SmallBySize", PathChoice::bySize, 1000, 262144, 2 * M, 64 * M, 10 * M, FitOutcome::allWithoutTubes,
                 100, ""},
        PathCase{"AFrameFullBySize", PathChoice::bySize, 262144, 262144, 2 * M, 64 * M, 10 * M,
                 FitOutcome::allWithoutTubes, 100, ""},
        PathCase{"OneSampleMoreBySize", PathChoice::bySize, 262145, 262144, 2 * M, 64 * M, 10 * M,
                 FitOutcome::compactStore, 100, ""},
        PathCase{"SamplesDoNotFitBySize", PathChoice::bySize, 1000, 262144, 80 * M, 64 * M, 10 * M,
                 FitOutcome::compactStore, 100, ""},
        PathCase{"NotEvenTheStoreFitsBySize", PathChoice::bySize, 1000, 262144, 80 * M, 4 * M, 10 * M,
                 FitOutcome::leadingCurvesInStore, 40,
                 "the compact store of all 100 curves needs about 10 MiB, more than the 4 MiB of memory available; "
                 "only the first 40 curves are shown"},
        PathCase{"ForcedModel", PathChoice::model, 10000000, 262144, 2 * M, 64 * M, 10 * M,
                 FitOutcome::allWithoutTubes, 100, ""},
        PathCase{"ForcedModelKeepsItsLeadingCurves", PathChoice::model, 1000, 262144, 80 * M, 40 * M, 10 * M,
                 FitOutcome::leadingCurves, 50,
                 "the model of all 100 curves needs about 80 MiB, more than the 40 MiB of memory available; only the "
                 "first 50 curves are shown"},
        PathCase{"ForcedStore", PathChoice::store, 1000, 262144, 2 * M, 64 * M, 10 * M, FitOutcome::compactStore, 100,
                 ""},
        PathCase{"ForcedStoreOfExactlyTheMemory", PathChoice::store, 1000, 262144, 2 * M, 10 * M, 10 * M,
                 FitOutcome::compactStore, 100, ""},
        PathCase{"ForcedStoreThatDoesNotFit", PathChoice::store, 1000, 262144, 2 * M, 5 * M, 10 * M,
                 FitOutcome::leadingCurvesInStore, 50,
                 "the compact store of all 100 curves needs about 10 MiB, more than the 5 MiB of memory available; "
                 "only the first 50 curves are shown"}),
    [](const testing::TestParamInfo<PathCase>& row) { return std::string(row.param.name); });

// By size too, more memory never keeps fewer curves: from the store's leading curves, to all
// of them, to the model of all.
TEST(ModelFitSweep, MoreMemoryNeverKeepsLessBySize) {
  // The count climbs by the store's ten curves per MiB up to 10 MiB and then has to stay at 100,
  // also where the samples of the whole model begin to fit at 100 MiB.
  std::size_t keptBefore = 0;
  for (std::uint64_t available = 0; available <= 400 * kMiB; available += kMiB / 4) {
    FitInput input;
    input.curves = 100;
    input.tubesWanted = false;
    input.bytesWithoutTubes = 100 * kMiB;
    input.availableBytes = available;
    input.leadingCurvesThatFit = oneMiBPerCurve;
    input.path = PathChoice::bySize;
    // The same at every step, so the available memory is the one thing that changes.
    input.samples = 1000;
    input.frameSamples = kFrameSampleBudget;
    input.storeBytes = 10 * kMiB;
    input.leadingCurvesInStore = [](std::uint64_t budget) { return static_cast<std::size_t>(budget * 10 / kMiB); };
    const FitDecision d = decideFit(input);
    EXPECT_GE(d.curves, keptBefore) << available;
    keptBefore = d.curves;
  }
  EXPECT_EQ(keptBefore, 100u);
}

}  // namespace

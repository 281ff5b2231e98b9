#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "model_memory.h"
#include "sanitized_build.h"
#include "wire_build.h"
#include "wire_model.h"

namespace {

// Exact bits, NaN included: a parallel build must not differ from the reference anywhere.
template <class T>
::testing::AssertionResult sameBits(const std::vector<T>& a, const std::vector<T>& b) {
  if (a.size() != b.size()) return ::testing::AssertionFailure() << a.size() << " vs " << b.size() << " entries";
  if (!a.empty() && std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) != 0) {
    return ::testing::AssertionFailure() << "the bits differ";
  }
  return ::testing::AssertionSuccess();
}

template <class T>
::testing::AssertionResult sameBits(const std::vector<std::vector<T>>& a, const std::vector<std::vector<T>>& b) {
  if (a.size() != b.size()) return ::testing::AssertionFailure() << a.size() << " vs " << b.size() << " lists";
  for (std::size_t i = 0; i < a.size(); ++i) {
    ::testing::AssertionResult r = sameBits(a[i], b[i]);
    if (!r) return r << " in list " << i;
  }
  return ::testing::AssertionSuccess();
}

void expectSameCurve(const WireModel& built, const WireModel& reference, std::size_t i, bool tubes) {
  SCOPED_TRACE("curve " + std::to_string(i));
  EXPECT_TRUE(sameBits(built.polylines[i], reference.polylines[i]));
  EXPECT_TRUE(sameBits(built.samples[i], reference.samples[i]));
  const TubeMesh& t = built.tubes[i];
  if (!tubes) {
    EXPECT_TRUE(t.path.empty() && t.contour.empty() && t.contours.empty() && t.normals.empty());
    return;
  }
  const TubeMesh& r = reference.tubes[i];
  EXPECT_TRUE(sameBits(t.path, r.path));
  EXPECT_TRUE(sameBits(t.contour, r.contour));
  EXPECT_TRUE(sameBits(t.contours, r.contours));
  EXPECT_TRUE(sameBits(t.normals, r.normals));
}

// A smooth random walk per curve (a small linear congruential generator keeps it the same
// everywhere), curve lengths cycling through 0..`longest` points.
std::vector<Polyline> walks(std::size_t curves, std::size_t longest) {
  std::vector<Polyline> wire(curves);
  std::uint64_t state = 12345;
  const auto unit = [&state] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>(state >> 11) * 0x1.0p-53 - 0.5;
  };
  for (std::size_t c = 0; c < curves; ++c) {
    Vec3d p{unit(), unit(), unit()};
    for (std::size_t i = 0; i < (c * 7) % (longest + 1); ++i) {
      wire[c].push_back(p);
      p = {p.x + 0.05 * unit(), p.y + 0.05 * unit(), p.z + 0.05 * unit()};
    }
  }
  return wire;
}

struct WireCase {
  const char* name;
  std::vector<Polyline> polylines;
  std::vector<PointConstraint> constraints;
};

void PrintTo(const WireCase& c, std::ostream* os) { *os << c.name; }

std::vector<WireCase> wireCases() {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  return {
      {"NoCurves", {}, {}},
      {"OneEmptyCurve", {{}}, {}},
      {"ShortCurves", {{}, {{1, 2, 3}}, {{0, 0, 0}, {1, 1, 1}}, {}, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}}, {}},
      // Repeated points give zero steps; a straight run along y turns the sweep's up vector.
      {"Degenerate",
       {{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
        {{0, 0, 0}, {0, 1, 0}, {0, 2, 0}, {0, 2, 0}, {0, 3, 0}},
        {{1e300, -1e300, 0}, {-1e300, 1e300, 0}, {1e-300, 0, 0}},
        {{0, 0, 0}, {nan, 0, 0}, {1, 1, 1}}},
       {}},
      {"ManyCurvesOfMixedLength", walks(120, 40), {}},
      // Constraints move points across curve boundaries before any curve is built.
      {"Constrained", walks(40, 12), {{{3, 0.0}, {70, 0.5}, {90, 0.5}}, {{100, 0.0}, {3, 2.0}}, {{5000, 0.0}}}},
  };
}

class ParallelBuild : public ::testing::TestWithParam<std::tuple<WireCase, unsigned, bool>> {};

TEST_P(ParallelBuild, IsBitForBitTheSingleThreadModel) {
  const auto& [wire, threads, tubes] = GetParam();
  const WireModel reference(wire.polylines, wire.constraints, 20, 2.0);

  WireBuildOptions options;
  options.threads = threads;
  options.tubes = tubes;
  bool cancelled = true;
  const WireModel built = buildWireModel(wire.polylines, wire.constraints, 20, 2.0, options, &cancelled);

  EXPECT_FALSE(cancelled);
  EXPECT_EQ(built.samplesPerSegment, 20);
  EXPECT_EQ(built.parameter, 2.0);
  EXPECT_EQ(built.constraints.size(), wire.constraints.size());
  ASSERT_EQ(built.polylines.size(), reference.polylines.size());
  ASSERT_EQ(built.samples.size(), reference.samples.size());
  ASSERT_EQ(built.tubes.size(), reference.tubes.size());
  for (std::size_t i = 0; i < reference.polylines.size(); ++i) expectSameCurve(built, reference, i, tubes);
}

INSTANTIATE_TEST_SUITE_P(
    Wires, ParallelBuild,
    ::testing::Combine(::testing::ValuesIn(wireCases()), ::testing::Values(0u, 1u, 2u, 3u, 8u, 64u), ::testing::Bool()),
    [](const ::testing::TestParamInfo<ParallelBuild::ParamType>& param) {
      return std::string(std::get<0>(param.param).name) + "_" + std::to_string(std::get<1>(param.param)) + "Threads" +
             (std::get<2>(param.param) ? "" : "_SamplesOnly");
    });

// Progress reports and cancelling, on one worker and on several.
class BuildProgress : public ::testing::TestWithParam<unsigned> {
 protected:
  const std::vector<Polyline> wire = walks(200, 30);
};

// Holds every thread that comes to curve `at` or later until a progress call opens the gate,
// so reports and cancels come while curves are left however the threads are scheduled. The
// threads before `at` run freely, so the reports reach `at`. For a cancel, a thread let through
// waits the moment more until the build has stored the cancel, which the progress call that
// opened the gate asks for as it returns. (On one thread the gate opens before `at`, or the
// thread would wait for itself: it waits a minute at most.)
class CurveGate {
 public:
  enum class Then { go, waitForCancel };
  CurveGate(std::size_t at, Then then) : at_(at), then_(then) {}
  void hold(std::size_t curve, const std::atomic<bool>& cancelled) {
    if (curve < at_) return;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      if (!opened_.wait_for(lock, std::chrono::minutes(1), [this] { return open_; })) return;
    }
    if (then_ == Then::waitForCancel)
      while (!cancelled.load()) std::this_thread::yield();
  }
  void open() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      open_ = true;
    }
    opened_.notify_all();
  }
  std::function<void(std::size_t, const std::atomic<bool>&)> hook() {
    return [this](std::size_t curve, const std::atomic<bool>& cancelled) { hold(curve, cancelled); };
  }

 private:
  std::size_t at_;
  Then then_;
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
};

TEST_P(BuildProgress, ReportsRiseToTheTotalOnTheCallingThread) {
  WireBuildOptions options;
  options.threads = GetParam();
  options.progressInterval = std::chrono::milliseconds(0);
  std::vector<std::size_t> reports;
  bool onCaller = true;
  const std::thread::id caller = std::this_thread::get_id();
  CurveGate gate(100, CurveGate::Then::go);
  options.beforeCurve = gate.hook();
  options.progress = [&](std::size_t built, std::size_t total) {
    EXPECT_EQ(total, wire.size());
    onCaller = onCaller && std::this_thread::get_id() == caller;
    reports.push_back(built);
    gate.open();
    return true;
  };
  bool cancelled = true;
  const WireModel model = buildWireModel(wire, {}, 20, 2.0, options, &cancelled);
  EXPECT_FALSE(cancelled);
  EXPECT_EQ(model.samples.size(), wire.size());
  EXPECT_TRUE(onCaller);
  EXPECT_FALSE(reports.empty());
  for (std::size_t i = 1; i < reports.size(); ++i) EXPECT_LE(reports[i - 1], reports[i]);
  for (const std::size_t r : reports) EXPECT_LE(r, wire.size());
}

TEST_P(BuildProgress, CancelKeepsTheLeadingCurvesBuiltAndNothingElse) {
  WireBuildOptions options;
  options.threads = GetParam();
  options.progressInterval = std::chrono::milliseconds(0);
  CurveGate gate(100, CurveGate::Then::waitForCancel);
  options.beforeCurve = gate.hook();
  options.progress = [&gate](std::size_t built, std::size_t) {
    if (built < 5) return true;
    gate.open();
    return false;
  };
  bool cancelled = false;
  const WireModel model = buildWireModel(wire, {}, 20, 2.0, options, &cancelled);
  EXPECT_TRUE(cancelled);
  const std::size_t kept = model.polylines.size();
  EXPECT_LT(kept, wire.size());
  ASSERT_EQ(model.samples.size(), kept);
  ASSERT_EQ(model.tubes.size(), kept);
  const std::vector<Polyline> leading(wire.begin(), wire.begin() + static_cast<std::ptrdiff_t>(kept));
  const WireModel reference(leading, {}, 20, 2.0);
  for (std::size_t i = 0; i < kept; ++i) expectSameCurve(model, reference, i, true);
}

// A report counts finished leading curves only, so a cancel right after it keeps at least as
// many; on one thread exactly as many, as no curve is in progress while it reports.
TEST_P(BuildProgress, ACancelKeepsEveryCurveTheLastReportCounted) {
  for (const std::size_t stopAt : {std::size_t{1}, std::size_t{5}, std::size_t{60}, std::size_t{180}}) {
    SCOPED_TRACE(stopAt);
    WireBuildOptions options;
    options.threads = GetParam();
    options.progressInterval = std::chrono::milliseconds(0);
    std::size_t lastReport = 0;
    CurveGate gate(stopAt + 10, CurveGate::Then::waitForCancel);
    options.beforeCurve = gate.hook();
    options.progress = [&](std::size_t built, std::size_t) {
      lastReport = built;
      if (built < stopAt) return true;
      gate.open();
      return false;
    };
    bool cancelled = false;
    const WireModel model = buildWireModel(wire, {}, 20, 2.0, options, &cancelled);
    ASSERT_TRUE(cancelled);
    EXPECT_GE(lastReport, stopAt);
    EXPECT_LT(model.polylines.size(), wire.size());
    if (GetParam() == 1) {
      EXPECT_EQ(lastReport, stopAt);
      EXPECT_EQ(model.polylines.size(), lastReport);
    } else {
      EXPECT_GE(model.polylines.size(), lastReport);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Threads, BuildProgress, ::testing::Values(1u, 2u, 4u));

}  // namespace

namespace {

// The memory worker threads fill comes from their own allocator arenas; it must get the huge-page
// advice as the calling thread's heap does. Run in a fresh process (a death test re-runs the
// program), so no memory an earlier test touched is handed out again.
TEST(ParallelBuildMemory, WorkersFillHugePages) {
  {
    const ModelHeap probe(ModelHeap::kMinBytes, true);
    if (!probe.active()) GTEST_SKIP() << "no huge-page placement here (kernel, allocator or sanitizer)";
  }
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::vector<Polyline> wire = walks(120, 100);
  EXPECT_EXIT(
      {
        WireBuildOptions options;
        options.threads = 4;
        const double before = static_cast<double>(anonymousHugePageBytes());
        const WireModel model = buildWireModel(wire, {}, 20, 2.0, options);
        std::size_t bytes = 0;
        for (const TubeMesh& t : model.tubes) {
          for (const auto& ring : t.contours) bytes += ring.size() * sizeof(Vec3f);
          for (const auto& ring : t.normals) bytes += ring.size() * sizeof(Vec3f);
        }
        const double share = (static_cast<double>(anonymousHugePageBytes()) - before) / static_cast<double>(bytes);
        std::fprintf(stderr, "share of the rings in huge pages: %.2f\n", share);
        std::_Exit(share >= 0.5 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "share of the rings in huge pages");
}

}  // namespace

namespace {

// Builds `wire` on four workers with `room` bytes of address space left and ends the process:
// 0 when the build ran out of memory and said so with bad_alloc, 1 when it did not run out.
[[noreturn]] void buildWithRoom(const std::vector<Polyline>& wire, rlim_t room) {
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  unsigned long pages = 0;
  if (statm == nullptr || std::fscanf(statm, "%lu", &pages) != 1) std::_Exit(2);
  std::fclose(statm);
  rlimit limit{};
  limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + room;
  if (setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(3);
  WireBuildOptions options;
  options.threads = 4;
  try {
    const WireModel model = buildWireModel(wire, {}, 20, 2.0, options);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "out of memory, reported to the caller\n");
    std::_Exit(0);
  }
  std::_Exit(1);
}

// Running out of memory on a worker ends the build with bad_alloc on the calling thread, after
// every worker has stopped: no crash, no hang. In a fresh process under an address-space limit.
TEST(ParallelBuildMemory, RunningOutOfMemoryReachesTheCaller) {
  if (kSanitizedBuild) GTEST_SKIP() << "sanitizers reserve more address space than any limit allows";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::vector<Polyline> wire = walks(400, 200);  // about 1 GB with tubes
  EXPECT_EXIT(buildWithRoom(wire, rlim_t{400} << 20), ::testing::ExitedWithCode(0),
              "out of memory, reported to the caller");
}

}  // namespace

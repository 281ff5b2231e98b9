/*
 * Checks that runParts hands out each part once, carries a part's exception to the caller, and
 * stops when the poll answers false. Parts record what they did in counters the test reads once
 * runParts has returned or thrown. Those counters are atomic wherever several threads may run
 * parts, and plain where a single thread is asked for.
 */
#include "thread_runner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

struct RunCase {
  std::size_t parts;
  unsigned threads;
  bool polled;
};

class RunPartsTest : public ::testing::TestWithParam<RunCase> {};

TEST_P(RunPartsTest, EveryPartRunsExactlyOnce) {
  const RunCase c = GetParam();
  // One counter per part, so a part run twice shows as clearly as one skipped.
  std::vector<std::atomic<int>> runs(c.parts);
  RunOptions options;
  options.threads = c.threads;
  if (c.polled) options.poll = [] { return true; };
  const bool all = runParts(c.parts, [&](std::size_t part) { runs[part].fetch_add(1); }, options);
  EXPECT_TRUE(all);
  for (std::size_t i = 0; i < c.parts; ++i) EXPECT_EQ(runs[i].load(), 1) << "part " << i;
}

// The edges: no parts at all, more threads than parts (64 for 5), and a thread count of 0, which
// must still run all three parts.
INSTANTIATE_TEST_SUITE_P(Shapes, RunPartsTest,
                         ::testing::Values(RunCase{0, 4, false}, RunCase{1, 4, false}, RunCase{7, 1, false},
                                           RunCase{1000, 3, false}, RunCase{5, 64, false}, RunCase{1000, 1, true},
                                           RunCase{1000, 4, true}, RunCase{3, 0, false}));

// The other parts wait until part 3 has started, so the failure comes while parts are left
// however the threads are scheduled.
TEST(RunParts, TheFirstFailureReachesTheCallerAfterTheRunningPartsHaveFinished) {
  std::atomic<int> finished{0};
  std::atomic<bool> failing{false};
  RunOptions options;
  options.threads = 4;
  EXPECT_THROW(runParts(
                   64,
                   [&](std::size_t part) {
                     if (part == 3) {
                       failing.store(true);
                       throw std::runtime_error("part 3");
                     }
                     // The deadline keeps a run in which part 3 never starts from hanging: part 0
                     // would otherwise wait forever.
                     const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
                     while (!failing.load() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
                     std::this_thread::sleep_for(std::chrono::milliseconds(2));
                     finished.fetch_add(1);
                   },
                   options),
               std::runtime_error);
  // Read right after the throw; the 20 ms that follow are ten times a part's own sleep, so a part
  // still running would raise the count.
  const int seen = finished.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(finished.load(), seen) << "a part was still running after runParts returned";
  EXPECT_LT(seen, 63) << "parts kept being handed out after the failure";
}

// One thread is the calling thread: it runs the parts in order and polls between them, so a
// poll sees exactly the parts before it finished.
TEST(RunParts, OneThreadWithAPollRunsThePartsOnTheCallingThread) {
  const std::thread::id caller = std::this_thread::get_id();
  std::vector<std::size_t> order;
  std::vector<std::size_t> seenByPoll;
  bool onCaller = true;
  RunOptions options;
  options.threads = 1;
  options.interval = std::chrono::milliseconds(0);
  // With an interval of 0 the poll comes before every part. The seventh call sees six parts done
  // and answers false, so parts 6 to 9 never run.
  options.poll = [&] {
    seenByPoll.push_back(order.size());
    return order.size() < 6;
  };
  EXPECT_FALSE(runParts(
      10,
      [&](std::size_t part) {
        onCaller = onCaller && std::this_thread::get_id() == caller;
        order.push_back(part);
      },
      options));
  EXPECT_TRUE(onCaller);
  EXPECT_EQ(order, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(seenByPoll, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5, 6}));
}

TEST(RunParts, APollThatAnswersFalseStopsTheRun) {
  for (const unsigned threads : {1u, 3u}) {
    std::atomic<int> ran{0};
    RunOptions options;
    options.threads = threads;
    options.interval = std::chrono::milliseconds(1);
    options.poll = [&] { return ran.load() < 5; };
    // The sleeps alone add up to 20 s on one thread, nearly 7 s on three, so the poll answers
    // false long before the parts run out. Parts may pass 5 before a poll notices, hence the loose
    // bound on the count.
    const bool all = runParts(
        100000,
        [&](std::size_t) {
          ran.fetch_add(1);
          std::this_thread::sleep_for(std::chrono::microseconds(200));
        },
        options);
    EXPECT_FALSE(all) << threads << " threads";
    EXPECT_LT(ran.load(), 100000) << threads << " threads";
  }
}

}  // namespace

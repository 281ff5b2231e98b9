// availableMemoryBytes: what /proc/meminfo and the cgroup memory limits leave, read from
// small fixture trees laid out as /proc and /sys/fs/cgroup are, and on this machine.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "memory_budget.h"

namespace {

// The expected result when no source gives a figure: an empty tree, or a MemAvailable line whose
// value is not a number. As the largest 64-bit value it cannot be mistaken for a full machine,
// which would be 0.
constexpr std::uint64_t kUnknown = std::numeric_limits<std::uint64_t>::max();
// The kB figures of /proc/meminfo count 1024 bytes each, while the cgroup files hold plain bytes.
constexpr std::uint64_t kKiB = 1024;

// MemFree and SwapTotal differ from MemAvailable and SwapFree, so adding up the wrong lines gives
// another sum than the expected 1000024 kB.
const char* const kMeminfo =
    "MemTotal:        2048000 kB\n"
    "MemFree:           10000 kB\n"
    "MemAvailable:    1000000 kB\n"
    "SwapTotal:         65536 kB\n"
    "SwapFree:             24 kB\n";

struct Case {
  const char* name;
  // Paths carry no leading slash, because joining an absolute path to the root would replace the
  // root. A file left out of the list is absent from the tree, which is itself part of the case.
  std::vector<std::pair<std::string, std::string>> files;  // path below the root, content
  std::uint64_t expected;
};

// Each case expects the least that any of its sources leaves. A limit leaves itself minus the
// usage, where inactive file cache does not count as usage: 10000 - (9500 - 6000) = 6500. Both
// ends are clamped: cache of 500 against a usage of 100 leaves the whole 10000, and a usage of
// 1200 against a limit of 1000 leaves 0 instead of wrapping round.
TEST(MemoryBudget, WhatTheKernelAndTheCgroupLimitsLeave) {
  const Case cases[] = {
      {"memory and swap", {{"proc/meminfo", kMeminfo}}, (1000000 + 24) * kKiB},
      {"no swap line", {{"proc/meminfo", "MemTotal: 4 kB\nMemAvailable: 3 kB\n"}}, 3 * kKiB},
      {"nothing readable", {}, kUnknown},
      {"no number after the key", {{"proc/meminfo", "MemAvailable: lots kB\n"}}, kUnknown},
      {"version 2 limit on the process's own group",
       {{"proc/meminfo", kMeminfo},
        {"proc/self/cgroup", "0::/user.slice/app\n"},
        {"sys/fs/cgroup/user.slice/app/memory.max", "1048576\n"},
        {"sys/fs/cgroup/user.slice/app/memory.current", "524288\n"}},
       524288},
      {"version 2 group after version 1 lines",
       {{"proc/self/cgroup", "4:memory:/x\n1:cpu:/\n0::/box\n"},
        {"sys/fs/cgroup/box/memory.max", "3000\n"},
        {"sys/fs/cgroup/box/memory.current", "1000\n"}},
       2000},
      {"version 2 without a limit",
       {{"proc/meminfo", kMeminfo},
        {"proc/self/cgroup", "0::/box\n"},
        {"sys/fs/cgroup/box/memory.max", "max\n"},
        {"sys/fs/cgroup/box/memory.current", "1000\n"}},
       (1000000 + 24) * kKiB},
      {"version 1 limit",
       {{"proc/meminfo", kMeminfo},
        {"sys/fs/cgroup/memory/memory.limit_in_bytes", "7000000\n"},
        {"sys/fs/cgroup/memory/memory.usage_in_bytes", "2500000\n"}},
       4500000},
      {"the smaller of two limits",
       {{"proc/self/cgroup", "0::/\n"},
        {"sys/fs/cgroup/memory.max", "9000\n"},
        {"sys/fs/cgroup/memory.current", "1000\n"},
        {"sys/fs/cgroup/memory/memory.limit_in_bytes", "7000\n"},
        {"sys/fs/cgroup/memory/memory.usage_in_bytes", "2000\n"}},
       5000},
      {"version 2: the group's inactive file cache is room",
       {{"proc/self/cgroup", "0::/box\n"},
        {"sys/fs/cgroup/box/memory.max", "10000\n"},
        {"sys/fs/cgroup/box/memory.current", "9500\n"},
        {"sys/fs/cgroup/box/memory.stat", "anon 1500\nfile 8000\nactive_file 2000\ninactive_file 6000\n"}},
       10000 - (9500 - 6000)},
      {"version 1: the hierarchy's inactive file cache is room",
       {{"sys/fs/cgroup/memory/memory.limit_in_bytes", "10000\n"},
        {"sys/fs/cgroup/memory/memory.usage_in_bytes", "10000\n"},
        {"sys/fs/cgroup/memory/memory.stat", "cache 9000\ninactive_file 1\ntotal_inactive_file 7000\n"}},
       7000},
      {"more inactive cache than usage leaves the whole limit",
       {{"sys/fs/cgroup/memory/memory.limit_in_bytes", "10000\n"},
        {"sys/fs/cgroup/memory/memory.usage_in_bytes", "100\n"},
        {"sys/fs/cgroup/memory/memory.stat", "total_inactive_file 500\n"}},
       10000},
      {"a group using more than its limit",
       {{"proc/meminfo", kMeminfo},
        {"sys/fs/cgroup/memory/memory.limit_in_bytes", "1000\n"},
        {"sys/fs/cgroup/memory/memory.usage_in_bytes", "1200\n"}},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // mkdtemp overwrites the six X in place, so the pattern is a writable string, and it holds the
    // real directory name afterwards.
    std::string pattern = testing::TempDir() + "memory_budget_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path root = pattern;
    for (const auto& [path, content] : c.files) {
      // An ofstream creates no directories, and a failed open would pass silently here.
      std::filesystem::create_directories((root / path).parent_path());
      // The temporary stream closes at the end of the statement, so the content is on disk before
      // it is read back.
      std::ofstream(root / path, std::ios::binary) << content;
    }
    // A mismatch does not leave the loop body, so the tree is still removed and the remaining
    // cases run.
    EXPECT_EQ(availableMemoryBytesBelow(root.string()), c.expected);
    std::filesystem::remove_all(root);
  }
}

// On this machine: never more than the kernel reports available, read here line by line.
TEST(MemoryBudget, ThisMachineLeavesNoMoreThanTheKernelReports) {
  std::ifstream meminfo("/proc/meminfo");
  std::uint64_t available = 0;
  std::uint64_t swap = 0;
  for (std::string line; std::getline(meminfo, line);) {
    std::istringstream fields(line);
    std::string key;
    std::uint64_t kilobytes = 0;
    // The key keeps its colon, and a line without a number leaves kilobytes at 0.
    fields >> key >> kilobytes;
    if (key == "MemAvailable:") available = kilobytes * kKiB;
    if (key == "SwapFree:") swap = kilobytes * kKiB;
  }
  // Zero also covers a /proc/meminfo that cannot be opened.
  if (available == 0) GTEST_SKIP() << "no MemAvailable in /proc/meminfo";
  const std::uint64_t budget = availableMemoryBytes();
  EXPECT_GT(budget, 0u);
  // Other processes allocate and free meanwhile.
  EXPECT_LE(budget, available + swap + (std::uint64_t{256} << 20));
}

}  // namespace

// The status line of a load, against worked examples.
#include <gtest/gtest.h>

#include <string>

#include "load_summary.h"

namespace {

// Checks the text of a load's status line and the comma grouping of its counts against lines
// worked out by hand. Each row pairs a load's totals, open result and reader message with the
// whole line expected, so a changed space, plural or separator fails it. A second table tests the
// digit grouping alone, so a fault there can be told from one in the wording.
struct StatusCase {
  const char* what;
  std::string name;
  // Filled by position, so reordering the fields of LoadTotals changes what each row means. Rows
  // that stop early leave the remaining fields at their defaults.
  LoadTotals totals;
  // When false, the line is just the name and the problem, without counts; when true, a problem
  // follows the counts after "; ".
  bool opened;
  std::string problem;
  std::string expected;
};

TEST(LoadStatusLine, WorkedExamples) {
  // The fifth total is in seconds and is shown as rounded milliseconds: 0.0004 gives 0 ms, 0.0005
  // gives 1 ms. "mapped" appears only if every store is mapped: with one of two it is left out.
  const StatusCase cases[] = {
      {"the example helix", "helix.cve", {0, 1, 120, 2381, 0.0042}, true, "",
       "helix.cve: 1 curve, 120 points, 2,381 samples, 4 ms"},
      {"singular point and sample", "p.cve", {0, 1, 1, 1, 0.0}, true, "", "p.cve: 1 curve, 1 point, 1 sample, 0 ms"},
      {"nothing read", "e.cve", {0, 0, 0, 0, 0.0004}, true, "", "e.cve: 0 curves, 0 points, 0 samples, 0 ms"},
      {"half a millisecond rounds up", "h.cve", {0, 2, 6, 78, 0.0005}, true, "",
       "h.cve: 2 curves, 6 points, 78 samples, 1 ms"},
      {"millions and a long load", "big.cve", {0, 12000, 1000000, 19000000, 1234.5678}, true, "",
       "big.cve: 12,000 curves, 1,000,000 points, 19,000,000 samples, 1,234,568 ms"},
      {"a group", "four.grp", {4, 5, 600, 11000, 0.04}, true, "",
       "four.grp: 4 files, 5 curves, 600 points, 11,000 samples, 40 ms"},
      {"a group of one", "one.grp", {1, 1, 3, 39, 0.001}, true, "",
       "one.grp: 1 file, 1 curve, 3 points, 39 samples, 1 ms"},
      {"the reader's message follows", "bad.cve", {0, 1, 3, 39, 0.002}, true, "line 5: expected a number",
       "bad.cve: 1 curve, 3 points, 39 samples, 2 ms; line 5: expected a number"},
      {"a file that could not be opened", "gone.cve", {0, 0, 0, 0, 0.0}, false,
       "cannot open: No such file or directory", "gone.cve: cannot open: No such file or directory"},
      {"a mapped compact store", "whole.tck", {0, 1000000, 118000000, 0, 0.85, 1, 1, 0}, true, "",
       "whole.tck: 1,000,000 curves, 118,000,000 points, 850 ms, compact store, mapped"},
      {"an owned compact store", "whole.trk", {0, 1, 2, 0, 0.0, 1, 0, 0}, true, "",
       "whole.trk: 1 curve, 2 points, 0 ms, compact store"},
      {"a group of stores, one mapped", "set.grp", {2, 3, 9, 0, 0.002, 2, 1, 0}, true, "",
       "set.grp: 2 files, 3 curves, 9 points, 2 ms, compact store"},
      {"a store copied, and why", "big.tck", {0, 1, 2, 0, 0.0, 1, 0, 0, "big-endian data"}, true, "",
       "big.tck: 1 curve, 2 points, 0 ms, compact store, copied: big-endian data"},
      {"a group of stores, one copied", "set.grp", {2, 3, 9, 0, 0.002, 2, 1, 0, "parsed points"}, true, "",
       "set.grp: 2 files, 3 curves, 9 points, 2 ms, compact store, 1 of 2 copied: parsed points"},
      {"stores beside a model", "3 files", {0, 4, 40, 58, 0.012, 2, 2, 1}, true, "line 1: x",
       "3 files: 4 curves, 40 points, 58 samples, 12 ms, 2 in compact stores, mapped; line 1: x"},
  };
  for (const StatusCase& c : cases) {
    // EXPECT lets the remaining rows run after a mismatch, and `what` names the row that failed.
    EXPECT_EQ(loadStatusLine(c.name, c.totals, c.opened, c.problem), c.expected) << c.what;
  }
}

TEST(GroupedCount, ThreeDigitGroups) {
  // Both sides of the first comma (999 and 1000), a full leading group that must get no comma
  // before it (100,000), and the largest 64-bit value.
  const std::pair<std::uint64_t, const char*> cases[] = {
      {0, "0"},           {7, "7"},           {999, "999"},
      {1000, "1,000"},    {2381, "2,381"},    {100000, "100,000"},
      {1234567, "1,234,567"}, {18446744073709551615ull, "18,446,744,073,709,551,615"},
  };
  for (const auto& [n, text] : cases) EXPECT_EQ(groupedCount(n), text) << n;
}

}  // namespace

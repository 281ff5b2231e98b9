// The readers' parallel build of polylines when their points run out of memory: whichever
// thread the failing polyline falls to, the ones before it are kept, whole and in order, and
// nothing is thrown.
#include <gtest/gtest.h>

#include <cstddef>
#include <new>
#include <vector>

#include "parallel_polylines.h"

namespace {

constexpr std::size_t kPolylines = 3000;
// Enough points that the build may take several threads (how many depends on the machine;
// the outcome must not).
constexpr std::size_t kPoints = std::size_t{4} << 20;

Polyline expected(std::size_t i) {
  const double x = static_cast<double>(i);
  return {{x, 0, 0}, {x, 1, 0}, {x, 1, 1}};
}

struct Case {
  std::size_t firstOutOfMemory;  // make() throws bad_alloc from this polyline on, every time
  std::size_t firstRefused;      // make() returns false from this one on
  std::size_t kept;
  bool outOfMemory;
};

TEST(ParallelPolylines, PointsThatRunOutOfMemoryKeepTheLeadingPolylines) {
  const std::vector<Case> cases{
      {kPolylines, kPolylines, kPolylines, false},  // every one fits
      {0, kPolylines, 0, true},                     // not even the first
      {1234, kPolylines, 1234, true},
      {kPolylines - 1, kPolylines, kPolylines - 1, true},
      {2000, 700, 700, false},   // refused before memory ran out: a fault of the file
      {700, 2000, 700, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("out of memory from " + std::to_string(c.firstOutOfMemory) + ", refused from " +
                 std::to_string(c.firstRefused));
    std::vector<Polyline> out;
    const parallel_polylines::Built built =
        parallel_polylines::build(out, kPolylines, kPoints, [&c](std::size_t i, Polyline& polyline) {
          if (i >= c.firstOutOfMemory) throw std::bad_alloc();
          if (i >= c.firstRefused) return false;
          polyline = expected(i);
          return true;
        });
    EXPECT_EQ(built.kept, c.kept);
    EXPECT_EQ(built.outOfMemory, c.outOfMemory);
    ASSERT_EQ(out.size(), c.kept);
    for (std::size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], expected(i)) << i;
  }
}

}  // namespace

#pragma once
// The summary lines every benchmark prints at its end, one per ratio and size, each against a
// baseline measured in the same run; scripts/bench.sh gathers them as they are:
//   summary: <what>, <N> points: <R>x <baseline> (target <= X): met|not met
//   summary: <what>, <N> points: <R>x <baseline>                    (a ratio without a target)
// A benchmark whose sizes are counted in other units (streamlines) names them.

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace bench {

struct Target {
  enum Kind { none, atMost, atLeast } kind = none;
  double limit = 0;
};

inline Target atMost(double limit) { return {Target::atMost, limit}; }
inline Target atLeast(double limit) { return {Target::atLeast, limit}; }

class Summary {
 public:
  explicit Summary(std::string unit = "points") : unit_(std::move(unit)) {}

  void add(const std::string& what, std::size_t points, double ratio, const std::string& baseline,
           Target target = {}) {
    lines_.push_back({what, points, ratio, baseline, target});
  }

  // Grouped by ratio (what over which baseline), in the order each first came, then by size.
  void print() const {
    std::vector<std::string> order;
    for (const Line& l : lines_) {
      bool known = false;
      for (const std::string& k : order) known = known || k == key(l);
      if (!known) order.push_back(key(l));
    }
    std::printf("\n");
    for (const std::string& k : order) {
      for (const Line& l : lines_) {
        if (key(l) == k) print(l);
      }
    }
    std::fflush(stdout);
  }

 private:
  struct Line {
    std::string what;
    std::size_t points;
    double ratio;
    std::string baseline;
    Target target;
  };

  static std::string key(const Line& l) { return l.what + '\n' + l.baseline; }

  void print(const Line& l) const {
    char ratio[32];
    std::snprintf(ratio, sizeof ratio, "%.3f", l.ratio);
    std::printf("summary: %s, %zu %s: %sx %s", l.what.c_str(), l.points, unit_.c_str(), ratio, l.baseline.c_str());
    if (l.target.kind != Target::none) {
      // Judged on the figure as printed, so a line never reads "1.200x (target <= 1.2): not met".
      const double shown = std::strtod(ratio, nullptr);
      const bool met = l.target.kind == Target::atMost ? shown <= l.target.limit : shown >= l.target.limit;
      std::printf(" (target %s %g): %s", l.target.kind == Target::atMost ? "<=" : ">=", l.target.limit,
                  met ? "met" : "not met");
    }
    std::printf("\n");
  }

  std::string unit_;
  std::vector<Line> lines_;
};

}  // namespace bench

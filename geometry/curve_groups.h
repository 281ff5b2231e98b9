#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Named groups of the curves of a wire (a TRX file's groups: bundles, clusters), which may
// overlap; a curve may be in none.
struct CurveGroups {
  std::vector<std::string> names;
  std::vector<std::vector<std::uint32_t>> members;  // per group, its curves' indices

  // The group's index, or names.size() when there is none of that name.
  std::size_t find(const std::string& name) const;
  // Curves in at least one group, of `curves`.
  std::size_t groupedCount(std::size_t curves) const;
};

// Which groups a dissection shows. Inactive, it shows every curve; active, a curve is shown
// when one of the `shown` groups holds it, or when no group holds it and `ungrouped` is set.
struct GroupChoice {
  bool active = false;
  std::vector<std::string> shown;
  bool ungrouped = false;
};
bool operator==(const GroupChoice& a, const GroupChoice& b);
inline bool operator!=(const GroupChoice& a, const GroupChoice& b) { return !(a == b); }

// The curves `choice` shows of `curves` curves: bit c % 64 of word c / 64 (past the last
// curve, words are whole). A wire without groups shows every curve, whatever the choice (a
// choice made on one file leaves the others of a grid whole); members past `curves` are
// left out.
std::vector<std::uint64_t> groupBits(const CurveGroups* groups, const GroupChoice& choice, std::size_t curves);

// Whether the choice shows the group `name`, or the curves in no group (all while inactive).
bool showsGroup(const GroupChoice& choice, const std::string& name);
inline bool showsUngrouped(const GroupChoice& choice) { return !choice.active || choice.ungrouped; }

// The choice with the group `name` (null: the curves in no group) shown or hidden. A choice
// that then shows every group of `groups` and the curves in none is inactive again: nothing
// hidden.
GroupChoice withGroupShown(const GroupChoice& choice, const CurveGroups& groups, const std::string* name, bool shown);

/*
 * Answers which curves a choice of named groups shows, and edits that choice. Membership is worked
 * out as bit sets, one bit a curve, so groups that overlap count a curve once. groupedBits does
 * this for both the count and the choice; it differs only in the `take` test that picks the
 * groups.
 */
#include "curve_groups.h"

#include <algorithm>

std::size_t CurveGroups::find(const std::string& name) const {
  return static_cast<std::size_t>(std::find(names.begin(), names.end(), name) - names.begin());
}

namespace {

// `take` is a plain function pointer, so the lambdas passed here capture nothing and get their
// data through `context`.
std::vector<std::uint64_t> groupedBits(const CurveGroups* groups, std::size_t curves, bool (*take)(std::size_t, const void*),
                                       const void* context) {
  std::vector<std::uint64_t> bits((curves + 63) / 64, 0);
  if (groups == nullptr) return bits;
  for (std::size_t g = 0; g < groups->members.size(); ++g) {
    if (!take(g, context)) continue;
    for (const std::uint32_t c : groups->members[g])
      if (c < curves) bits[c / 64] |= std::uint64_t{1} << (c % 64);
  }
  return bits;
}

}  // namespace

std::size_t CurveGroups::groupedCount(std::size_t curves) const {
  const std::vector<std::uint64_t> bits = groupedBits(this, curves, [](std::size_t, const void*) { return true; }, nullptr);
  std::size_t n = 0;
  for (const std::uint64_t w : bits) n += static_cast<std::size_t>(__builtin_popcountll(w));
  return n;
}

bool operator==(const GroupChoice& a, const GroupChoice& b) {
  return a.active == b.active && a.shown == b.shown && a.ungrouped == b.ungrouped;
}

std::vector<std::uint64_t> groupBits(const CurveGroups* groups, const GroupChoice& choice, std::size_t curves) {
  const std::size_t words = (curves + 63) / 64;
  // All bits are set here, those past the last curve too; only the active path below trims them.
  if (!choice.active || groups == nullptr) return std::vector<std::uint64_t>(words, ~std::uint64_t{0});
  struct Context {
    const CurveGroups* groups;
    const GroupChoice* choice;
  } context{groups, &choice};
  std::vector<std::uint64_t> bits = groupedBits(
      groups, curves,
      [](std::size_t g, const void* p) {
        const auto& c = *static_cast<const Context*>(p);
        const std::vector<std::string>& shown = c.choice->shown;
        return std::find(shown.begin(), shown.end(), c.groups->names[g]) != shown.end();
      },
      &context);
  if (choice.ungrouped) {
    const std::vector<std::uint64_t> grouped =
        groupedBits(groups, curves, [](std::size_t, const void*) { return true; }, nullptr);
    // The complement also sets bits that stand for no curve: with 70 curves, bits 6 to 63 of word
    // 1, which the mask (1 << 6) - 1 then clears.
    for (std::size_t w = 0; w < words; ++w) bits[w] |= ~grouped[w];
  }
  // No bits past the last curve.
  if (curves % 64 != 0 && words > 0) bits[words - 1] &= (std::uint64_t{1} << (curves % 64)) - 1;
  return bits;
}

bool showsGroup(const GroupChoice& choice, const std::string& name) {
  return !choice.active || std::find(choice.shown.begin(), choice.shown.end(), name) != choice.shown.end();
}

GroupChoice withGroupShown(const GroupChoice& choice, const CurveGroups& groups, const std::string* name, bool shown) {
  GroupChoice next;
  next.active = true;
  next.ungrouped = name == nullptr ? shown : showsUngrouped(choice);
  bool every = next.ungrouped;
  for (const std::string& g : groups.names) {
    // An inactive choice shows every group, so hiding A among A and B from there gives an active
    // choice with B and the ungrouped curves.
    const bool on = name != nullptr && *name == g ? shown : showsGroup(choice, g);
    if (on) next.shown.push_back(g);
    every = every && on;
  }
  // Groups the choice named that these groups lack stay as they were.
  for (const std::string& g : choice.shown) {
    // Keeps a choice made on one file when it is edited on another whose groups have other names.
    if (groups.find(g) == groups.names.size() && (name == nullptr || *name != g)) next.shown.push_back(g);
  }
  // Showing A again in that example makes `every` true, which gives back the inactive default.
  return every ? GroupChoice{} : next;
}

/*
 * Gathers a TRX file's per-point, per-streamline and per-group arrays into tables with a .trk's
 * row layout. trxSampleValues fills a TrkValues through interleave, widens its per-streamline
 * table with the columns that groupColumns works out from the groups, and leaves the check against
 * the target's curves to trkSampleValues. Names and values are laid out in the same sorted order,
 * and that order alone ties a name to its column. The other functions give a group's values as
 * text and the groups as member lists.
 */
#include "trx_values.h"

#include <algorithm>
#include <cstddef>
#include <charconv>
#include <limits>
#include <system_error>

#include "trk_values.h"

namespace {

// Sorts pointers into `arrays` and leaves the file's own order alone; they hold only while that
// vector lives and is not resized.
std::vector<const TrxArray*> byName(const std::vector<TrxArray>& arrays) {
  std::vector<const TrxArray*> sorted;
  for (const TrxArray& a : arrays) sorted.push_back(&a);
  std::sort(sorted.begin(), sorted.end(), [](const TrxArray* a, const TrxArray* b) { return a->name < b->name; });
  return sorted;
}

// The columns' names, and their values row after row with every column of `arrays` side
// by side (a .trk's layout).
void interleave(const std::vector<const TrxArray*>& arrays, std::uint64_t rows, std::vector<std::string>& names,
                std::vector<float>& values) {
  // The first pass finds the full row width, which the second needs as its stride before it can
  // place a single value.
  std::size_t columns = 0;
  for (const TrxArray* a : arrays) {
    for (std::size_t k = 0; k < a->columns; ++k)
      names.push_back(a->columns == 1 ? a->name : a->name + "[" + std::to_string(k) + "]");
    columns += a->columns;
  }
  values.resize(static_cast<std::size_t>(rows * columns));
  std::size_t at = 0;
  std::vector<float> row;
  for (const TrxArray* a : arrays) {
    row.resize(a->columns);
    for (std::uint64_t r = 0; r < rows; ++r) {
      trxFloats(*a, r * a->columns, a->columns, row.data());
      // With a 1-column array ahead of a 3-column one, `columns` is 4 and `at` is 1 for the
      // second, so its row 2 starts at 2 * 4 + 1 = 9.
      std::copy(row.begin(), row.end(), values.begin() + static_cast<std::ptrdiff_t>(r * columns + at));
    }
    at += a->columns;
  }
}

// The groups' values by name, in name order, with the width each name has where first met.
struct GroupValue {
  std::string name;
  std::size_t columns = 1;
};
// The first width met for a name wins. A later array with that name and another width gets no
// column, and groupValue does not match it either.
std::vector<GroupValue> groupValueNames(const TrxFile& trx) {
  std::vector<GroupValue> names;
  for (const TrxGroupValues& g : trx.dpg) {
    for (const TrxArray& a : g.arrays) {
      const bool seen = std::any_of(names.begin(), names.end(), [&](const GroupValue& n) { return n.name == a.name; });
      if (!seen) names.push_back({a.name, a.columns});
    }
  }
  std::sort(names.begin(), names.end(), [](const GroupValue& a, const GroupValue& b) { return a.name < b.name; });
  return names;
}

// Goes on past an entry of the right group that lacks the value, so a second entry of the same
// group is searched too. Null when none has it in the wanted width.
const TrxArray* groupValue(const TrxFile& trx, const std::string& group, const GroupValue& value) {
  for (const TrxGroupValues& g : trx.dpg) {
    if (g.group != group) continue;
    for (const TrxArray& a : g.arrays)
      if (a.name == value.name && a.columns == value.columns) return &a;
  }
  return nullptr;
}

// Each curve's group values, curve after curve with every column side by side, as
// interleave lays out per-curve values.
void groupColumns(const TrxFile& trx, std::vector<std::string>& names, std::vector<float>& values) {
  const std::vector<GroupValue> wanted = groupValueNames(trx);
  std::size_t columns = 0;
  for (const GroupValue& v : wanted) {
    for (std::size_t k = 0; k < v.columns; ++k)
      names.push_back("group:" + (v.columns == 1 ? v.name : v.name + "[" + std::to_string(k) + "]"));
    columns += v.columns;
  }
  const std::size_t curves = trx.curveCount();
  // Curves that no group reaches below keep this NaN.
  values.assign(curves * columns, std::numeric_limits<float>::quiet_NaN());
  std::size_t at = 0;
  std::vector<std::uint8_t> taken(curves);
  std::vector<float> row;
  for (const GroupValue& v : wanted) {
    // Cleared for each value, not once: a curve may take one value from one group and the next
    // value from another.
    std::fill(taken.begin(), taken.end(), 0);
    row.resize(v.columns);
    for (const TrxArray& g : trx.groups) {
      const TrxArray* a = groupValue(trx, g.name, v);
      if (a == nullptr) continue;
      trxFloats(*a, 0, v.columns, row.data());
      for (std::uint64_t i = 0; i < g.values(); ++i) {
        const auto c = static_cast<std::size_t>(trxValue(g, i));
        // Groups are visited in file order, so the first holder wins: if curve 7 is in two groups
        // that both have the value, the second changes nothing. This also passes over a member
        // listed twice.
        if (taken[c] != 0) continue;
        taken[c] = 1;
        std::copy(row.begin(), row.end(), values.begin() + static_cast<std::ptrdiff_t>(c * columns + at));
      }
    }
    at += v.columns;
  }
}

// Value i of the array in the shortest form that reads back as it (a float's as a float: 0.1,
// not 0.100000001).
std::string number(const TrxArray& a, std::uint64_t i) {
  // Room to spare: the shortest form of a double needs at most 24 characters.
  char buffer[64];
  const double v = trxValue(a, i);
  const bool single = a.dtype == TrxDtype::float16 || a.dtype == TrxDtype::float32;
  const auto [end, ec] = single ? std::to_chars(buffer, buffer + sizeof buffer, static_cast<float>(v))
                                : std::to_chars(buffer, buffer + sizeof buffer, v);
  return ec == std::errc() ? std::string(buffer, end) : std::string();
}

}  // namespace

std::string trxGroupValuesText(const TrxFile& trx, const std::string& group) {
  std::string text;
  for (const TrxGroupValues& g : trx.dpg) {
    if (g.group != group) continue;
    for (const TrxArray* a : byName(g.arrays)) {
      text += (text.empty() ? "" : ", ") + a->name;
      for (std::uint64_t i = 0; i < a->values(); ++i) text += " " + number(*a, i);
    }
  }
  return text;
}

std::vector<NamedValues> trxSampleValues(const TrxFile& trx, const ValueTarget& target, std::string& problem) {
  TrkValues values;
  // The file's own counts go along, so that trkSampleValues can compare them with the target's
  // before using any value.
  values.counts = trx.count;
  interleave(byName(trx.dpv), trx.pointCount(), values.scalarNames, values.scalars);
  interleave(byName(trx.dps), trx.curveCount(), values.propertyNames, values.properties);
  std::vector<std::string> groupNames;
  std::vector<float> groupValues;
  groupColumns(trx, groupNames, groupValues);
  if (!groupNames.empty()) {
    // Beside the streamlines' own values, row after row.
    const std::size_t own = values.propertyNames.size();
    // With 2 own columns and 1 group column the new row is 3 wide: curve 4 starts at 12, its own
    // values at 12 and 13, its group value at 14.
    const std::size_t wide = own + groupNames.size();
    std::vector<float> properties(trx.curveCount() * wide);
    for (std::size_t c = 0; c < trx.curveCount(); ++c) {
      std::copy_n(values.properties.begin() + static_cast<std::ptrdiff_t>(c * own), own,
                  properties.begin() + static_cast<std::ptrdiff_t>(c * wide));
      std::copy_n(groupValues.begin() + static_cast<std::ptrdiff_t>(c * groupNames.size()), groupNames.size(),
                  properties.begin() + static_cast<std::ptrdiff_t>(c * wide + own));
    }
    values.properties = std::move(properties);
    // Appended in the order of the columns just copied, the streamlines' own names first.
    values.propertyNames.insert(values.propertyNames.end(), groupNames.begin(), groupNames.end());
  }
  return trkSampleValues(values, target, problem);
}

std::shared_ptr<const CurveGroups> trxCurveGroups(const TrxFile& trx) {
  if (trx.groups.empty()) return nullptr;
  auto groups = std::make_shared<CurveGroups>();
  for (const TrxArray& g : trx.groups) {
    groups->names.push_back(g.name);
    // Names and members grow together, so entry i of one belongs to entry i of the other; a group
    // without members still gets an empty list.
    std::vector<std::uint32_t>& members = groups->members.emplace_back();
    members.reserve(static_cast<std::size_t>(g.values()));
    for (std::uint64_t i = 0; i < g.values(); ++i) members.push_back(static_cast<std::uint32_t>(trxValue(g, i)));
  }
  return groups;
}

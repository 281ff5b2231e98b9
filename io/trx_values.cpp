#include "trx_values.h"

#include <algorithm>
#include <cstddef>

#include "trk_values.h"

namespace {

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
      std::copy(row.begin(), row.end(), values.begin() + static_cast<std::ptrdiff_t>(r * columns + at));
    }
    at += a->columns;
  }
}

}  // namespace

std::vector<NamedValues> trxSampleValues(const TrxFile& trx, const ValueTarget& target, std::string& problem) {
  TrkValues values;
  values.counts = trx.count;
  interleave(byName(trx.dpv), trx.pointCount(), values.scalarNames, values.scalars);
  interleave(byName(trx.dps), trx.curveCount(), values.propertyNames, values.properties);
  return trkSampleValues(values, target, problem);
}

std::shared_ptr<const CurveGroups> trxCurveGroups(const TrxFile& trx) {
  if (trx.groups.empty()) return nullptr;
  auto groups = std::make_shared<CurveGroups>();
  for (const TrxArray& g : trx.groups) {
    groups->names.push_back(g.name);
    std::vector<std::uint32_t>& members = groups->members.emplace_back();
    members.reserve(static_cast<std::size_t>(g.values()));
    for (std::uint64_t i = 0; i < g.values(); ++i) members.push_back(static_cast<std::uint32_t>(trxValue(g, i)));
  }
  return groups;
}

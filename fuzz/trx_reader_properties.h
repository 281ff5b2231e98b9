#pragma once

// Properties of the TRX reader that hold for every archive, shared by its fuzz target and by
// the test that replays the seed corpus: the streamlines lie in the positions one after the
// other, values and groups that are kept fit them, the message is one line, and the compact
// store, the polylines and the values all read the same points without reading past them.

#include <cstring>
#include <string>
#include <string_view>

#include "trx_reader.h"
#include "trx_store.h"
#include "trx_values.h"
#include "value_files.h"

namespace trx_properties {

inline bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

inline const char* violation(std::string_view bytes) {
  const TrxFile trx = readTrxArchive(bytes, nullptr);
  if (trx.error.find('\n') != std::string::npos) return "the message is one line";
  if (trx.first.size() != trx.count.size()) return "a first point and a count per streamline";
  std::uint64_t next = 0;
  for (std::size_t c = 0; c < trx.curveCount(); ++c) {
    if (trx.first[c] != next) return "streamlines follow each other";
    next += trx.count[c];
  }
  if (trx.curveCount() > 0 && next != trx.pointCount()) return "the streamlines hold every point";
  if (trx.curveCount() > 0 && trx.positions.bytes > bytes.size()) return "positions lie within the archive";
  for (const TrxArray& a : trx.dpv)
    if (a.rows() != trx.pointCount()) return "a kept dpv has a row per point";
  for (const TrxArray& a : trx.dps)
    if (a.rows() != trx.curveCount()) return "a kept dps has a row per streamline";
  for (const TrxArray& g : trx.groups)
    for (std::uint64_t i = 0; i < g.values(); ++i)
      if (!(trxValue(g, i) >= 0 && trxValue(g, i) < static_cast<double>(trx.curveCount())))
        return "a kept group's indices name streamlines";
  const std::vector<Polyline> polylines = trxPolylines(trx, trx.curveCount());
  const ReadStore read = trxStore(trx, trx.curveCount());
  if (read.store == nullptr || read.store->curveCount() != polylines.size()) return "the store holds every streamline";
  for (std::size_t c = 0; c < polylines.size(); ++c) {
    for (std::size_t i = 0; i < polylines[c].size(); ++i) {
      const Vec3d p = read.store->point(c, i);
      const Vec3d& q = polylines[c][i];
      if (!sameBits(p.x, q.x) || !sameBits(p.y, q.y) || !sameBits(p.z, q.z)) return "store and polylines agree";
    }
  }
  std::string problem;
  const std::vector<NamedValues> values = trxSampleValues(trx, storeTarget(*read.store), problem);
  if (!problem.empty()) return "the values fit the streamlines read";
  for (const NamedValues& v : values)
    if (v.held().size() != trx.pointCount()) return "a value per point";
  return nullptr;
}

}  // namespace trx_properties

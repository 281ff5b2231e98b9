/*
 * Holds the table of curve formats and the lookups by format and by extension. Each row ties a
 * format to its magic test, parser and, where there is one, export writer, so callers go through a
 * row's function pointers instead of branching on the format.
 */
#include "curve_format_table.h"

#include "curve_text.h"
#include "format_support.h"
#include "obj_reader.h"
#include "tck_reader.h"
#include "trk_reader.h"
#include "trx_reader.h"
#include "trx_store.h"
#include "vtk_reader.h"

namespace {

// substr stops at the end of `s`, so a head shorter than the prefix simply compares unequal.
bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Only the path's letters are folded, and only A to Z, so `extension` must be given in lower case:
// "A.TCK" matches ".tck".
bool endsWithNoCase(const std::string& path, std::string_view extension) {
  if (path.size() < extension.size()) return false;
  for (std::size_t i = 0; i < extension.size(); ++i) {
    char c = path[path.size() - extension.size() + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != extension[i]) return false;
  }
  return true;
}

// Brings a TRX archive into the common result; an error is passed on together with whatever
// polylines were read.
CurveFileContent parseTrxBytes(std::string_view bytes) {
  const TrxFile trx = readTrxArchive(bytes, nullptr);
  CurveFileContent content;
  content.polylines = trxPolylines(trx, trx.curveCount());
  content.error = trx.error;
  format_support::setCounts(content);
  return content;
}

}  // namespace

// Built once, on first use. The cve row must stay first, since formatInfo falls back to front().
const std::vector<CurveFormatInfo>& curveFormatTable() {
  static const std::vector<CurveFormatInfo> rows{
      {CurveFormat::cve, "curve file", ".cve", nullptr, "", false, parseCurveText, writeCveCurves, false},
      {CurveFormat::tck, "tck", ".tck", [](std::string_view h) { return startsWith(h, "mrtrix tracks"); }, "mm", true,
       parseTck, writeTckCurves, true},
      {CurveFormat::trk, "trk", ".trk", [](std::string_view h) { return startsWith(h, "TRACK"); }, "mm", true, parseTrk,
       nullptr, false},
      {CurveFormat::vtk, "vtk", ".vtk", [](std::string_view h) { return startsWith(h, "# vtk DataFile Version"); }, "",
       true, parseVtk, nullptr, false},
      {CurveFormat::obj, "obj", ".obj", nullptr, "", true, parseObj, nullptr, false},
      {CurveFormat::trx, "trx", ".trx", looksLikeZip, "mm", true, parseTrxBytes, writeTrxCurves, false},
  };
  return rows;
}

const CurveFormatInfo& formatInfo(CurveFormat format) {
  for (const CurveFormatInfo& row : curveFormatTable())
    if (row.format == format) return row;
  return curveFormatTable().front();
}

const CurveFormatInfo* formatByExtension(const std::string& path) {
  for (const CurveFormatInfo& row : curveFormatTable())
    if (endsWithNoCase(path, row.extension)) return &row;
  return nullptr;
}

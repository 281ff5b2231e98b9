#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "curve_store.h"
#include "trx_reader.h"
#include "mapped_file.h"

// Writes the shown curves of a wire to a curve file, with their input points unchanged.
//
// - `.cve`: the curve file; each coordinate in the shortest decimal form that reads back as
//   the same double (a float point widens exactly, so it comes back as the same float).
// - `.tck`: MRtrix tracks, Float32LE, a NaN triplet after every streamline and an Inf
//   triplet at the end, as MRtrix3 and nibabel read them. Points held as doubles (from a
//   .cve, .vtk or .obj) are written only when every coordinate of the shown curves is a
//   float exactly; otherwise nothing is written and the error says so (nibabel reads no
//   other datatype, and rounding would change the points). A curve without points has no
//   place in a .tck and is left out.
// - `.trx`: a TRX archive, its entries stored (trx_writer.h): the points unchanged (float32
//   or float64 as held) and, with `source` (the TRX file the store was read from), its own
//   arrays subset to the shown curves: positions in their dtype, dpv, dps, groups and dpg.
//
// The format comes from the extension (either case). The file is written whole or not at
// all. `written` is the number of curves written.
struct ExportResult {
  bool ok = false;
  std::size_t written = 0;
  std::string error;  // one line, without the file name
  // What was left out of what was written (a .trx's arrays no longer in their file), for the
  // line that tells of it; empty when nothing was.
  std::string leftOut;
};

// `shown` has one entry per curve of `store` (non-zero: export it); curves that are not
// available (a mapped file that shrank) are never written.
//
// `trx`, when given, is the TRX file the store was read from, whose own arrays a .trx export
// subsets. `mapped`, when given, is the mapped file whose pages are the store's points. One
// rewritten since it was read is refused at once; otherwise it is asked again once every
// point is written, and when it changed meanwhile (cut, grown, rewritten, a page lost)
// nothing is written: the points may not be those read, and are never guessed.
ExportResult exportCurves(const CurveStore& store, const std::vector<std::uint8_t>& shown, const std::string& path,
                          const TrxFile* trx = nullptr, MappedFile* mapped = nullptr);

// Export Shown Curves in the window and --export in wire-snapshot: the curves of `store` that
// `shown` shows (null: every curve) to `path`, never over `sourcePath`, the curve file they
// were read from (empty: none), whatever names it. `line` says what was done, "exported 2 of
// 3 curves to P" (and "; left out, no longer in the file: dpv/fa.float32" where a .trx
// export leaves arrays out), or why nothing was: "P: the export would replace the curve file itself",
// "P: " and the error; P is `shownPath`, the path as the caller shows it. `source` and
// `mapped`, as `trx` and `mapped` for exportCurves.
struct ShownExport {
  bool ok = false;
  std::string line;
};
ShownExport exportShownCurves(const CurveStore& store, const std::vector<std::uint8_t>* shown,
                              const std::string& sourcePath, const std::string& path, const std::string& shownPath,
                              const TrxFile* source = nullptr, MappedFile* mapped = nullptr);

// Whether the path names a format exportCurves writes (".tck", ".cve" or ".trx", either case).
bool exportableExtension(const std::string& path);

#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "curve_file_content.h"
#include "curve_formats.h"
#include "curve_writers.h"

// Everything the program knows of one curve format, side by side: one row per format, in the
// order in which their magic is tried. Detection, the dialogs' filter, the units, the
// parse of a whole file and the export all read this table.
struct CurveFormatInfo {
  CurveFormat format;
  const char* name;       // for messages: "curve file", "tck", …
  const char* extension;  // lower case, with its dot: ".tck"
  // Whether a file's first bytes are this format's magic; null for a format without one.
  bool (*hasMagic)(std::string_view head);
  const char* unit;    // of the coordinates the format stores: "mm", or empty where it does not say
  bool framedOnLoad;   // a set in its own coordinates (a scanner's millimetres): framed when it loads
  CurveFileContent (*parse)(std::string_view bytes);  // a whole file's bytes
  // The export's writer, null for a format the export does not write; `floatsOnly`: it holds
  // 32-bit floats, so points that are not floats exactly are refused rather than rounded.
  ExportResult (*write)(const CurveStore&, const std::vector<std::uint8_t>&, const TrxFile*, AtomicFile&);
  bool floatsOnly;
};

// The rows: cve, tck, trk, vtk, obj, trx.
const std::vector<CurveFormatInfo>& curveFormatTable();
// The row of a format.
const CurveFormatInfo& formatInfo(CurveFormat format);
// The row whose extension `path` ends with (either case); null when none does.
const CurveFormatInfo* formatByExtension(const std::string& path);

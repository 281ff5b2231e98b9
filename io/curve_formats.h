#pragma once

#include <string>
#include <string_view>

#include "curve_file_content.h"

// The curve file formats the program reads. Every reader yields the same CurveFileContent:
// the polylines, the counts a curve file of the same numbers would hold (curve count, then
// each point count, the lines that reading echoes), and one error line naming the place.
enum class CurveFormat { cve, tck, trk, vtk, obj, trx };

// By content where the format has a magic ("mrtrix tracks", "TRACK", "# vtk DataFile", a zip
// archive's "PK" for TRX), otherwise by the extension of `path` (case-insensitive); a curve
// file (.cve) otherwise. A TRX folder is told by trxFolder.
// `head`: the first bytes of the file (any length, possibly empty).
CurveFormat detectCurveFormat(const std::string& path, std::string_view head);

// Whether `path` is a folder that holds a TRX tractogram: named .trx or holding a header.json.
bool trxFolder(const std::string& path);

// Parses a whole file's bytes in the given format (a TRX archive in memory).
CurveFileContent parseCurveBytes(CurveFormat format, std::string_view bytes);

// Streamline and polyline files hold sets in their own coordinates (millimetres of a scanner,
// say), which the starting camera sits inside or far from: they are framed when they load.
// A curve file keeps the starting camera, as it always has.
bool framedOnLoad(CurveFormat format);

// The unit of the coordinates a format stores: "mm" for the streamline formats (.tck, .trk, .trx),
// whatever the file's name; empty where the format does not say.
const char* lengthUnitOf(CurveFormat format);

// Short name for messages: "curve file", "tck", "trk", "vtk", "obj", "trx".
const char* curveFormatName(CurveFormat format);

// Name filter for file dialogs listing every readable format, e.g.
// "Curve files (*.cve *.tck *.trk *.vtk *.obj *.trx)".
const char* curveFileDialogFilter();

#include "curve_formats.h"

#include <filesystem>
#include <system_error>

#include "curve_text.h"
#include "obj_reader.h"
#include "tck_reader.h"
#include "trk_reader.h"
#include "format_support.h"
#include "trx_reader.h"
#include "trx_store.h"
#include "vtk_reader.h"

namespace {

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

bool hasExtension(const std::string& path, std::string_view extension) {
  if (path.size() < extension.size()) return false;
  for (std::size_t i = 0; i < extension.size(); ++i) {
    char c = path[path.size() - extension.size() + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != extension[i]) return false;
  }
  return true;
}

}  // namespace

CurveFormat detectCurveFormat(const std::string& path, std::string_view head) {
  if (startsWith(head, "mrtrix tracks")) return CurveFormat::tck;
  if (startsWith(head, "TRACK")) return CurveFormat::trk;
  if (startsWith(head, "# vtk DataFile Version")) return CurveFormat::vtk;
  if (looksLikeZip(head)) return CurveFormat::trx;
  if (hasExtension(path, ".tck")) return CurveFormat::tck;
  if (hasExtension(path, ".trk")) return CurveFormat::trk;
  if (hasExtension(path, ".vtk")) return CurveFormat::vtk;
  if (hasExtension(path, ".obj")) return CurveFormat::obj;
  if (hasExtension(path, ".trx")) return CurveFormat::trx;
  return CurveFormat::cve;
}

bool trxFolder(const std::string& path) {
  std::error_code error;
  if (!std::filesystem::is_directory(path, error)) return false;
  std::string name = path;
  while (name.size() > 1 && name.back() == '/') name.pop_back();
  return hasExtension(name, ".trx") || std::filesystem::is_regular_file(std::filesystem::path(path) / "header.json", error);
}

CurveFileContent parseCurveBytes(CurveFormat format, std::string_view bytes) {
  switch (format) {
    case CurveFormat::cve: return parseCurveText(bytes);
    case CurveFormat::tck: return parseTck(bytes);
    case CurveFormat::trk: return parseTrk(bytes);
    case CurveFormat::vtk: return parseVtk(bytes);
    case CurveFormat::obj: return parseObj(bytes);
    case CurveFormat::trx: {
      const TrxFile trx = readTrxArchive(bytes, nullptr);
      CurveFileContent content;
      content.polylines = trxPolylines(trx, trx.curveCount());
      content.error = trx.error;
      format_support::setCounts(content);
      return content;
    }
  }
  return parseCurveText(bytes);
}

bool framedOnLoad(CurveFormat format) { return format != CurveFormat::cve; }

const char* lengthUnitOf(CurveFormat format) {
  return format == CurveFormat::tck || format == CurveFormat::trk || format == CurveFormat::trx ? "mm" : "";
}

const char* curveFormatName(CurveFormat format) {
  switch (format) {
    case CurveFormat::cve: return "curve file";
    case CurveFormat::tck: return "tck";
    case CurveFormat::trk: return "trk";
    case CurveFormat::vtk: return "vtk";
    case CurveFormat::obj: return "obj";
    case CurveFormat::trx: return "trx";
  }
  return "curve file";
}

const char* curveFileDialogFilter() { return "Curve files (*.cve *.tck *.trk *.vtk *.obj *.trx)"; }

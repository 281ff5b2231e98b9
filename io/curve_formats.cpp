/*
 * Answers questions about curve formats from the rows of the format table, so a new row reaches
 * detection, parsing and the dialog filter without changes here.
 */
#include "curve_formats.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "curve_format_table.h"

// Magic beats the name: a file called a.cve that starts with "TRACK" is read as trk. An empty head
// matches no prefix, which leaves the extension to decide.
CurveFormat detectCurveFormat(const std::string& path, std::string_view head) {
  for (const CurveFormatInfo& row : curveFormatTable())
    if (row.hasMagic != nullptr && row.hasMagic(head)) return row.format;
  const CurveFormatInfo* byName = formatByExtension(path);
  return byName != nullptr ? byName->format : CurveFormat::cve;
}

bool trxFolder(const std::string& path) {
  std::error_code error;
  if (!std::filesystem::is_directory(path, error)) return false;
  // Trailing slashes would hide the extension: "set.trx/" is looked up as "set.trx". A lone "/" is
  // kept.
  std::string name = path;
  while (name.size() > 1 && name.back() == '/') name.pop_back();
  const CurveFormatInfo* byName = formatByExtension(name);
  return (byName != nullptr && byName->format == CurveFormat::trx) ||
         std::filesystem::is_regular_file(std::filesystem::path(path) / "header.json", error);
}

CurveFileContent parseCurveBytes(CurveFormat format, std::string_view bytes) { return formatInfo(format).parse(bytes); }

bool framedOnLoad(CurveFormat format) { return formatInfo(format).framedOnLoad; }

const char* lengthUnitOf(CurveFormat format) { return formatInfo(format).unit; }

const char* curveFormatName(CurveFormat format) { return formatInfo(format).name; }

const char* curveFileDialogFilter() {
  // Static, so the returned pointer stays valid after the call.
  static const std::string filter = [] {
    std::string text = "Curve files (";
    for (const CurveFormatInfo& row : curveFormatTable()) {
      if (text.back() != '(') text += ' ';
      text += std::string("*") + row.extension;
    }
    return text + ")";
  }();
  return filter.c_str();
}

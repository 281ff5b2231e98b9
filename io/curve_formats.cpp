#include "curve_formats.h"

CurveFormat detectCurveFormat(const std::string&, std::string_view) { return CurveFormat::cve; }

CurveFileContent parseCurveBytes(CurveFormat, std::string_view bytes) { return parseCurveText(bytes); }

const char* curveFormatName(CurveFormat format) {
  switch (format) {
    case CurveFormat::cve: return "curve file";
    case CurveFormat::tck: return "tck";
    case CurveFormat::trk: return "trk";
    case CurveFormat::vtk: return "vtk";
    case CurveFormat::obj: return "obj";
  }
  return "curve file";
}

const char* curveFileDialogFilter() { return "Curve files (*.cve *.tck *.trk *.vtk *.obj)"; }

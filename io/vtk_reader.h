#pragma once

#include <string_view>

#include "curve_file_content.h"

// Parses a legacy VTK file (.vtk) holding POLYDATA, ASCII or BINARY (big-endian): the
// polylines are the cells of its LINES section, each the POINTS it indexes in order. POINTS
// may be float or double. LINES is read in the classic layout ("LINES cells size", then per
// cell a count and its indices; int32 in binary) and, from file version 5 on, in the
// OFFSETS/CONNECTIVITY layout ("LINES offsets size", then "OFFSETS type" and
// "CONNECTIVITY type" arrays of vtktypeint64 or vtktypeint32). VERTICES, POLYGONS,
// TRIANGLE_STRIPS and METADATA are skipped; reading ends at POINT_DATA, CELL_DATA or FIELD,
// as the attributes follow the cells.
//
// Faults (no header, another dataset type or data type, a number that is not one, an index
// outside POINTS, offsets that do not fit their connectivity, data that ends early, no LINES)
// give `error` naming the line (ASCII) or the byte offset (BINARY); the cells completed
// before the fault are kept. Sizes are checked against the bytes left before anything is
// allocated for them.
CurveFileContent parseVtk(std::string_view bytes);

#pragma once

#include <string_view>

#include "curve_file_content.h"

// Parses the line records of a Wavefront OBJ file (.obj): every `l` record is one polyline
// through the `v` vertices it names, in order. An index is 1-based, or negative to count
// back from the last vertex defined before the record (-1 is that vertex); a "v/vt" pair
// counts by its vertex. A `v` record holds x, y, z and possibly more numbers (w or a
// colour), which are ignored. Every other record (vt, vn, f, g, o, #, usemtl, ...) is
// ignored; records end at a line end, and a backslash just before the line end continues
// the record on the next line.
//
// Faults (a `v` without three numbers, an `l` with an index that is not one or names no
// vertex) give `error` naming the line; the `l` records before the fault are kept.
CurveFileContent parseObj(std::string_view bytes);

#pragma once

#include <string_view>

#include "curve_file_content.h"

// Parses a TrackVis file (.trk): the 1000-byte header (magic "TRACK"; its byte order is the
// one in which hdr_size reads 1000), then per streamline an int32 point count, the points
// (x, y, z and n_scalars floats each) and n_properties floats. n_count streamlines are read,
// or up to the end of the file when n_count is 0. The points are taken to RAS+ millimetres
// with the affine of trkVoxmmToRasmm, in float arithmetic, as nibabel's streamlines give
// them.
//
// Faults (a short header, no magic, hdr_size not 1000 in either byte order, a negative
// count, a header whose geometry cannot be used, a streamline larger than the rest of the
// file, fewer streamlines than n_count) give `error` naming the byte offset or header field;
// the streamlines completed before the fault are kept. A point with a coordinate that is not
// finite (NaN or Inf), which nibabel keeps as it is, is left out of its streamline: the
// streamline stays, with its other points in order, and `error` names the first such point
// and how many there are. Allocates only for streamlines that are in the bytes.
CurveFileContent parseTrk(std::string_view bytes);

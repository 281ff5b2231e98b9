#pragma once

#include <string_view>

#include "curve_file_content.h"

// Parses an MRtrix track file (.tck): the text header ("mrtrix tracks", then "key: value"
// lines, where a key that repeats or a line without a colon continues a multi-line field,
// ended by "END"), then point triplets from the offset that "file: . OFFSET" gives (right
// after the END line when there is no file field) in the "datatype" given, in any letter
// case as MRtrix takes it: Float32LE (also when none is given), Float32BE, Float64LE or
// Float64BE. A triplet of NaNs ends a
// streamline (empty streamlines are skipped, as MRtrix and nibabel do), a triplet of
// infinities ends the data; what follows it is ignored.
//
// Faults (no magic line, no END, a bad offset or datatype, a point with a non-finite
// coordinate, data that ends before the end marker) give `error` naming the header line or
// the byte offset; the streamlines completed before the fault are kept. Allocates only
// for streamlines that are in the bytes.
CurveFileContent parseTck(std::string_view bytes);

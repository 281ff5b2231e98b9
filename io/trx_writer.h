#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "curve_store.h"
#include "trx_reader.h"

// The bytes of a TRX archive holding the curves `kept` of `store` (ascending indices), its
// entries stored so that a reader maps them, and a closing offset after the last streamline.
//
// With `source`, the TRX file the store was read from (curve c is its streamline c), the
// arrays are its own, subset row by row with their bytes unchanged: the positions in their
// dtype, the offsets in theirs where the points fit, the dpv of the kept points, the dps of
// the kept streamlines, each group's kept members renumbered (uint32), and the dpg of the
// groups written; the header keeps its VOXEL_TO_RASMM and DIMENSIONS. Without it, or when the
// store does not follow it, the positions are the store's (float32 or float64) with an
// identity VOXEL_TO_RASMM. False with `error` set when the archive cannot be made.
//
// The source's arrays are written only from bytes still in their file as they were read: one
// whose file was cut before the rows written, or rewritten, since it was read is left out
// (the positions then come from the store, which holds them as read) and named in
// `leftOut` ("dpv/fa.float32, dps/weight.float64"); empty when nothing is.
bool trxArchive(const CurveStore& store, const std::vector<std::size_t>& kept, const TrxFile* source,
                std::string& bytes, std::string& error, std::string* leftOut = nullptr);

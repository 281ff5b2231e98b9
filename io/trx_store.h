#pragma once

#include <cstddef>
#include <vector>

#include "read_store.h"
#include "trx_reader.h"
#include "vec3.h"

// The compact store of the first `curves` streamlines of `trx` (at most all). Positions the
// machine can use as they lie (float32 or float64, little-endian, aligned for their type:
// a folder's file, an inflated entry, a stored entry that happens to lie on such a boundary)
// are borrowed, with the file or the inflated memory kept open; from a mapping, the store's
// available triplets follow the file when it shrinks. Others (a stored entry at an odd offset,
// float16) are converted into owned memory on every usable core: float16 and float32 as
// floats, exactly, float64 as doubles.
ReadStore trxStore(const TrxFile& trx, std::size_t curves);

// Whether trxStore borrows the positions of `trx` rather than converting them.
bool trxStoreBorrows(const TrxFile& trx);

// The first `curves` streamlines (at most all) as polylines of doubles, exactly as stored.
std::vector<Polyline> trxPolylines(const TrxFile& trx, std::size_t curves);

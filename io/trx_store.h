#pragma once

#include <cstddef>
#include <vector>

#include "read_store.h"
#include "trx_reader.h"
#include "vec3.h"

// The compact store of the first `curves` streamlines of `trx` (at most all). Float32 and
// float64 positions (on a little-endian machine) are borrowed where they lie, at whatever
// offset (a stored entry's data is rarely aligned): a folder's file or a stored entry in its
// mapping, kept open, whose available triplets follow the file when it shrinks, or a
// deflated entry's inflated memory. Float16 positions are converted into owned floats,
// exactly, on every usable core, and the store says so (ReadStore::copied).
ReadStore trxStore(const TrxFile& trx, std::size_t curves);

// Whether trxStore borrows the positions of `trx` rather than converting them.
bool trxStoreBorrows(const TrxFile& trx);

// The first `curves` streamlines (at most all) as polylines of doubles, exactly as stored.
std::vector<Polyline> trxPolylines(const TrxFile& trx, std::size_t curves);

#pragma once

#include <cstddef>
#include <memory>

#include "mapped_file.h"
#include "read_store.h"
#include "tck_reader.h"

// The compact store of the first `curves` streamlines of `scan` (at most all), read from
// `file`, whose bytes `scan` was made from.
//
// Data in the machine's byte order is borrowed as it lies in the file, at whatever offset,
// without a copy: the store keeps the file open and its separator triplets stay as gaps
// between the curves; from a guarded mapping, the store's available triplets follow the file
// when it shrinks. Data in the other byte order is converted into owned memory, curve after
// curve, on every usable core, and the store says why (ReadStore::copied).
ReadStore tckStore(const std::shared_ptr<MappedFile>& file, const TckScan& scan, std::size_t curves);

// Whether tckStore borrows the points of this file rather than converting them.
bool tckStoreBorrows(const MappedFile& file, const TckLayout& layout);

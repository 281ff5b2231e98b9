#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "mapped_file.h"
#include "read_store.h"
#include "trk_reader.h"

// The compact store of the first `curves` streamlines of `scan` (at most all), read from
// `file`, whose bytes `scan` was made from: owned float triplets in RAS+ mm, exactly the
// points parseTrk gives, decoded on every usable core. The file's pages leave the process's
// resident memory as soon as they are read, so the file is never held beside the store.
// Points that are not finite are left out, as parseTrk leaves them out, with its message in
// `error`; otherwise `error` is the scan's.
ReadStore trkStore(const std::shared_ptr<MappedFile>& file, const TrkScan& scan, std::size_t curves,
                   std::string& error);

#pragma once

#include <cstdint>
#include <vector>

#include "curve_export.h"

class AtomicFile;

// The writers of the formats that Export Shown Curves writes, one per format (curve_export.h
// says what each writes): the curves of `store` that `shown` shows, into `file`, which the
// caller opened and commits. `source` is the TRX file the store was read from, or null.
ExportResult writeCveCurves(const CurveStore& store, const std::vector<std::uint8_t>& shown, const TrxFile* source,
                            AtomicFile& file);
ExportResult writeTckCurves(const CurveStore& store, const std::vector<std::uint8_t>& shown, const TrxFile* source,
                            AtomicFile& file);
ExportResult writeTrxCurves(const CurveStore& store, const std::vector<std::uint8_t>& shown, const TrxFile* source,
                            AtomicFile& file);

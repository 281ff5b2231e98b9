#pragma once

#include <memory>
#include <string>
#include <vector>

#include "curve_groups.h"
#include "sample_values.h"
#include "trx_reader.h"
#include "value_files.h"

// A TRX file's per-point (dpv) and per-streamline (dps) values as "scalar:NAME" values of
// the target's curves, as a .trk's scalars and properties are: dpv first, then dps, each in
// name order; an array of several columns gives one value per column, NAME[0], NAME[1], ...
std::vector<NamedValues> trxSampleValues(const TrxFile& trx, const ValueTarget& target, std::string& problem);

// A TRX file's groups as named groups of its curves, in file order; null when it has none.
std::shared_ptr<const CurveGroups> trxCurveGroups(const TrxFile& trx);

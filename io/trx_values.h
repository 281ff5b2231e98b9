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
//
// Then the per-group (dpg) values, in name order, as "scalar:group:NAME": a curve takes the
// value of the first group in the file's order (the Groups list's) that holds it and has a
// value of that name and width; a curve in no such group has none (NaN).
std::vector<NamedValues> trxSampleValues(const TrxFile& trx, const ValueTarget& target, std::string& problem);

// The values of the group `group`, for the status line: "mean 0.5, colour 255 0 0"; empty
// when the group has none.
std::string trxGroupValuesText(const TrxFile& trx, const std::string& group);

// A TRX file's groups as named groups of its curves, in file order; null when it has none.
std::shared_ptr<const CurveGroups> trxCurveGroups(const TrxFile& trx);

#pragma once

#include <QString>

#include <cstdint>

#include "volume_drawing.h"

// The options of the slices under the curves, which wire-viewer and wire-snapshot both take
// and parse with these same rows: --slice PLANE:MM (repeatable), --volume-range LOW,HIGH,
// --volume-opacity A and --volume-colormap MAP.
struct SliceOption {
  const char* name;   // the long name, without its dashes
  const char* value;  // the value's name in the usage text
  bool repeats;       // may be given more than once, each value applied in turn
  const char* help;
  // What the value does to `settings`; false, with `message` saying why (one line, naming the
  // option), when the option does not take it.
  bool (*apply)(const QString& value, SliceSettings& settings, QString& message);
};

// In the order of the usage texts.
extern const SliceOption kSliceOptions[4];

// The row of the option named `name` (without its dashes); nullptr for any other name.
const SliceOption* sliceOptionNamed(const QString& name);

// --volume-index N, the volume of a 4D file to show, as both programs take it: a whole number
// from 0; false, with `message` naming the option, otherwise.
bool parseVolumeIndex(const QString& text, std::int64_t& index, QString& message);
extern const char* const kVolumeIndexHelp;

// "LOW,HIGH": two finite numbers, LOW below HIGH.
bool parseLowHigh(const QString& text, double& low, double& high);

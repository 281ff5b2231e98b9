/*
 * Parses the values of the slice options into a SliceSettings. Each row of kSliceOptions ties an
 * option's name and help to one of the parsers above it; a caller finds the row with
 * sliceOptionNamed and calls its apply. A parser returns true once the value is in the settings,
 * and otherwise false with a message that quotes the value.
 */
#include "slice_options.h"

#include <QStringList>

#include <cmath>

namespace {

// Splits at the first colon: "axial:-12.5" is the plane axial at -12.5. Each accepted value
// appends a plane, which is what lets the option repeat.
bool slice(const QString& value, SliceSettings& settings, QString& message) {
  const int colon = value.indexOf(QLatin1Char(':'));
  bool ok = false;
  SliceSettings::Plane plane;
  // With no colon, or nothing before it, ok stays false, so this 0.0 is never taken for a
  // position.
  plane.position = colon > 0 ? value.mid(colon + 1).toDouble(&ok) : 0.0;
  if (colon > 0 && ok && std::isfinite(plane.position) && slicePlaneNamed(value.left(colon).toStdString(), plane.plane)) {
    settings.planes.push_back(plane);
    return true;
  }
  message = QStringLiteral("--slice wants PLANE:MM, PLANE axial, coronal or sagittal and MM a number, not '%1'").arg(value);
  return false;
}

bool volumeRange(const QString& value, SliceSettings& settings, QString& message) {
  // Parsed into locals first, so a refused value leaves the settings as they were.
  double low = 0, high = 0;
  if (!parseLowHigh(value, low, high)) {
    message = QStringLiteral("--volume-range wants LOW,HIGH, two numbers with LOW below HIGH, not '%1'").arg(value);
    return false;
  }
  settings.windowGiven = true;
  settings.low = low;
  settings.high = high;
  return true;
}

bool volumeOpacity(const QString& value, SliceSettings& settings, QString& message) {
  bool ok = false;
  const double opacity = value.toDouble(&ok);
  // The text "nan" converts without error, but fails both comparisons and is refused.
  if (ok && opacity >= 0.0 && opacity <= 1.0) {
    settings.opacity = opacity;
    return true;
  }
  message = QStringLiteral("--volume-opacity wants a number from 0 to 1, not '%1'").arg(value);
  return false;
}

bool volumeColormap(const QString& value, SliceSettings& settings, QString& message) {
  if (colormapFromName(value.toStdString(), settings.map)) return true;
  message = QStringLiteral("--volume-colormap wants grey, viridis or diverging, not '%1'").arg(value);
  return false;
}

}  // namespace

// The header declares the same size, so a new row means changing both.
const SliceOption kSliceOptions[4] = {
    {"slice", "PLANE:MM", true,
     "draw the PLANE (axial, coronal or sagittal) at MM millimetres along z, y or x (may repeat; default: the three "
     "planes through the volume's centre)",
     slice},
    {"volume-range", "LOW,HIGH", false,
     "the intensities at the two ends of the colormap, black and white in grey (default: the 2nd and the 98th "
     "percentile of the volume's values)",
     volumeRange},
    {"volume-opacity", "A", false, "the slices' opacity, 0 to 1 (default 1)", volumeOpacity},
    {"volume-colormap", "MAP", false,
     "the slices' colormap from LOW to HIGH: grey (default), viridis or diverging", volumeColormap},
};

const SliceOption* sliceOptionNamed(const QString& name) {
  for (const SliceOption& option : kSliceOptions)
    if (name == QLatin1String(option.name)) return &option;
  return nullptr;
}

// "10, 250" gives 10 and 250, while "5,5" is refused because the ends must differ. The outputs may
// be written even when the result is false, so use them only after true.
bool parseLowHigh(const QString& text, double& low, double& high) {
  const QStringList parts = text.split(QLatin1Char(','));
  if (parts.size() != 2) return false;
  bool lowOk = false;
  bool highOk = false;
  low = parts[0].trimmed().toDouble(&lowOk);
  high = parts[1].trimmed().toDouble(&highOk);
  return lowOk && highOk && std::isfinite(low) && std::isfinite(high) && low < high;
}

const char* const kVolumeIndexHelp = "the volume of a 4D file to show (default 0, the first)";

// Leaves index alone unless the text is a whole number from 0; "1.5" and "-1" are refused.
bool parseVolumeIndex(const QString& text, std::int64_t& index, QString& message) {
  bool ok = false;
  const qlonglong value = text.toLongLong(&ok);
  if (ok && value >= 0) {
    index = value;
    return true;
  }
  message = QStringLiteral("--volume-index wants a whole number from 0, not '%1'").arg(text);
  return false;
}

#pragma once

// Fixtures of the tests of volumes under the curves: a cube written by nibabel, straight
// streamlines in a .tck, and the pixels of a picture looked down on, counted by where they lie
// against the slice.
#include <QByteArray>
#include <QImage>
#include <QString>

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include "program_run.h"

namespace volume_fixtures {

// A cube of 21^3 voxels of one value, 1 mm each, voxel (10, 10, 10) at the origin, as
// nibabel writes it.
inline bool writeCube(const QString& path, int value) {
  const QString script = QStringLiteral(
                             "import numpy as np, nibabel as nib\n"
                             "a = np.eye(4); a[:3, 3] = -10\n"
                             "nib.save(nib.Nifti1Image(np.full((21, 21, 21), %1, np.uint8), a), '%2')\n")
                             .arg(value)
                             .arg(path);
  const ProgramRun run = runProgram(QStringLiteral("/usr/bin/python3"), {"-c", script}, QStringLiteral("."));
  return !run.crashed && run.exitCode == 0;
}

// A .tck of straight streamlines along x from -15 to 15, one at each (y, z).
inline QByteArray tck(const std::vector<std::pair<float, float>>& lines) {
  QByteArray header = "mrtrix tracks\ndatatype: Float32LE\ncount: " + QByteArray::number(int(lines.size())) +
                      "\nfile: . 128\nEND\n";
  header.append(QByteArray(128 - header.size(), ' '));
  QByteArray data;
  const auto triplet = [&data](float x, float y, float z) {
    const float v[3] = {x, y, z};
    data.append(reinterpret_cast<const char*>(v), sizeof v);
  };
  for (const auto& [y, z] : lines) {
    for (int i = 0; i <= 6; ++i) triplet(-15.0f + 5.0f * static_cast<float>(i), y, z);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    triplet(nan, nan, nan);
  }
  const float inf = std::numeric_limits<float>::infinity();
  triplet(inf, inf, inf);
  return header + data;
}

// Pixels of a picture looked down on (superior), counted by where they lie: over the slice's
// columns or beside them, in the top half (anterior, y > 0) or the bottom half.
struct Counts {
  int blackOverSliceTop = 0, blackOverSliceBottom = 0, blackBesideTop = 0, greyOverSliceTop = 0;
  int sliceGrey = -1;  // the slice's commonest grey
};

inline Counts countPixels(const QImage& picture) {
  const QImage image = picture.convertToFormat(QImage::Format_RGB32);
  // The slice's columns: those of its middle row that are neither white nor black.
  const int middle = image.height() / 2;
  int left = image.width(), right = -1;
  int histogram[256] = {};
  for (int x = 0; x < image.width(); ++x) {
    const int g = qGray(image.pixel(x, middle));
    if (g > 20 && g < 250) {
      left = std::min(left, x);
      right = std::max(right, x);
      ++histogram[g];
    }
  }
  Counts c;
  c.sliceGrey = static_cast<int>(std::max_element(histogram, histogram + 256) - histogram);
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const int g = qGray(image.pixel(x, y));
      const bool over = x > left + 2 && x < right - 2;
      const bool beside = x < left - 4 || x > right + 4;
      const bool top = y < middle - 4, bottom = y > middle + 4;
      if (g < 40) {
        if (over && top) ++c.blackOverSliceTop;
        if (over && bottom) ++c.blackOverSliceBottom;
        if (beside && top) ++c.blackBesideTop;
      } else if (over && top && g < c.sliceGrey - 30) {
        ++c.greyOverSliceTop;
      }
    }
  }
  return c;
}

}  // namespace volume_fixtures

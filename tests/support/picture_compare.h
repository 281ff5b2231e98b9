#pragma once

// What the tests of wire-snapshot beside the window compare pictures with: images as 32-bit RGB,
// the pixels two of them differ in, and the environment that chooses a load path.
#include <QImage>
#include <QProcessEnvironment>
#include <QString>

namespace testing_support {

inline QImage rgb(const QImage& image) { return image.convertToFormat(QImage::Format_RGB32); }

// Pixels in which two images of one size differ; -1 for images of different sizes.
inline int differing(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return -1;
  int count = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) count += a.pixel(x, y) != b.pixel(x, y);
  return count;
}

// This process's environment with WIREVIEWER_LOAD_PATH set to `path` ("model" or "store").
inline QProcessEnvironment withLoadPath(const QString& path) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("WIREVIEWER_LOAD_PATH"), path);
  return environment;
}

}  // namespace testing_support

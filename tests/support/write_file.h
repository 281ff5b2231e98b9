#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace testing_support {

// Writes a test's input file whole; false when it could not.
inline bool writeFile(const QString& path, const QByteArray& content) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

}  // namespace testing_support

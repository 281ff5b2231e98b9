/*
 * Points XDG_RUNTIME_DIR at a new temporary folder that lives as long as the returned object.
 */
#include "runtime_dir.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QtGlobal>

std::unique_ptr<QTemporaryDir> providePrivateRuntimeDir(const char* programName) {
  // A variable set to an empty string counts as not set.
  if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) return nullptr;
  auto dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QLatin1Char('/') + QLatin1String(programName) +
                                             QStringLiteral("-runtime-XXXXXX"));
  if (!dir->isValid()) return nullptr;
  qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir->path()));
  return dir;
}

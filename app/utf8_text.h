#pragma once

#include <QString>

#include <string>

// Text as the readers take file names and keys.
inline std::string utf8(const QString& text) { return text.toUtf8().toStdString(); }

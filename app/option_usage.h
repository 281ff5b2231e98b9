#pragma once

#include <QString>

// One entry of a program's option list in its --help text: "  LEFT" and its help beside it
// from column `column` on (or two spaces after a longer LEFT), the help wrapped at word ends
// before `width` columns and its further lines indented to `column`. Ends in a line feed.
QString usageEntry(const QString& left, const QString& help, int column, int width = 92);

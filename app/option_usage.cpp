/*
 * Wraps one --help entry greedily: the line in progress takes words until the next would pass the
 * width, then moves to the result.
 */
#include "option_usage.h"

#include <QStringList>

QString usageEntry(const QString& left, const QString& help, int column, int width) {
  QString text = QStringLiteral("  ") + left;
  if (help.isEmpty()) return text + QLatin1Char('\n');
  QString line = text.size() + 2 <= column ? text.leftJustified(column) : text + QStringLiteral("  ");
  text.clear();
  bool lineHasWord = false;
  for (const QString& word : help.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    // A word too long for any line is not split: it stands alone and runs past the width.
    if (lineHasWord && line.size() + 1 + word.size() > width) {
      text += line + QLatin1Char('\n');
      line = QString(column, QLatin1Char(' '));
      lineHasWord = false;
    }
    if (lineHasWord) line += QLatin1Char(' ');
    line += word;
    lineHasWord = true;
  }
  return text + line + QLatin1Char('\n');
}

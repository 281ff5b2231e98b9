#include "menu_host.h"

#include <iostream>

#include "printable_path.h"
#include "utf8_text.h"

namespace {

// A whole message is longer than a name, but bounded all the same.
constexpr std::size_t kMostMessageBytes = 4 * kMostShownBytes;

}  // namespace

void MenuHost::reportProblem(const QString& text) const {
  const QString line = QString::fromStdString(printableText(utf8(text), kMostMessageBytes));
  std::cerr << line.toUtf8().constData() << '\n' << std::flush;
  showStatus(line);
}

QString printableName(const QString& name) { return QString::fromStdString(printableText(utf8(name))); }

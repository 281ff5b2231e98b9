#include "menu_host.h"

#include <iostream>

void MenuHost::reportProblem(const QString& text) const {
  std::cerr << text.toUtf8().constData() << '\n' << std::flush;
  showStatus(text);
}

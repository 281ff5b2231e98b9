#include "display_check.h"

#include <QByteArray>
#include <QtGlobal>

#include <xcb/xcb.h>

bool displayReachable(QString& reason) {
  const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
  if (!platform.isEmpty() && !platform.startsWith("xcb")) return true;
  const QByteArray display = qgetenv("DISPLAY");
  if (display.isEmpty()) {
    reason = QStringLiteral("no display: DISPLAY is not set");
    return false;
  }
  xcb_connection_t* connection = xcb_connect(display.constData(), nullptr);
  const bool ok = xcb_connection_has_error(connection) == 0;
  if (ok) {
    // Held open for the process's life: a server whose only client this was (Xvfb, as
    // xvfb-run starts it) resets when it goes, and refuses the application's own connection
    // while it does, which aborts the process.
    static xcb_connection_t* held = nullptr;
    if (held == nullptr) {
      held = connection;
    } else {
      xcb_disconnect(connection);
    }
    return true;
  }
  xcb_disconnect(connection);
  reason = QStringLiteral("cannot connect to the X display '%1'").arg(QString::fromLocal8Bit(display));
  return false;
}

#pragma once

#include <QString>

// The xcb platform plugin aborts the process when it cannot reach the X server, so the
// programs test for one before their application object exists. Other platforms are left
// to the OpenGL test. On false, `reason` says why in a few words ("no display: DISPLAY is
// not set"); the caller adds how to run the program instead. The connection it made is kept
// open, so the server has a client until the application's own connection is made.
bool displayReachable(QString& reason);

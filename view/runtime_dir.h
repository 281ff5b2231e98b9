#pragma once

#include <QString>
#include <QTemporaryDir>

#include <memory>

// Qt wants a private runtime folder (XDG_RUNTIME_DIR), which a desktop login provides; root
// outside a login, ssh and xvfb-run have none, and Qt warns about it at every start. Called
// before the application object exists: when XDG_RUNTIME_DIR is not set, it is set to a new
// folder of this process's own (mode 0700, under the temporary folder, named
// `<program>-runtime-<pid>-XXXXXX`), removed again when the returned object goes, and also
// when SIGTERM, SIGINT or SIGHUP ends the process (unless those were ignored or handled
// already). Folders of that name left by processes of this user that no longer run (killed
// by SIGKILL, say) are removed first. Null, with the environment left alone, when one is set
// already or the folder cannot be made.
std::unique_ptr<QTemporaryDir> providePrivateRuntimeDir(const char* programName);

// Removes the folders `<program>-runtime-<pid>-XXXXXX` in `folder` that belong to this user
// and whose process is gone; returns how many.
int removeStaleRuntimeDirs(const QString& folder, const char* programName);

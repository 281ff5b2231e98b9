#pragma once

#include <QTemporaryDir>

#include <memory>

// Qt wants a private runtime folder (XDG_RUNTIME_DIR), which a desktop login provides; root
// outside a login, ssh and xvfb-run have none, and Qt warns about it at every start. Called
// before the application object exists: when XDG_RUNTIME_DIR is not set, it is set to a new
// folder of this process's own (mode 0700, under the temporary folder), removed again when the
// returned object goes. Null, with the environment left alone, when one is set already or the
// folder cannot be made.
std::unique_ptr<QTemporaryDir> providePrivateRuntimeDir(const char* programName);

#pragma once

#include <string>

// A path as messages show it: control bytes escaped as \xNN, so a message stays one line.
std::string printablePath(const std::string& path);

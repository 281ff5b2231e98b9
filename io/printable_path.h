#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The most bytes of a name a message shows: a longer one keeps its start and its end.
constexpr std::size_t kMostShownBytes = 300;

// Text as messages show it: control bytes escaped as \xNN, so a message stays one line, and
// at most about `most` bytes of it: a longer one keeps its first and last `most` / 2 bytes
// (cut at whole UTF-8 characters) around "...".
std::string printableText(std::string_view text, std::size_t most = kMostShownBytes);

// A path as messages show it: printableText of it.
std::string printablePath(const std::string& path);

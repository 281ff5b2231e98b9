#pragma once

#include <string>
#include <string_view>

// A token for a message: quoted, cut short after 40 bytes ("..."), every byte outside
// printable ASCII (and the quote and backslash) escaped as \xNN so the message stays one line.
std::string quotedToken(std::string_view token);

#pragma once

#include <cstdint>
#include <string>

// Reads the whole file at `path` into `text` in one go and closes it. Only regular files
// are read (a directory, a FIFO or a device is refused, so nothing blocks or runs
// without end), and none larger than the machine's memory; a file that shrinks while it is
// read gives what was there, one that grows what it held when opened. False, with `error`
// saying why (no file name in it), when nothing could be read.
bool readWholeFile(const std::string& path, std::string& text, std::string& error);

// Opens `path` for reading when it is a regular file, with the refusals and messages of
// readWholeFile; its size in `size`. A file descriptor the caller closes, or -1 with `error`.
int openRegularFile(const std::string& path, std::uint64_t& size, std::string& error);

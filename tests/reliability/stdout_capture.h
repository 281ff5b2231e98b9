/*
 * Collects what is written to descriptor 1, whether through std::cout, stdio or directly. Both
 * ends of the capture flush first, so text buffered earlier goes to the old target and text
 * buffered during it to the file.
 */
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

// Sends file descriptor 1 to a temporary file for its lifetime; `finish` restores it and
// gives back what was written.
class StdoutCapture {
 public:
  StdoutCapture() {
    flush();
    char name[] = "/tmp/wire-viewer-cycles-XXXXXX";
    file_ = ::mkstemp(name);
    // The open descriptor keeps the nameless file alive; closing it frees the file.
    if (file_ >= 0) ::unlink(name);
    saved_ = ::dup(1);
    if (file_ >= 0 && saved_ >= 0) ::dup2(file_, 1);
  }
  StdoutCapture(const StdoutCapture&) = delete;
  StdoutCapture& operator=(const StdoutCapture&) = delete;
  ~StdoutCapture() { finish(); }

  // Later calls, the destructor's included, find saved_ at -1 and just return the same text.
  std::string finish() {
    if (saved_ >= 0) {
      flush();
      ::dup2(saved_, 1);
      ::close(saved_);
      saved_ = -1;
      if (file_ >= 0) {
        ::lseek(file_, 0, SEEK_SET);
        char buffer[65536];
        ssize_t n;
        while ((n = ::read(file_, buffer, sizeof buffer)) > 0) text_.append(buffer, static_cast<std::size_t>(n));
        ::close(file_);
        file_ = -1;
      }
    }
    return text_;
  }

 private:
  static void flush() {
    std::cout.flush();
    std::fflush(stdout);
  }
  int file_ = -1;
  int saved_ = -1;
  std::string text_;
};

#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

// A file written whole or not at all: the bytes go to a temporary in the same directory,
// which commit() renames over `path` once every byte is written and the file is closed. A
// file destroyed without commit() removes its temporary, and whatever `path` held before
// stays as it was.
class AtomicFile {
 public:
  explicit AtomicFile(std::string path);
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // False, with error() saying why, when the temporary cannot be made.
  bool open();
  // Buffered; a failure shows at commit().
  void write(const void* bytes, std::size_t size);
  void write(const std::string& text) { write(text.data(), text.size()); }
  bool commit();
  const std::string& error() const { return error_; }

 private:
  void discard();

  std::string path_;
  std::string temporary_;
  std::FILE* file_ = nullptr;
  bool failed_ = false;
  std::string error_;
};

/*
 * Loads a regular file into a string through POSIX descriptors. readWholeFile gets its descriptor
 * and size from openRegularFile, limits the size by physical memory, then reads until the expected
 * bytes or the end arrive. A FileDescriptor holds the descriptor in both functions, so early
 * returns and exceptions close it.
 */
#include "whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>

namespace {

std::string systemError(const char* what, int error) { return std::string(what) + ": " + std::strerror(error); }

// Owns one descriptor, a negative value meaning none. Copying is deleted because two owners would
// close the same number twice.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Leaves -1 behind, so the destructor does not close what the caller now owns.
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

// When sysconf cannot tell, the maximum is returned, which leaves text.max_size() as the limit in
// readWholeFile.
std::uint64_t physicalMemoryBytes() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long pageSize = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

}  // namespace

int openRegularFile(const std::string& path, std::uint64_t& size, std::string& error) {
  if (path.find('\0') != std::string::npos) {
    error = "cannot open: the path holds a NUL byte";
    return -1;
  }
  // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused below anyway.
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (file.get() < 0) {
    error = systemError("cannot open", errno);
    return -1;
  }
  struct stat info {};
  // Asks the open descriptor rather than the path, so type and size belong to the file that will
  // be read even if the path is replaced meanwhile.
  if (::fstat(file.get(), &info) != 0) {
    error = systemError("cannot open", errno);
    return -1;
  }
  if (S_ISDIR(info.st_mode)) {
    error = "cannot read: it is a directory";
    return -1;
  }
  if (!S_ISREG(info.st_mode)) {
    error = "cannot read: it is not a regular file";
    return -1;
  }
  size = static_cast<std::uint64_t>(info.st_size);
  return file.release();
}

bool readWholeFile(const std::string& path, std::string& text, std::string& error) {
  text.clear();
  std::uint64_t size = 0;
  const FileDescriptor file(openRegularFile(path, size, error));
  if (file.get() < 0) return false;

  // Including max_size() keeps resize from throwing length_error, which the catch below would not
  // handle.
  const std::uint64_t limit = std::min<std::uint64_t>(physicalMemoryBytes(), text.max_size());
  if (size > limit) {
    error = "cannot read: " + std::to_string(size) + " bytes, more than the memory of this machine";
    return false;
  }
  try {
    // A regular file of size 0 may still have content (procfs); it is read in blocks.
    std::size_t want = size > 0 ? static_cast<std::size_t>(size) : 65536;
    text.resize(want);
    std::size_t got = 0;
    for (;;) {
      const ssize_t n = ::read(file.get(), &text[got], want - got);
      if (n < 0) {
        if (errno == EINTR) continue;
        // Saved first, as the calls that follow may change errno.
        const int readError = errno;
        text.clear();
        error = systemError(("read failed after " + std::to_string(got) + " bytes").c_str(), readError);
        return false;
      }
      if (n == 0) break;  // the end, earlier than the size said if the file shrank
      got += static_cast<std::size_t>(n);
      if (got == want) {
        if (size > 0) break;  // what the file held when opened; growth after that is not read
        if (want >= limit) {
          text.clear();
          error = "cannot read: more bytes than the memory of this machine";
          return false;
        }
        // With size 0 the buffer doubles up to the limit: 100000 bytes fill 65536, grow it to
        // 131072, and the final resize trims it to 100000.
        want = static_cast<std::size_t>(std::min<std::uint64_t>(std::uint64_t{want} * 2, limit));
        text.resize(want);
      }
    }
    text.resize(got);
  } catch (const std::bad_alloc&) {
    text.clear();
    text.shrink_to_fit();
    error = "cannot read: not enough memory for " + std::to_string(size) + " bytes";
    return false;
  }
  return true;
}

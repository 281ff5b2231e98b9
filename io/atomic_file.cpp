/*
 * Collects output in a temporary file beside the target and puts it in place with a rename. The
 * calls run open, any number of writes, then commit; the first failed write makes later ones do
 * nothing and commit fail with its message. A non-empty temporary_ marks a file still to be
 * removed, which discard does for failed commits and for the destructor.
 */
#include "atomic_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

AtomicFile::AtomicFile(std::string path) : path_(std::move(path)) {}

AtomicFile::~AtomicFile() { discard(); }

bool AtomicFile::open() {
  const std::size_t slash = path_.rfind('/');
  // The slash stays, so "out/a.cve" gives "out/" and a bare name gives the current directory. A
  // rename cannot cross file systems, hence the same directory.
  const std::string directory = slash == std::string::npos ? std::string() : path_.substr(0, slash + 1);
  std::string pattern = directory + ".wire-viewer-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = mkstemp(name.data());
  if (fd < 0) {
    error_ = std::strerror(errno);
    return false;
  }
  temporary_ = name.data();
  // mkstemp makes the file private; a written file gets the permissions any new file would.
  const mode_t mask = umask(0);
  // The mask can be read only by setting it, so it is put back at once. A mask of 022 gives mode
  // 0644.
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  file_ = fdopen(fd, "wb");
  if (file_ == nullptr) {
    error_ = std::strerror(errno);
    ::close(fd);
    discard();
    return false;
  }
  std::setvbuf(file_, nullptr, _IOFBF, 1 << 20);
  return true;
}

void AtomicFile::write(const void* bytes, std::size_t size) {
  if (file_ == nullptr || failed_ || size == 0) return;
  if (std::fwrite(bytes, 1, size, file_) != size) {
    failed_ = true;
    error_ = std::strerror(errno);
  }
}

bool AtomicFile::commit() {
  if (file_ == nullptr) {
    if (error_.empty()) error_ = "the file was not opened";
    return false;
  }
  const bool flushed = std::fflush(file_) == 0;
  if (!flushed && !failed_) error_ = std::strerror(errno);
  // Closing can still report a write error, and it ends the stream even when it fails, so the
  // pointer is cleared either way.
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (!closed && !failed_ && flushed) error_ = std::strerror(errno);
  if (failed_ || !flushed || !closed) {
    discard();
    return false;
  }
  if (std::rename(temporary_.c_str(), path_.c_str()) != 0) {
    error_ = std::strerror(errno);
    discard();
    return false;
  }
  temporary_.clear();
  return true;
}

void AtomicFile::discard() {
  if (file_ != nullptr) {
    std::fclose(file_);
    file_ = nullptr;
  }
  if (!temporary_.empty()) {
    std::remove(temporary_.c_str());
    temporary_.clear();
  }
}

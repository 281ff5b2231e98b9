#include "mapped_file.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>

#include "whole_file.h"

#ifndef MADV_POPULATE_READ
#define MADV_POPULATE_READ 22
#endif

namespace {

std::uint64_t pageSize() {
  static const long page = ::sysconf(_SC_PAGESIZE);
  return page > 0 ? static_cast<std::uint64_t>(page) : 4096;
}

}  // namespace

std::shared_ptr<MappedFile> MappedFile::open(const std::string& path, std::string& error) {
  std::shared_ptr<MappedFile> file(new MappedFile());
  std::uint64_t size = 0;
  file->fd_ = openRegularFile(path, size, error);
  if (file->fd_ < 0) return nullptr;
  if (size > 0 && size <= SIZE_MAX) {
    void* map = ::mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_PRIVATE, file->fd_, 0);
    if (map != MAP_FAILED) {
      file->data_ = static_cast<const char*>(map);
      file->size_ = static_cast<std::size_t>(size);
      file->mappedLength_ = file->size_;
      if (file->guard_.guard(file->data_, file->size_)) {
        file->mapped_ = true;
        return file;
      }
      // Unguarded, a shrinking file could end the program: read it instead.
      ::munmap(map, file->mappedLength_);
      file->data_ = nullptr;
      file->size_ = file->mappedLength_ = 0;
    }
  }
  ::close(file->fd_);
  file->fd_ = -1;
  // A regular file of size 0 may still have content (procfs), and some file systems map
  // nothing: the bytes are read.
  if (!readWholeFile(path, file->copy_, error)) return nullptr;
  file->data_ = file->copy_.data();
  file->size_ = file->copy_.size();
  return file;
}

MappedFile::~MappedFile() {
  if (mapped_) {
    // Nothing reads the bytes any more.
    guard_.release();
    ::munmap(const_cast<char*>(data_), mappedLength_);
  }
  if (fd_ >= 0) ::close(fd_);
}

std::uint64_t MappedFile::backedBytes() const { return mapped_ ? guard_.backedBytes() : size_; }

void MappedFile::setTriplets(std::uint64_t dataOffset, std::uint64_t tripletBytes) {
  guard_.setTriplets(dataOffset, tripletBytes);
}

const std::atomic<std::uint64_t>* MappedFile::availableTriplets() const {
  return mapped_ ? guard_.availableTriplets() : nullptr;
}

bool MappedFile::recheck() {
  if (!mapped_) return false;
  struct stat info {};
  if (::fstat(fd_, &info) == 0 && static_cast<std::uint64_t>(info.st_size) < size_) {
    guard_.lose(static_cast<std::uint64_t>(info.st_size));
  }
  return guard_.backedBytes() < size_;
}

void MappedFile::willRead(std::uint64_t offset, std::uint64_t length) const {
  if (!mapped_ || offset >= size_) return;
  const std::uint64_t begin = offset / pageSize() * pageSize();
  const std::uint64_t end = std::min<std::uint64_t>(offset + length, size_);
  char* const at = const_cast<char*>(data_) + begin;
  // Faults in the pages at once; where the kernel cannot, it is told to read ahead.
  if (::madvise(at, end - begin, MADV_POPULATE_READ) != 0) ::madvise(at, end - begin, MADV_WILLNEED);
}

void MappedFile::doneWith(std::uint64_t offset, std::uint64_t length) const {
  if (!mapped_ || offset >= size_) return;
  // Only whole pages: a page shared with bytes still to be read stays.
  const std::uint64_t begin = (offset + pageSize() - 1) / pageSize() * pageSize();
  const std::uint64_t end = std::min<std::uint64_t>(offset + length, size_) / pageSize() * pageSize();
  if (end > begin) ::madvise(const_cast<char*>(data_) + begin, end - begin, MADV_DONTNEED);
}

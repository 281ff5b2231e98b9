#include "mapped_file.h"

#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "whole_file.h"

#ifndef MADV_POPULATE_READ
#define MADV_POPULATE_READ 22
#endif

namespace {

std::int64_t modifiedNs(const struct stat& info) {
  return static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
}

// The most header bytes kept to tell an append from a rewrite.
constexpr std::uint64_t kMostHeaderBytes = 1 << 16;

std::uint64_t pageSize() {
  static const long page = ::sysconf(_SC_PAGESIZE);
  return page > 0 ? static_cast<std::uint64_t>(page) : 4096;
}

void* mapRead(int fd, std::uint64_t length) {
  return ::mmap(nullptr, static_cast<std::size_t>(length), PROT_READ, MAP_PRIVATE, fd, 0);
}

// The pages of the longest leading part of the file (below `size`, a whole number of pages)
// that the address space has room to map now: the longest mapping found by halving the
// interval between what was mapped and what was refused. Mappings are only tried, never
// touched, so each try is cheap.
std::uint64_t roomToMap(int fd, std::uint64_t size) {
  const std::uint64_t page = pageSize();
  std::uint64_t fits = 0, refused = (size + page - 1) / page;  // in pages
  while (refused - fits > 1) {
    const std::uint64_t mid = fits + (refused - fits) / 2;
    void* map = mapRead(fd, mid * page);
    if (map == MAP_FAILED) {
      refused = mid;
    } else {
      ::munmap(map, static_cast<std::size_t>(mid * page));
      fits = mid;
    }
  }
  return fits * page;
}

}  // namespace

std::shared_ptr<MappedFile> MappedFile::open(const std::string& path, std::string& error, double leadingShare) {
  std::shared_ptr<MappedFile> file(new MappedFile());
  std::uint64_t size = 0;
  file->fd_ = openRegularFile(path, size, error);
  if (file->fd_ < 0) return nullptr;
  file->fileSize_ = size;
  if (size > 0 && size <= SIZE_MAX) {
    std::uint64_t length = size;
    // Under an address-space limit the file takes at most its share of the room, whole or not:
    // a larger limit never maps less of it, nor leaves less beside it.
    rlimit limit{};
    if (leadingShare > 0 && getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
      const std::uint64_t page = pageSize();
      const auto asked = static_cast<std::uint64_t>(static_cast<double>(size) / leadingShare) + page;
      const auto share = static_cast<std::uint64_t>(static_cast<double>(roomToMap(file->fd_, asked)) * leadingShare);
      if (share < size) length = share / page * page;
    }
    void* map = length > 0 ? mapRead(file->fd_, length) : MAP_FAILED;
    if (map == MAP_FAILED && length > 0 && errno == ENOMEM && leadingShare > 0) {
      const std::uint64_t page = pageSize();
      length = static_cast<std::uint64_t>(static_cast<double>(roomToMap(file->fd_, size)) * leadingShare) / page * page;
      map = length > 0 ? mapRead(file->fd_, length) : MAP_FAILED;
    }
    if (map != MAP_FAILED) {
      file->data_ = static_cast<const char*>(map);
      file->size_ = static_cast<std::size_t>(length);
      file->mappedLength_ = file->size_;
      if (file->guard_.guard(file->data_, file->size_)) {
        file->mapped_ = true;
        struct stat info {};
        if (::fstat(file->fd_, &info) == 0) file->openedModified_ = modifiedNs(info);
        file->state_.size = size;
        file->state_.modified = file->openedModified_;
        file->state_.backed = file->size_;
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
  file->fileSize_ = file->size_;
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
  if (mapped_) header_.assign(data_, static_cast<std::size_t>(std::min<std::uint64_t>({dataOffset, size_, kMostHeaderBytes})));
}

const std::atomic<std::uint64_t>* MappedFile::availableTriplets() const {
  return mapped_ ? guard_.availableTriplets() : nullptr;
}

void MappedFile::keepLeading(std::uint64_t bytes) {
  if (leadingPart()) keepOnlyLeading(bytes);
}

void MappedFile::keepOnlyLeading(std::uint64_t bytes) {
  if (!mapped_) return;
  const std::uint64_t length = (bytes + pageSize() - 1) / pageSize() * pageSize();
  if (length == 0 || length >= mappedLength_) return;
  guard_.release();
  ::munmap(const_cast<char*>(data_) + length, mappedLength_ - length);
  size_ = mappedLength_ = static_cast<std::size_t>(length);
  // The slot just given back is free again, unless another file took it meanwhile: then an
  // unguarded mapping could end the program, and none is kept.
  if (!guard_.guard(data_, size_)) {
    ::munmap(const_cast<char*>(data_), mappedLength_);
    data_ = nullptr;
    size_ = mappedLength_ = 0;
    mapped_ = false;
  }
}

bool MappedFile::recheck() {
  if (!mapped_) return false;
  struct stat info {};
  if (::fstat(fd_, &info) == 0) {
    const auto size = static_cast<std::uint64_t>(info.st_size);
    const std::int64_t modified = modifiedNs(info);
    state_.size = size;
    state_.modified = modified;
    if (size < fileSize_) {
      // Only mapped bytes can be lost; a cut within the part not mapped loses none.
      if (size < size_) guard_.lose(size);
      if (state_.change != Change::rewritten) state_.change = Change::cut;
    } else if (state_.change != Change::rewritten && (state_.change == Change::cut || modified != openedModified_)) {
      // Back at the length that was read or past it. An append leaves the bytes that were
      // read, and the header before them, as they were; the same length at a new time, a new
      // header, or the whole length again after a cut (written anew, whatever its time says:
      // file times are coarse) means the pages hold other bytes now.
      const bool sameHeader = header_.size() <= size_ && std::memcmp(data_, header_.data(), header_.size()) == 0;
      if (state_.change == Change::cut || size == fileSize_ || !sameHeader) {
        guard_.lose(0);
        state_.change = Change::rewritten;
      } else if (state_.change == Change::none) {
        state_.change = Change::grew;
      }
    }
  }
  state_.backed = guard_.backedBytes();
  return state_.backed < size_;
}

MappedFile::State MappedFile::state() const {
  State state = state_;
  if (mapped_) state.backed = guard_.backedBytes();
  return state;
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

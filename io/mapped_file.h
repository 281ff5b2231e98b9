#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "sigbus_guard.h"

// A regular file's bytes for reading, mapped read-only where the system allows it.
//
// The mapping is guarded (sigbus_guard.h): when the file shrinks while it is mapped, the lost
// pages read as zeros and `backedBytes` falls to the lowest lost byte, so nothing that reads
// the bytes ends the program; readers look at `backedBytes` afterwards to tell a file that
// changed from a broken one. Where no mapping can be made or guarded (an empty file, a file
// system without mmap, every guard slot taken), the bytes are read into memory instead, and
// nothing can be lost.
//
// Copies of the shared pointer keep the bytes; the mapping goes with the last one.
class MappedFile {
 public:
  // Maps (or reads) the file at `path`. Refuses what the whole-file reader refuses (no
  // regular file, a NUL byte in the path) with the same messages; null with `error` set.
  //
  // Where the address space has no room for the whole file (an address-space limit), a
  // `leadingShare` above 0 maps its leading part instead, as long as that share of the
  // largest mapping there is room for: the bytes are then that part (`leadingPart`), and the
  // rest of the room is left for what is made from them. With 0, or not even a page of room,
  // the file is read into memory as where nothing can be mapped.
  static std::shared_ptr<MappedFile> open(const std::string& path, std::string& error, double leadingShare = 0);

  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile();

  std::string_view bytes() const { return {data_, size_}; }
  // True when the bytes are the file's own pages, not a copy in memory.
  bool mapped() const { return mapped_; }
  // True when only the leading part of the file is mapped; fileBytes() is its whole size.
  bool leadingPart() const { return size_ < fileSize_; }
  std::uint64_t fileBytes() const { return fileSize_; }
  // Bytes from the start still backed by the file: its size when opened, until it shrinks.
  std::uint64_t backedBytes() const;
  // Counts whole triplets of `tripletBytes` bytes from `dataOffset` on, for a store that
  // borrows them (CurveStore's availableTriplets).
  void setTriplets(std::uint64_t dataOffset, std::uint64_t tripletBytes);
  // Null for a copy in memory, which cannot shrink.
  const std::atomic<std::uint64_t>* availableTriplets() const;
  // Keeps only the first `bytes` (rounded up to whole pages) of a leading part mapped, and
  // leaves the address space of the rest; nothing for a whole file or a copy in memory.
  void keepLeading(std::uint64_t bytes);
  // The same for a whole file's mapping too, which then becomes a leading part.
  void keepOnlyLeading(std::uint64_t bytes);
  // What became of a mapped file on disk since it was opened, as the last recheck saw it.
  enum class Change {
    none,
    cut,        // shorter: the bytes beyond its end are lost, those before it kept
    grew,       // longer, its leading bytes as they were (appended to): every byte read is kept
    rewritten,  // changed in place (at the same size, or its leading bytes differ): every byte is lost
  };
  struct State {
    Change change = Change::none;
    std::uint64_t size = 0;       // on disk
    std::int64_t modified = 0;    // its modification time, in nanoseconds
    std::uint64_t backed = 0;     // backedBytes()
    bool operator==(const State& o) const {
      return change == o.change && size == o.size && modified == o.modified && backed == o.backed;
    }
    bool operator!=(const State& o) const { return !(*this == o); }
  };

  // Asks the file's size and modification time now, every time (a second cut, a growth after
  // a cut and a rewrite are each seen). A file that shrank loses the bytes beyond its end, as
  // a fault would (so the count is exact, not rounded to pages); one whose time changed at
  // the same size, or whose leading `setTriplets` bytes (its header) changed, was rewritten
  // and loses every byte, since what the mapping holds now is no longer what was read. True
  // when bytes were ever lost. Nothing for a copy in memory, which cannot change.
  bool recheck();
  // The file as the last recheck (or the opening) saw it.
  State state() const;

  // Advice for the bytes in [offset, offset + length): they are about to be read (their
  // pages are mapped in now, saving a fault each), or they are done with (their pages leave
  // the process's resident memory; the file keeps them). Nothing for a copy in memory.
  void willRead(std::uint64_t offset, std::uint64_t length) const;
  void doneWith(std::uint64_t offset, std::uint64_t length) const;

 private:
  MappedFile() = default;

  const char* data_ = nullptr;
  std::size_t size_ = 0;
  std::uint64_t fileSize_ = 0;
  std::size_t mappedLength_ = 0;
  bool mapped_ = false;
  int fd_ = -1;
  std::string copy_;
  GuardedRegion guard_;
  // As opened: its modification time, and the bytes before its data (setTriplets).
  std::int64_t openedModified_ = 0;
  std::string header_;
  State state_;
};

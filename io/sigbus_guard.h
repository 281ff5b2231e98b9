#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

// Keeps read-only file mappings readable when their file shrinks under them.
//
// Reading a page of a mapping that lies wholly beyond the end of its file raises SIGBUS, which
// would end the program: another program truncating or rewriting a file that is shown is
// enough. A guarded region installs (once) a SIGBUS handler that, for a fault inside the
// region, maps zero pages over the region from the faulting page to its end and records the
// lowest lost byte; the faulting read is then repeated and reads zeros. A fault outside every
// guarded region goes to the handler that was installed before (the default one ends the
// program, a sanitizer's reports it).
//
// Everything the handler touches is a fixed table of lock-free atomics: it runs in whichever
// thread faulted, at any moment.
class GuardedRegion {
 public:
  // Regions that can be guarded at once; beyond that `guard` refuses.
  static constexpr int kMaxRegions = 256;

  GuardedRegion() = default;
  GuardedRegion(const GuardedRegion&) = delete;
  GuardedRegion& operator=(const GuardedRegion&) = delete;
  ~GuardedRegion() { release(); }

  // Stops guarding: call before the region is unmapped.
  void release();

  // Guards the `length` bytes at `begin` (page-aligned, a file mapping). False when every
  // slot is taken or the handler could not be installed; the region is then not guarded.
  bool guard(const char* begin, std::size_t length);
  bool guarded() const { return slot_ >= 0; }

  // Bytes from the start still backed by the file: the length, until some are lost.
  std::uint64_t backedBytes() const;
  // Counts whole triplets of `tripletBytes` bytes from `dataOffset` on: `availableTriplets`
  // is how many of them lie wholly in the backed bytes, kept up to date by every loss.
  void setTriplets(std::uint64_t dataOffset, std::uint64_t tripletBytes);
  const std::atomic<std::uint64_t>* availableTriplets() const;

  // Records that the bytes from `offset` on are no longer backed, as the handler does for a
  // fault: zero pages replace every page wholly at or beyond it. Lowers, never raises.
  void lose(std::uint64_t offset);

 private:
  int slot_ = -1;
};

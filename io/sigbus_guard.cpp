/*
 * Guards file mappings through a static table of slots, which the SIGBUS handler searches by fault
 * address. guard claims a slot, fills it and publishes it by storing begin last; release hides it
 * again before giving it back. A loss, whether from the handler or from lose, goes through
 * loseFrom, which lowers the slot's counts and maps zero pages over the rest. setTriplets adds a
 * second count, in triplets, to a region already guarded.
 */
#include "sigbus_guard.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <mutex>

namespace {

struct Slot {
  std::atomic<bool> taken{false};
  // The region's first byte; 0 while the slot guards nothing (the handler skips it).
  std::atomic<std::uintptr_t> begin{0};
  std::atomic<std::uint64_t> length{0};
  // Starts at length and only falls while the slot is held.
  std::atomic<std::uint64_t> backed{0};
  std::atomic<std::uint64_t> dataOffset{0};
  std::atomic<std::uint64_t> tripletBytes{0};  // 0: no triplets counted
  std::atomic<std::uint64_t> triplets{0};
};

Slot slots[GuardedRegion::kMaxRegions];
struct sigaction previousAction;
std::uint64_t pageBytes = 4096;
bool handlerInstalled = false;
std::once_flag installOnce;

// Keeps the smaller of the two without a lock: a failed exchange reloads now, so the loop also
// ends once another thread has stored something as low.
void lowerTo(std::atomic<std::uint64_t>& value, std::uint64_t to) {
  std::uint64_t now = value.load(std::memory_order_relaxed);
  while (to < now && !value.compare_exchange_weak(now, to, std::memory_order_acq_rel)) {
  }
}

// Counts whole triplets only: 4096 backed bytes, offset 100 and 12 bytes each give 3996 / 12 =
// 333. tripletBytes must be nonzero, which both callers make sure of.
std::uint64_t tripletsIn(const Slot& slot, std::uint64_t backed) {
  const std::uint64_t bytes = slot.tripletBytes.load(std::memory_order_acquire);
  const std::uint64_t offset = slot.dataOffset.load(std::memory_order_acquire);
  return backed > offset ? (backed - offset) / bytes : 0;
}

// Safe in a signal handler: atomics and one system call.
void loseFrom(Slot& slot, std::uint64_t offset) {
  const std::uintptr_t begin = slot.begin.load(std::memory_order_acquire);
  const std::uint64_t length = slot.length.load(std::memory_order_relaxed);
  if (begin == 0 || offset >= length) return;
  lowerTo(slot.backed, offset);
  if (slot.tripletBytes.load(std::memory_order_acquire) != 0) lowerTo(slot.triplets, tripletsIn(slot, offset));
  // Pages wholly beyond the loss read as zeros from now on, however the file changes back.
  const std::uint64_t from = (offset + pageBytes - 1) / pageBytes * pageBytes;
  // With 4096-byte pages, offset 5000 gives from = 8192: the page holding the offset stays mapped
  // to the file.
  if (from < length) {
    ::mmap(reinterpret_cast<void*>(begin + from), length - from, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED,
           -1, 0);
  }
}

void forward(int signal, siginfo_t* info, void* context) {
  if ((previousAction.sa_flags & SA_SIGINFO) != 0 && previousAction.sa_sigaction != nullptr) {
    previousAction.sa_sigaction(signal, info, context);
    return;
  }
  if (previousAction.sa_handler != SIG_DFL && previousAction.sa_handler != SIG_IGN) {
    previousAction.sa_handler(signal);
    return;
  }
  // The default action, by the fault repeating once this handler returns.
  struct sigaction fallback {};
  // An earlier SIG_IGN ends up here too.
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(SIGBUS, &fallback, nullptr);
}

void onSigbus(int signal, siginfo_t* info, void* context) {
  // The interrupted code may still need its errno, which mmap can change.
  const int savedErrno = errno;
  const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
  for (Slot& slot : slots) {
    const std::uintptr_t begin = slot.begin.load(std::memory_order_acquire);
    // The lower bound is tested first because the unsigned difference would wrap below begin.
    if (begin == 0 || address < begin || address - begin >= slot.length.load(std::memory_order_relaxed)) continue;
    // A fault 9000 bytes in gives 8192 with 4096-byte pages, so the faulting page itself is
    // replaced and the repeated read succeeds.
    const std::uint64_t page = (address - begin) / pageBytes * pageBytes;
    loseFrom(slot, page);
    errno = savedErrno;
    return;
  }
  errno = savedErrno;
  forward(signal, info, context);
}

void install() {
  const long page = ::sysconf(_SC_PAGESIZE);
  // Set before the handler is installed, since the handler divides by it.
  if (page > 0) pageBytes = static_cast<std::uint64_t>(page);
  struct sigaction action {};
  action.sa_sigaction = onSigbus;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  handlerInstalled = ::sigaction(SIGBUS, &action, &previousAction) == 0;
}

}  // namespace

void GuardedRegion::release() {
  if (slot_ < 0) return;
  Slot& slot = slots[slot_];
  // Hidden from the handler before the slot is given back; the other way round, this store could
  // wipe the begin of a region that had just claimed the slot.
  slot.begin.store(0, std::memory_order_release);
  slot.taken.store(false, std::memory_order_release);
  slot_ = -1;
}

bool GuardedRegion::guard(const char* begin, std::size_t length) {
  if (slot_ >= 0 || begin == nullptr || length == 0) return false;
  std::call_once(installOnce, install);
  if (!handlerInstalled) return false;
  for (int i = 0; i < kMaxRegions; ++i) {
    bool free = false;
    if (!slots[i].taken.compare_exchange_strong(free, true, std::memory_order_acq_rel)) continue;
    Slot& slot = slots[i];
    slot.length.store(length, std::memory_order_relaxed);
    slot.backed.store(length, std::memory_order_relaxed);
    slot.tripletBytes.store(0, std::memory_order_relaxed);
    slot.dataOffset.store(0, std::memory_order_relaxed);
    // The highest value, so that the first count from setTriplets can lower it.
    slot.triplets.store(std::numeric_limits<std::uint64_t>::max(), std::memory_order_relaxed);
    // Stored last with release: a handler that sees this begin also sees the length and counts
    // stored above.
    slot.begin.store(reinterpret_cast<std::uintptr_t>(begin), std::memory_order_release);
    slot_ = i;
    return true;
  }
  return false;
}

std::uint64_t GuardedRegion::backedBytes() const {
  return slot_ >= 0 ? slots[slot_].backed.load(std::memory_order_acquire) : 0;
}

void GuardedRegion::setTriplets(std::uint64_t dataOffset, std::uint64_t tripletBytes) {
  if (slot_ < 0 || tripletBytes == 0) return;
  Slot& slot = slots[slot_];
  // The offset goes first, because a nonzero tripletBytes tells loseFrom that both are set.
  slot.dataOffset.store(dataOffset, std::memory_order_release);
  slot.tripletBytes.store(tripletBytes, std::memory_order_release);
  // A loss while this runs lowers the count too; the lower of both stays.
  lowerTo(slot.triplets, tripletsIn(slot, slot.backed.load(std::memory_order_acquire)));
}

// The counter lives in the static table, so its address outlasts the region, but after release the
// slot may count for another one.
const std::atomic<std::uint64_t>* GuardedRegion::availableTriplets() const {
  return slot_ >= 0 ? &slots[slot_].triplets : nullptr;
}

void GuardedRegion::lose(std::uint64_t offset) {
  if (slot_ >= 0) loseFrom(slots[slot_], offset);
}

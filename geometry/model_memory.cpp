#include "model_memory.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#if defined(__linux__) && defined(__GLIBC__) && UINTPTR_MAX == UINT64_MAX
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#define WIREVIEWER_HEAP_ADVICE 1
#endif

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#undef WIREVIEWER_HEAP_ADVICE
#endif
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#undef WIREVIEWER_HEAP_ADVICE
#endif
#endif

#ifdef WIREVIEWER_HEAP_ADVICE
// glibc's malloc under its own name; the same function as malloc unless another allocator
// has been put in front of it.
extern "C" void* __libc_malloc(std::size_t size);
#endif

namespace {

std::atomic<bool> hugePagesEnabled{true};

#ifdef WIREVIEWER_HEAP_ADVICE
// glibc's documented default for M_TOP_PAD, restored once the model is built.
constexpr int kDefaultTopPad = 128 * 1024;
// A thread arena's heaps: 64 MiB each (glibc's HEAP_MAX_SIZE on 64-bit), aligned to their size.
constexpr std::uintptr_t kArenaHeapBytes = std::uintptr_t{64} << 20;
// Flag bits of the size word glibc keeps in front of every block.
constexpr std::size_t kMappedBlock = 2;
constexpr std::size_t kThreadArenaBlock = 4;
// Thread arena heaps a thread remembers having advised; a worker's share of a model spans a few.
constexpr int kRememberedHeaps = 16;

std::atomic<std::uint64_t> nextSerial{1};

struct AdvisedHeaps {
  std::uint64_t serial = 0;
  std::uintptr_t heaps[kRememberedHeaps] = {};
  int next = 0;
};
thread_local AdvisedHeaps advisedHeaps;

// False only where the kernel says huge pages are off ("[never]") or has none at all.
bool kernelOffersHugePages() {
  std::FILE* f = std::fopen("/sys/kernel/mm/transparent_hugepage/enabled", "r");
  if (f == nullptr) return false;
  char line[128] = {};
  const bool read = std::fgets(line, sizeof line, f) != nullptr;
  std::fclose(f);
  return read && std::strstr(line, "[never]") == nullptr;
}

// Block headers and arena heaps are as described above only with glibc's own malloc, and
// without the tunable that makes heaps of explicit huge pages (another heap size).
bool glibcMallocInUse() {
  static const bool own = [] {
    void* (*const current)(std::size_t) = &::malloc;
    if (reinterpret_cast<void*>(current) != reinterpret_cast<void*>(&__libc_malloc)) return false;
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    return tunables == nullptr || std::strstr(tunables, "glibc.malloc.hugetlb=2") == nullptr;
  }();
  return own;
}

// The thread arena heap a block lies in; 0 for the main heap and for blocks mapped on their own.
std::uintptr_t arenaHeapOf(const void* block) {
  const std::size_t size = static_cast<const std::size_t*>(block)[-1];
  if ((size & kMappedBlock) != 0 || (size & kThreadArenaBlock) == 0) return 0;
  return reinterpret_cast<std::uintptr_t>(block) & ~(kArenaHeapBytes - 1);
}

std::uintptr_t pageSize() {
  const long size = sysconf(_SC_PAGESIZE);
  return size > 0 ? static_cast<std::uintptr_t>(size) : 4096u;
}
#endif

}  // namespace

void setModelHugePages(bool enabled) { hugePagesEnabled.store(enabled); }

std::size_t anonymousHugePageBytes() {
  std::FILE* f = std::fopen("/proc/self/smaps_rollup", "r");
  if (f == nullptr) return 0;
  char line[256];
  unsigned long long kb = 0;
  while (std::fgets(line, sizeof line, f) != nullptr) {
    if (std::strncmp(line, "AnonHugePages:", 14) == 0) kb = std::strtoull(line + 14, nullptr, 10);
  }
  std::fclose(f);
  return static_cast<std::size_t>(kb) * 1024;
}
bool modelHugePages() { return hugePagesEnabled.load(); }

#ifdef WIREVIEWER_HEAP_ADVICE

ModelHeap::ModelHeap(std::size_t expectedBytes, bool workers, std::uint64_t spareBytes) {
  // Without room to grow ahead, the heaps grow as they always do.
  if (!glibcMallocInUse() || spareBytes < kMinBytes) return;
  const bool advise = hugePagesEnabled.load() && expectedBytes >= kMinBytes && kernelOffersHugePages();
  if (!advise && !workers) return;
  // When a heap next runs out it grows by the pad in one step; the pad is an int. A thread
  // arena's new heap then starts whole (64 MiB) instead of growing a page at a time, each step
  // a system call that stalls every other worker. (Setting it also freezes glibc's adaptive
  // mmap threshold at its current value, 128 KiB unless it has already grown: large blocks are
  // then always mapped afresh, which is harmless here.)
  const std::size_t pad = std::min<std::uint64_t>(
      spareBytes, workers ? static_cast<std::size_t>(kArenaHeapBytes)
                          : std::min<std::size_t>(expectedBytes, static_cast<std::size_t>(INT_MAX) & ~std::size_t{0xfffff}));
  if (mallopt(M_TOP_PAD, static_cast<int>(pad)) != 1) return;
  padded_ = true;
  if (!advise) return;
  advising_ = true;
  serial_ = nextSerial.fetch_add(1);
  end_.store(static_cast<char*>(sbrk(0)));
  if (workers) return;
  // Make the heap grow now, before the model writes anything into the new region; if the top
  // of the heap still has room, the growth comes later and poll() catches it.
  void* probe = std::malloc(64 * 1024);
  adviseMainHeap();
  std::free(probe);
}

ModelHeap::~ModelHeap() {
  if (padded_) mallopt(M_TOP_PAD, kDefaultTopPad);
}

void ModelHeap::advise(const void* newest) {
  void* const probe = newest == nullptr ? std::malloc(1) : nullptr;
  const void* const block = newest != nullptr ? newest : probe;
  const std::uintptr_t heap = block != nullptr ? arenaHeapOf(block) : 0;
  if (heap == 0) {
    adviseMainHeap();
  } else {
    AdvisedHeaps& advised = advisedHeaps;
    if (advised.serial != serial_) advised = AdvisedHeaps{serial_, {}, 0};
    if (std::find(std::begin(advised.heaps), std::end(advised.heaps), heap) == std::end(advised.heaps)) {
      advised.heaps[advised.next] = heap;
      advised.next = (advised.next + 1) % kRememberedHeaps;
      // The whole heap at once, before its untouched part is written; advice only.
      madvise(reinterpret_cast<void*>(heap), kArenaHeapBytes, MADV_HUGEPAGE);
    }
  }
  std::free(probe);
}

void ModelHeap::adviseMainHeap() {
  char* const end = static_cast<char*>(sbrk(0));
  char* const seen = end_.exchange(end);
  if (end > seen) {
    const std::uintptr_t page = pageSize();
    const std::uintptr_t from = (reinterpret_cast<std::uintptr_t>(seen) + page - 1) & ~(page - 1);
    const std::uintptr_t to = reinterpret_cast<std::uintptr_t>(end) & ~(page - 1);
    // Advice only: if the kernel refuses, the memory simply stays in small pages.
    if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
  }
}

#else

ModelHeap::ModelHeap(std::size_t, bool, std::uint64_t) {}
ModelHeap::~ModelHeap() = default;
void ModelHeap::advise(const void*) {}
void ModelHeap::adviseMainHeap() {}

#endif

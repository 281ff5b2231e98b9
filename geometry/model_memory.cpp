#include "model_memory.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__linux__) && defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#define WIREVIEWER_HEAP_ADVICE 1
#endif

#if defined(__SANITIZE_ADDRESS__)
#undef WIREVIEWER_HEAP_ADVICE
#endif
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#undef WIREVIEWER_HEAP_ADVICE
#endif
#endif

namespace {

std::atomic<bool> hugePagesEnabled{true};

#ifdef WIREVIEWER_HEAP_ADVICE
// glibc's documented default for M_TOP_PAD, restored once the model is built.
constexpr int kDefaultTopPad = 128 * 1024;

// False only where the kernel says huge pages are off ("[never]") or has none at all.
bool kernelOffersHugePages() {
  std::FILE* f = std::fopen("/sys/kernel/mm/transparent_hugepage/enabled", "r");
  if (f == nullptr) return false;
  char line[128] = {};
  const bool read = std::fgets(line, sizeof line, f) != nullptr;
  std::fclose(f);
  return read && std::strstr(line, "[never]") == nullptr;
}

std::uintptr_t pageSize() {
  const long size = sysconf(_SC_PAGESIZE);
  return size > 0 ? static_cast<std::uintptr_t>(size) : 4096u;
}
#endif

}  // namespace

void setModelHugePages(bool enabled) { hugePagesEnabled.store(enabled); }
bool modelHugePages() { return hugePagesEnabled.load(); }

#ifdef WIREVIEWER_HEAP_ADVICE

ModelHeap::ModelHeap(std::size_t expectedBytes) {
  if (!hugePagesEnabled.load() || expectedBytes < kMinBytes || !kernelOffersHugePages()) return;
  // When the heap next runs out it grows by the pad in one step; the pad is an int. (Setting
  // it also freezes glibc's adaptive mmap threshold at its current value, 128 KiB unless it
  // has already grown: large blocks are then always mapped afresh, which is harmless here.)
  const std::size_t pad = std::min<std::size_t>(expectedBytes, static_cast<std::size_t>(INT_MAX) & ~std::size_t{0xfffff});
  if (mallopt(M_TOP_PAD, static_cast<int>(pad)) != 1) return;
  active_ = true;
  end_ = static_cast<char*>(sbrk(0));
  // Make the heap grow now, before the model writes anything into the new region; if the top
  // of the heap still has room, the growth comes later and poll() catches it.
  void* probe = std::malloc(64 * 1024);
  adviseGrowth();
  std::free(probe);
}

ModelHeap::~ModelHeap() {
  if (active_) mallopt(M_TOP_PAD, kDefaultTopPad);
}

void ModelHeap::adviseGrowth() {
  char* const end = static_cast<char*>(sbrk(0));
  if (end == end_) return;
  if (end > end_) {
    const std::uintptr_t page = pageSize();
    const std::uintptr_t from = (reinterpret_cast<std::uintptr_t>(end_) + page - 1) & ~(page - 1);
    const std::uintptr_t to = reinterpret_cast<std::uintptr_t>(end) & ~(page - 1);
    // Advice only: if the kernel refuses, the memory simply stays in small pages.
    if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
  }
  end_ = end;
}

#else

ModelHeap::ModelHeap(std::size_t) {}
ModelHeap::~ModelHeap() = default;
void ModelHeap::adviseGrowth() {}

#endif

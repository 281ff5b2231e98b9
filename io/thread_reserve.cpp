/*
 * Holds glibc's malloc arenas to a share of the process's soft address-space limit and estimates
 * what one more thread reserves. The cap that took effect is kept in arenaCap, which the estimate
 * reads, so the arenas have to be fitted before the estimate is asked for.
 */
#include "thread_reserve.h"

#include <malloc.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>

namespace {

// glibc's reserve for each thread arena's heap on 64-bit (HEAP_MAX_SIZE).
constexpr std::uint64_t kArenaBytes = std::uint64_t{64} << 20;

std::once_flag fitted;
std::atomic<unsigned> arenaCap{0};  // 0: not capped

std::uint64_t addressSpaceLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 0;
  return static_cast<std::uint64_t>(limit.rlim_cur);
}

std::uint64_t threadStackBytes() {
  std::size_t stack = 8u << 20;
  std::size_t guard = 4096;
  pthread_attr_t attributes;
  if (pthread_getattr_default_np(&attributes) == 0) {
    pthread_attr_getstacksize(&attributes, &stack);
    pthread_attr_getguardsize(&attributes, &guard);
    pthread_attr_destroy(&attributes);
  }
  return std::uint64_t{stack} + guard;
}

}  // namespace

void fitMallocArenasToAddressSpace() {
  std::call_once(fitted, [] {
    const std::uint64_t limit = addressSpaceLimit();
    if (limit == 0) return;
    // A limit of 4 GiB gives 512 MiB / 64 MiB = 8 arenas; below 512 MiB the quotient is 0 and the
    // clamp raises it to 1.
    const auto arenas = static_cast<unsigned>(std::clamp<std::uint64_t>(limit / 8 / kArenaBytes, 1, 1024));
#if defined(__GLIBC__)
    if (mallopt(M_ARENA_MAX, static_cast<int>(arenas)) == 1) arenaCap.store(arenas);
#endif
  });
}

std::uint64_t bytesPerExtraThread() { return threadStackBytes() + (arenaCap.load() == 1 ? 0 : kArenaBytes); }

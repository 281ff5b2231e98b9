#include "fresh_memory.h"

#include <sys/mman.h>

#include "model_memory.h"

namespace {

constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;

}  // namespace

std::shared_ptr<FreshMemory> FreshMemory::allocate(std::size_t bytes) {
  std::shared_ptr<FreshMemory> memory(new FreshMemory());
  if (bytes == 0) return memory;
  void* block = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) return nullptr;
  // Under the "never" mode the advice is refused, and under "always" it is what happens anyway.
  if (bytes >= kHugePageBytes && modelHugePages()) ::madvise(block, bytes, MADV_HUGEPAGE);
  memory->data_ = block;
  memory->size_ = bytes;
  return memory;
}

FreshMemory::~FreshMemory() {
  if (data_ != nullptr) ::munmap(data_, size_);
}

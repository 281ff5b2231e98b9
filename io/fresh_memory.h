#pragma once

#include <cstddef>
#include <memory>

// A block of memory the process has not touched yet, for the points of a compact store:
// mapped anonymously, so nothing fills it before the readers do (a std::vector would zero
// it first, on one thread), and advised into transparent huge pages where the kernel leaves
// that to the program (fresh 4 KiB pages cost more to fault in than to fill). The readers
// fault it in on every core as they write it.
class FreshMemory {
 public:
  // Null when the system refuses the memory.
  static std::shared_ptr<FreshMemory> allocate(std::size_t bytes);

  FreshMemory(const FreshMemory&) = delete;
  FreshMemory& operator=(const FreshMemory&) = delete;
  ~FreshMemory();

  void* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  FreshMemory() = default;

  void* data_ = nullptr;
  std::size_t size_ = 0;
};

#pragma once

#include <cstddef>

// Memory placement for building large models.
//
// A large wire's rings and normals are gigabytes of memory the process touches for the first
// time, thousands of small lists served from the allocator's main heap. Faulting that in 4 KiB
// pages costs far more than computing it, so while a model is built, ModelHeap grows the heap
// once by the expected size and advises the kernel to back the new region with transparent
// huge pages. Only placement changes: the lists, their types and their contents stay the same.
//
// Works with every transparent-huge-page mode: under "never" (or without the sysfs file saying
// otherwise) the heap is left alone, under "madvise" the advice is what enables huge pages,
// under "always" it is harmless. Without glibc, or with a replaced allocator (sanitizers),
// nothing happens. Small models (below kMinBytes) are left alone.
class ModelHeap {
 public:
  static constexpr std::size_t kMinBytes = std::size_t{16} << 20;

  // expectedBytes: an upper estimate of what the model will allocate.
  explicit ModelHeap(std::size_t expectedBytes);
  ~ModelHeap();
  ModelHeap(const ModelHeap&) = delete;
  ModelHeap& operator=(const ModelHeap&) = delete;

  // Call after allocations: any region the heap has grown by since gets the huge-page advice.
  void poll() {
    if (active_) adviseGrowth();
  }
  bool active() const { return active_; }

 private:
  void adviseGrowth();

  bool active_ = false;
  char* end_ = nullptr;  // end of the heap already seen
};

// Switches the huge-page placement for models built afterwards (on by default). Meant for
// measuring it; results never depend on it.
void setModelHugePages(bool enabled);
bool modelHugePages();

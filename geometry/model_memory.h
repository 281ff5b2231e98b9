#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

// Memory placement for building large models.
//
// A large wire's rings and normals are gigabytes of memory the process touches for the first
// time, thousands of small lists served from the allocator's heaps. Faulting that in 4 KiB
// pages costs far more than computing it, so while a model is built, ModelHeap makes the
// heaps grow in large steps and advises the kernel to back the new regions with transparent
// huge pages. Only placement changes: the lists, their types and their contents stay the same.
//
// glibc serves the thread that made the ModelHeap from its main heap, and every other thread
// from an arena of its own, made of 64 MiB heaps. poll() covers both: on the main heap it
// advises what the heap has grown by, in a thread's arena the whole heap the newest block
// lies in. A large top pad (M_TOP_PAD) keeps the arenas from growing, and shrinking, a page at
// a time while several workers allocate.
//
// Works with every transparent-huge-page mode: under "never" (or without the sysfs file saying
// otherwise) nothing is advised, under "madvise" the advice is what enables huge pages, under
// "always" it is harmless. Without glibc's own malloc (another allocator preloaded, or a
// sanitizer's), nothing happens. Small models (below kMinBytes) built on one thread are left
// alone.
class ModelHeap {
 public:
  static constexpr std::size_t kMinBytes = std::size_t{16} << 20;

  // expectedBytes: an upper estimate of what the model will allocate. workers: other threads
  // will allocate parts of the model too. spareBytes: how far beyond expectedBytes the heaps
  // may grow ahead (under a memory limit a step larger than what is left fails the allocation
  // that asked for it); below kMinBytes nothing is padded or advised.
  explicit ModelHeap(std::size_t expectedBytes, bool workers = false, std::uint64_t spareBytes = UINT64_MAX);
  ~ModelHeap();
  ModelHeap(const ModelHeap&) = delete;
  ModelHeap& operator=(const ModelHeap&) = delete;

  // Call after allocations, from any thread building the model, with the newest block (or
  // null, which covers the main heap only): the region it lies in gets the huge-page advice.
  void poll(const void* newest = nullptr) {
    if (advising_) advise(newest);
  }
  bool active() const { return advising_; }

 private:
  void advise(const void* newest);
  void adviseMainHeap();

  bool padded_ = false;
  bool advising_ = false;
  std::uint64_t serial_ = 0;          // tells the heaps of this build from those of an earlier one
  std::atomic<char*> end_{nullptr};   // end of the main heap already seen
};

// Switches the huge-page placement for models built afterwards (on by default). Meant for
// measuring it; results never depend on it.
void setModelHugePages(bool enabled);
bool modelHugePages();

// Bytes of the process's anonymous memory in transparent huge pages now (0 where the system
// does not say). For measuring the placement.
std::size_t anonymousHugePageBytes();

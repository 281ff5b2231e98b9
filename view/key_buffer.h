#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "raster_key.h"

// The key of every pixel of one frame (see raster_key.h), shared by all drawing threads:
// writes keep the smaller key with an atomic compare-exchange, so threads need no locks and
// the result does not depend on their order. Rows run bottom up, as OpenGL's window does.
// 8 bytes per pixel (the size rounded up to whole tiles). The keys lie in tiles of 8 x 8
// pixels, so a line in any direction stays within few cache lines: drawing is bound by the
// reads of this buffer.
class KeyBuffer {
 public:
  KeyBuffer() = default;
  KeyBuffer(const KeyBuffer&) = delete;
  KeyBuffer& operator=(const KeyBuffer&) = delete;

  // Makes the buffer width x height, every pixel empty; keeps its storage when the size stays.
  void reset(int width, int height);
  // Every pixel empty again.
  void clear();
  void swap(KeyBuffer& other) noexcept;

  int width() const { return width_; }
  int height() const { return height_; }
  std::size_t bytes() const { return slots_ * sizeof(std::uint64_t); }

  // Keeps `key` at (x, y) when it is smaller than the key there; (x, y) must lie inside.
  void write(int x, int y, std::uint64_t key) {
    std::atomic<std::uint64_t>& entry = keys_[slot(x, y)];
    std::uint64_t old = entry.load(std::memory_order_relaxed);
    while (key < old && !entry.compare_exchange_weak(old, key, std::memory_order_relaxed)) {
    }
  }
  // Readers run after the drawing threads have been joined.
  std::uint64_t at(int x, int y) const {
    return keys_[slot(x, y)].load(std::memory_order_relaxed);
  }

 private:
  static constexpr int kTileBits = 3;
  static constexpr std::size_t kTileMask = (std::size_t{1} << kTileBits) - 1;
  std::size_t slot(int x, int y) const {
    const auto sx = std::size_t(x);
    const auto sy = std::size_t(y);
    return (((sy >> kTileBits) * tilesAcross_ + (sx >> kTileBits)) << (2 * kTileBits)) |
           ((sy & kTileMask) << kTileBits) | (sx & kTileMask);
  }

  std::unique_ptr<std::atomic<std::uint64_t>[]> keys_;
  int width_ = 0;
  int height_ = 0;
  std::size_t tilesAcross_ = 0;
  std::size_t slots_ = 0;
};

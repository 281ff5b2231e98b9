/*
 * Sizes, empties and exchanges the tiled key storage. These steps touch plain members or overwrite
 * every slot, so they belong between drawing passes, not beside writing threads.
 */
#include "key_buffer.h"

#include <utility>

void KeyBuffer::reset(int width, int height) {
  if (width < 0) width = 0;
  if (height < 0) height = 0;
  if (width != width_ || height != height_) {
    keys_.reset();
    width_ = width;
    height_ = height;
    tilesAcross_ = (std::size_t(width_) + kTileMask) >> kTileBits;
    const std::size_t tilesUp = (std::size_t(height_) + kTileMask) >> kTileBits;
    // Both sides round up to whole tiles of 64 slots: 100 x 50 pixels take 13 x 7 tiles, 5824
    // slots.
    slots_ = width_ > 0 && height_ > 0 ? (tilesAcross_ * tilesUp) << (2 * kTileBits) : 0;
    if (slots_ > 0) keys_ = std::make_unique<std::atomic<std::uint64_t>[]>(slots_);
  }
  clear();
}

void KeyBuffer::clear() {
  for (std::size_t i = 0; i < slots_; ++i) keys_[i].store(raster_key::kEmpty, std::memory_order_relaxed);
}

void KeyBuffer::swap(KeyBuffer& other) noexcept {
  std::swap(keys_, other.keys_);
  std::swap(width_, other.width_);
  std::swap(height_, other.height_);
  std::swap(tilesAcross_, other.tilesAcross_);
  std::swap(slots_, other.slots_);
}

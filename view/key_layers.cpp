/*
 * Sizes the per-pixel key storage and empties it in parallel. A reset allocates only when the
 * shape changes, but always ends in a clear, which gives new storage its first values, so neither
 * may overlap with writes.
 */
#include "key_layers.h"

#include <algorithm>

#include "thread_runner.h"

void KeyLayers::reset(int width, int height, int places, unsigned threads) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  places = std::max(places, 1);
  if (width != width_ || height != height_ || places != places_) {
    // Dropping the old arrays first keeps both sets from being in memory together, and leaves them
    // null for an empty picture.
    front_.reset();
    last_.reset();
    locks_.reset();
    width_ = width;
    height_ = height;
    places_ = places;
    // Rounds up to whole tiles: 9 x 9 pixels take 2 x 2 tiles, so 256 slots.
    tilesAcross_ = (std::size_t(width_) + kTileMask) >> kTileBits;
    const std::size_t tilesUp = (std::size_t(height_) + kTileMask) >> kTileBits;
    pixels_ = width_ > 0 && height_ > 0 ? (tilesAcross_ * tilesUp) << (2 * kTileBits) : 0;
    if (pixels_ > 0) {
      // Left uninitialised here: clear() writes every place, on the threads asked for.
      if (places_ > 1) front_.reset(new std::uint64_t[pixels_ * std::size_t(places_ - 1)]);
      last_.reset(new std::atomic<std::uint64_t>[pixels_]);
      locks_.reset(new std::atomic<std::uint8_t>[pixels_]);
    }
  }
  clear(threads);
}

void KeyLayers::clear(unsigned threads) {
  const std::size_t part = std::size_t{1} << 16;
  const std::size_t front = std::size_t(std::max(places_ - 1, 0));
  RunOptions options;
  options.threads = threads;
  runParts(
      (pixels_ + part - 1) / part,
      [&](std::size_t k) {
        // Parts cover disjoint pixel ranges, so the plain fill of the front places needs no lock.
        const std::size_t begin = k * part;
        const std::size_t end = std::min(pixels_, begin + part);
        if (front > 0) std::fill(front_.get() + begin * front, front_.get() + end * front, raster_key::kEmpty);
        for (std::size_t i = begin; i < end; ++i) {
          last_[i].store(raster_key::kEmpty, std::memory_order_relaxed);
          locks_[i].store(0, std::memory_order_relaxed);
        }
      },
      options);
}

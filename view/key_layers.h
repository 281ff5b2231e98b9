#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "raster_key.h"

// The nearest keys of every pixel (raster_key.h), up to a fixed number of places per pixel,
// shared by all drawing threads: what a figure blends front over back from one drawing of the
// set. Each pixel holds its smallest distinct keys in ascending order, so what it holds is the
// same whatever the order of the writes or the number of threads; a key equal to one held is
// held once. While a pixel's last place is empty, it holds every key written there; once it
// is full, what it holds is the exact beginning of its keys, and what lies beyond its last key
// needs another drawing (with that key as its floor).
// Rows run bottom up, as in KeyBuffer; 8 bytes per place and pixel, and a byte of lock. The
// last places lie together, as the keys of a KeyBuffer: most writes to a dense picture read
// one and stop there, without the lock. The others lie together by pixel, so a write that
// goes in finds them in one or two cache lines.
class KeyLayers {
 public:
  KeyLayers() = default;
  KeyLayers(const KeyLayers&) = delete;
  KeyLayers& operator=(const KeyLayers&) = delete;

  // Makes the buffer width x height with `places` keys per pixel (at least 1), every place
  // empty; keeps its storage when the shape stays. On up to `threads` threads (0: every core).
  void reset(int width, int height, int places, unsigned threads = 0);
  // Every place empty again.
  void clear(unsigned threads = 0);

  int width() const { return width_; }
  int height() const { return height_; }
  int places() const { return places_; }
  std::size_t bytes() const { return pixels_ * (std::size_t(places_) * sizeof(std::uint64_t) + 1); }

  // Adds `key` to the places of (x, y), which must lie inside.
  void write(int x, int y, std::uint64_t key) {
    const std::size_t p = pixel(x, y);
    std::atomic<std::uint64_t>& last = last_[p];
    // A pixel's last place only ever takes smaller keys: a key at or beyond it never fits.
    if (key >= last.load(std::memory_order_relaxed)) return;
    std::atomic<std::uint8_t>& lock = locks_[p];
    while (lock.exchange(1, std::memory_order_acquire) != 0) {
      while (lock.load(std::memory_order_relaxed) != 0) {
      }
    }
    const std::uint64_t held = last.load(std::memory_order_relaxed);
    if (key < held) {
      const int front = places_ - 1;
      // With one place per pixel there are no front places, and no storage for them.
      std::uint64_t* keys = front_.get() + p * std::size_t(front);
      int i = 0;
      while (i < front && keys[i] < key) ++i;
      if (i == front) {
        last.store(key, std::memory_order_relaxed);
      } else if (keys[i] != key) {
        const std::uint64_t out = keys[front - 1];
        for (int j = front - 1; j > i; --j) keys[j] = keys[j - 1];
        keys[i] = key;
        if (out != raster_key::kEmpty) last.store(out, std::memory_order_relaxed);
      }
    }
    lock.store(0, std::memory_order_release);
  }

  // Readers run after the drawing threads have been joined.
  // The i-th nearest key held at (x, y): kEmpty past the last.
  std::uint64_t at(int x, int y, int i) const {
    const std::size_t p = pixel(x, y);
    return i + 1 < places_ ? front_[p * std::size_t(places_ - 1) + std::size_t(i)] : last_[p].load(std::memory_order_relaxed);
  }
  // Every place of (x, y) holds a key: keys beyond the last may have been let go.
  bool full(int x, int y) const { return last_[pixel(x, y)].load(std::memory_order_relaxed) != raster_key::kEmpty; }

 private:
  static constexpr int kTileBits = 3;  // tiles of 8 x 8 pixels, as in KeyBuffer
  static constexpr std::size_t kTileMask = (std::size_t{1} << kTileBits) - 1;
  std::size_t pixel(int x, int y) const {
    const auto sx = std::size_t(x);
    const auto sy = std::size_t(y);
    return (((sy >> kTileBits) * tilesAcross_ + (sx >> kTileBits)) << (2 * kTileBits)) |
           ((sy & kTileMask) << kTileBits) | (sx & kTileMask);
  }

  std::unique_ptr<std::uint64_t[]> front_;              // places_ - 1 per pixel, under its lock
  std::unique_ptr<std::atomic<std::uint64_t>[]> last_;  // one per pixel
  std::unique_ptr<std::atomic<std::uint8_t>[]> locks_;  // one per pixel
  int width_ = 0;
  int height_ = 0;
  int places_ = 1;
  std::size_t tilesAcross_ = 0;
  std::size_t pixels_ = 0;
};

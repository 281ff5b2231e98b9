#pragma once

#include <cstdint>

#include "key_buffer.h"

// The drawn pixel nearest to a point of the window, found in the frame's key buffer: what a
// click at that point picks, at once whatever the size of the set.
struct KeyHit {
  bool found = false;
  int x = 0;
  int y = 0;
  std::uint64_t key = 0;
  double distance = 0.0;  // from the point to the pixel's centre
};

// The non-empty pixel whose centre is nearest to (x, y) (window coordinates in device pixels,
// origin at the bottom left, as the buffer's rows run) and at most `radius` from it; of pixels
// at one distance, the one with the smaller key (the nearer fragment).
KeyHit nearestKey(const KeyBuffer& keys, double x, double y, double radius);

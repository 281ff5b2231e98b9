#pragma once

#include <functional>

// Runs `rows(y0, y1)` over bands of 16 rows of [0, height) on up to `threads` threads (0:
// every usable core): how the resolve and the figure effects share a picture's rows. The bands
// do not overlap, so each pixel is written by one thread. Nothing for a height of 0 or less.
void forRowBands(int height, unsigned threads, const std::function<void(int y0, int y1)>& rows);

/*
 * Cuts the rows into bands by height alone, whatever the thread count, and hands each to runParts.
 */
#include "row_bands.h"

#include <algorithm>
#include <cstddef>

#include "thread_runner.h"

namespace {

constexpr int kRowsPerBand = 16;

}  // namespace

void forRowBands(int height, unsigned threads, const std::function<void(int, int)>& rows) {
  // Rounds up, so height 40 gives 3 bands.
  const std::size_t bands = (std::size_t(std::max(0, height)) + kRowsPerBand - 1) / kRowsPerBand;
  RunOptions options;
  options.threads = threads;
  runParts(
      bands,
      [&](std::size_t band) {
        const int y0 = static_cast<int>(band) * kRowsPerBand;
        // Clips the last band: for height 40 it is [32, 40).
        rows(y0, std::min(height, y0 + kRowsPerBand));
      },
      options);
}

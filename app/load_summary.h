#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// What one load brought into the window, for its status line.
struct LoadTotals {
  std::size_t files = 0;  // more than one, or a group: the line starts with "N files"
  std::size_t curves = 0;
  std::size_t points = 0;
  std::size_t samples = 0;
  double seconds = 0.0;
  // Files held as compact stores (no samples) instead of models, and of those the ones whose
  // points are the file's mapped pages.
  std::size_t storeFiles = 0;
  std::size_t mappedFiles = 0;
  std::size_t modelFiles = 0;  // with storeFiles: files held as models beside them
  // Why the first store that is not mapped holds a copy ("big-endian data").
  const char* copied = nullptr;
};

// Decimal digits in groups of three: 2381 -> "2,381".
std::string groupedCount(std::uint64_t n);

// "1 curve, 120 points, 2,381 samples, 4 ms"; with `files` set, "3 files, " before it.
// Milliseconds are rounded to the nearest whole one. Compact stores say so after the time and
// have no samples: "1,000 curves, 118,000 points, 9 ms, compact store, mapped" (every file in
// a store, every store mapped), or "…, 12 ms, 2 in compact stores" beside models. Where a
// store is not mapped, the line says why: "…, compact store, copied: big-endian data", or of
// several stores "…, 1 of 2 copied: big-endian data" (the first copy's reason).
std::string loadTotalsText(const LoadTotals& totals);

// The status line of a load: "name: totals", then "; problem" when there is one. A file that
// could not be opened at all gives "name: problem".
std::string loadStatusLine(const std::string& name, const LoadTotals& totals, bool opened,
                           const std::string& problem);

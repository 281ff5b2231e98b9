/*
 * Works out how many rows of two viewers fit the area and which viewers each page holds.
 */
#include "grid_pages.h"

#include <algorithm>

// With 3 rows a page, page 2 starts at viewer 12; a negative page counts as 0.
std::size_t GridPages::firstViewer(int page) const {
  return 2 * static_cast<std::size_t>(std::max(0, page)) * static_cast<std::size_t>(rowsPerPage);
}

std::size_t GridPages::endViewer(int page, std::size_t viewers) const {
  return std::min(viewers, firstViewer(page + 1));
}

GridPages gridPages(std::size_t viewers, int areaHeight, int spacing) {
  const std::size_t rows = (viewers + 1) / 2;
  // At a gap of 10, a height of 320 fits (320 + 10) / 110 = 3 rows.
  const int gap = std::max(0, spacing);
  // n rows take n * height + (n - 1) * gap.
  const int fit = std::max(1, (areaHeight + gap) / (kMinViewerHeight + gap));
  GridPages pages;
  if (rows <= static_cast<std::size_t>(fit)) {
    pages.rowsPerPage = static_cast<int>(std::max<std::size_t>(rows, 1));
    return pages;
  }
  pages.rowsPerPage = fit;
  // Rounds up: 7 rows at 3 a page make 3 pages.
  pages.pages = static_cast<int>((rows + static_cast<std::size_t>(fit) - 1) / static_cast<std::size_t>(fit));
  return pages;
}

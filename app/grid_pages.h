#pragma once

#include <cstddef>

// The window's grid shows its viewers two per row, and never lower than kMinViewerHeight:
// when the rows do not fit the area, they are shown a page of rows at a time.
constexpr int kMinViewerHeight = 100;

struct GridPages {
  int rowsPerPage = 1;  // rows of a full page; every row on one page when pages is 1
  int pages = 1;        // at least 1, also for no viewer

  // The first and one past the last viewer index on `page` (0-based) of `viewers`.
  std::size_t firstViewer(int page) const;
  std::size_t endViewer(int page, std::size_t viewers) const;
};

// The pages of a grid of `viewers` (two per row) in an area `areaHeight` pixels high whose
// rows are `spacing` pixels apart: as many rows per page as fit at kMinViewerHeight each, at
// least one. An area too low even for one row (a window not laid out yet) gives one row a page.
GridPages gridPages(std::size_t viewers, int areaHeight, int spacing);

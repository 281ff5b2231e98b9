// How many rows of viewers a page of the window's grid holds, worked out by hand: a row is at
// least 100 pixels high, rows are `spacing` apart.
#include <gtest/gtest.h>

#include "grid_pages.h"

namespace {

struct PagesCase {
  const char* name;
  std::size_t viewers;
  int height;
  int spacing;
  int rowsPerPage;
  int pages;
};

TEST(GridPages, RowsThatFitAtTheLeastViewerHeight) {
  const PagesCase cases[] = {
      {"no viewer", 0, 500, 6, 1, 1},
      {"one viewer", 1, 500, 6, 1, 1},
      {"four viewers fit", 4, 500, 6, 2, 1},
      // 4 rows: 4 * 100 + 3 * 6 = 418; 5 rows: 524.
      {"exactly four rows", 8, 418, 6, 4, 1},
      {"one pixel short of four rows", 8, 417, 6, 3, 2},
      {"a hundred viewers, 5 rows a page", 100, 524, 6, 5, 10},
      {"175 viewers: 88 rows", 175, 524, 6, 5, 18},
      {"1000 viewers", 1000, 524, 6, 5, 100},
      {"an area too low for a row", 10, 40, 6, 1, 5},
      {"an area not laid out yet", 3, 0, -1, 1, 2},
  };
  for (const PagesCase& c : cases) {
    SCOPED_TRACE(c.name);
    const GridPages pages = gridPages(c.viewers, c.height, c.spacing);
    EXPECT_EQ(pages.rowsPerPage, c.rowsPerPage);
    EXPECT_EQ(pages.pages, c.pages);
  }
}

TEST(GridPages, EachViewerOnExactlyOnePage) {
  const GridPages pages = gridPages(175, 524, 6);
  std::size_t next = 0;
  for (int page = 0; page < pages.pages; ++page) {
    EXPECT_EQ(pages.firstViewer(page), next);
    next = pages.endViewer(page, 175);
    EXPECT_EQ(next - pages.firstViewer(page), page + 1 < pages.pages ? 10u : 5u);
  }
  EXPECT_EQ(next, 175u);
}

}  // namespace

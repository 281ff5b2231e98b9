#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "curve_store.h"

// The cell along one axis of `cells` cells from `origin`, `inverse` cells a unit: monotone in
// v, so a point of a box always lands between the cells of its corners; NaN goes to cell 0 and
// anything beyond the grid to its last cell.
inline int clampedCell(double v, double origin, double inverse, int cells) {
  double f = std::floor((v - origin) * inverse);
  if (!(f >= 0.0)) f = 0.0;
  const double last = static_cast<double>(cells - 1);
  if (f > last) f = last;
  return static_cast<int>(f);
}

// Cubic cells over a box, for sorting things by where they lie: the cell of a point (points
// outside the box go to the nearest cell) and the cell's place in a flat list, x fastest.
struct UniformGrid {
  double origin[3] = {0, 0, 0};
  double size = 1.0;     // edge of a cell
  double inverse = 1.0;  // 1 / size
  int dims[3] = {0, 0, 0};

  // Cells over `box` for `items` things at about `perCell` a cell on average: at most 2,048
  // a side, cubes (a side that reaches the limit gets larger cells on every side), a thin box
  // taking a thousandth of its widest side on the thin ones, and not more than twice as many
  // cells as asked for. Sides that are not finite count as empty.
  static UniformGrid over(const Box3f& box, std::uint64_t items, double perCell) {
    constexpr int kMaxCellsPerAxis = 2048;
    UniformGrid grid;
    double extent[3];
    double widest = 0.0;
    for (int a = 0; a < 3; ++a) {
      extent[a] = static_cast<double>(box.max[a]) - static_cast<double>(box.min[a]);
      if (!std::isfinite(extent[a])) extent[a] = 0.0;
      widest = std::max(widest, extent[a]);
    }
    if (!(widest > 0.0)) widest = 1.0;
    for (int a = 0; a < 3; ++a) extent[a] = std::max(extent[a], widest * 1e-3);
    const double cells = std::max(1.0, static_cast<double>(items) / perCell);
    grid.size = std::cbrt(extent[0] * extent[1] * extent[2] / cells);
    for (int a = 0; a < 3; ++a)
      grid.dims[a] = static_cast<int>(std::clamp(std::ceil(extent[a] / grid.size), 1.0, double(kMaxCellsPerAxis)));
    for (int a = 0; a < 3; ++a) grid.size = std::max(grid.size, extent[a] / grid.dims[a]);
    while (double(grid.dims[0]) * grid.dims[1] * grid.dims[2] > 2.0 * cells) {
      grid.size *= 1.25;
      for (int a = 0; a < 3; ++a) grid.dims[a] = std::max(1, static_cast<int>(std::ceil(extent[a] / grid.size)));
    }
    grid.inverse = 1.0 / grid.size;
    for (int a = 0; a < 3; ++a) grid.origin[a] = std::isfinite(box.min[a]) ? static_cast<double>(box.min[a]) : 0.0;
    return grid;
  }

  std::uint64_t cellCount() const {
    return static_cast<std::uint64_t>(dims[0]) * static_cast<std::uint64_t>(dims[1]) * static_cast<std::uint64_t>(dims[2]);
  }

  // The cell holding (x, y, z), clamped to the grid; false for a point that is not finite.
  bool cellOf(double x, double y, double z, int cell[3]) const {
    const double v[3] = {x, y, z};
    for (int a = 0; a < 3; ++a) {
      if (!std::isfinite(v[a])) return false;
      const double at = std::floor((v[a] - origin[a]) * inverse);
      cell[a] = at < 0.0 ? 0 : (at >= dims[a] ? dims[a] - 1 : static_cast<int>(at));
    }
    return true;
  }

  // Calls visit(cell) for every cell of the grid on the shell `ring` cells out from `home`
  // (ring 0: home alone), z slowest.
  template <typename Visit>
  void forEachCellOfRing(const int home[3], int ring, Visit&& visit) const {
    int lo[3];
    int hi[3];
    for (int a = 0; a < 3; ++a) {
      lo[a] = std::max(0, home[a] - ring);
      hi[a] = std::min(dims[a] - 1, home[a] + ring);
    }
    int cell[3];
    for (cell[2] = lo[2]; cell[2] <= hi[2]; ++cell[2]) {
      const bool zEdge = cell[2] == home[2] - ring || cell[2] == home[2] + ring;
      for (cell[1] = lo[1]; cell[1] <= hi[1]; ++cell[1]) {
        const bool yEdge = zEdge || cell[1] == home[1] - ring || cell[1] == home[1] + ring;
        if (yEdge) {
          for (cell[0] = lo[0]; cell[0] <= hi[0]; ++cell[0]) visit(static_cast<const int*>(cell));
          continue;
        }
        // Only the two cells of this row on the ring.
        for (const int x : {home[0] - ring, home[0] + ring}) {
          if (x < lo[0] || x > hi[0]) continue;
          cell[0] = x;
          visit(static_cast<const int*>(cell));
          if (ring == 0) break;
        }
      }
    }
  }

  std::uint64_t indexOf(const int cell[3]) const {
    return (static_cast<std::uint64_t>(cell[2]) * static_cast<std::uint64_t>(dims[1]) +
            static_cast<std::uint64_t>(cell[1])) * static_cast<std::uint64_t>(dims[0]) +
           static_cast<std::uint64_t>(cell[0]);
  }
};

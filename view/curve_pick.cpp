/*
 * Finds the curve under the mouse by projecting samples to the window and measuring pixel
 * distances there, so depth plays no part in the choice. A first pass over all shown curves keeps
 * the nearest strip; only if it is close enough does a second pass look for the nearest input
 * point of that one curve.
 */
#include "curve_pick.h"

#include <algorithm>
#include <cmath>
#include <limits>

ScreenPoint projectToScreen(const Vec3d& p, const double m[16], double width, double height) {
  const double cx = m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12];
  const double cy = m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13];
  const double cw = m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15];
  ScreenPoint s;
  // Dividing by a zero or negative w would mirror or blow up the point, so it stays invisible.
  if (!(cw > 0.0)) return s;
  s.x = (cx / cw + 1.0) * 0.5 * width;
  s.y = (1.0 - cy / cw) * 0.5 * height;
  // Points outside the window still count as visible, which lets a segment crossing the window
  // edge be picked.
  s.visible = std::isfinite(s.x) && std::isfinite(s.y);
  return s;
}

namespace {

double distanceToSegment(double x, double y, const ScreenPoint& a, const ScreenPoint& b) {
  const double dx = b.x - a.x;
  const double dy = b.y - a.y;
  const double lengthSquared = dx * dx + dy * dy;
  double t = 0.0;
  // Clamping keeps the nearest point between the ends; when both ends project to the same pixel, t
  // stays 0 and the distance is to that point.
  if (lengthSquared > 0.0) t = std::clamp(((x - a.x) * dx + (y - a.y) * dy) / lengthSquared, 0.0, 1.0);
  return std::hypot(x - (a.x + t * dx), y - (a.y + t * dy));
}

}  // namespace

CurvePick pickCurve(const WireModel& wire, const double m[16], double width, double height, double x, double y,
                    double maxPixels, const std::vector<std::uint8_t>* shown) {
  CurvePick pick;
  double best = std::numeric_limits<double>::infinity();
  for (std::size_t c = 0; c < wire.samples.size(); ++c) {
    if (shown != nullptr && (c >= shown->size() || (*shown)[c] == 0)) continue;
    const std::vector<Vec3d>& curve = wire.samples[c];
    ScreenPoint previous;
    for (std::size_t k = 0; k < curve.size(); ++k) {
      const ScreenPoint here = projectToScreen(curve[k], m, width, height);
      double d = std::numeric_limits<double>::infinity();
      if (curve.size() == 1 && here.visible) d = std::hypot(x - here.x, y - here.y);
      if (k > 0 && here.visible && previous.visible) d = distanceToSegment(x, y, previous, here);
      // The strict comparison keeps the earlier curve on a tie.
      if (d < best) {
        best = d;
        pick.curve = static_cast<int>(c);
      }
      previous = here;
    }
  }
  // With nothing measured, best is still infinite and fails any finite limit; the negated form
  // also rejects a NaN limit.
  if (!(best <= maxPixels)) return CurvePick{};
  pick.pixels = best;

  const auto curve = static_cast<std::size_t>(pick.curve);
  // A curve without a polyline is still picked, with its point left at -1.
  if (curve < wire.polylines.size()) {
    double nearest = std::numeric_limits<double>::infinity();
    const Polyline& line = wire.polylines[curve];
    for (std::size_t l = 0; l < line.size(); ++l) {
      const ScreenPoint s = projectToScreen(line[l], m, width, height);
      if (!s.visible) continue;
      const double d = std::hypot(x - s.x, y - s.y);
      if (d < nearest) {
        nearest = d;
        pick.point = static_cast<int>(l);
      }
    }
  }
  return pick;
}

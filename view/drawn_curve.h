#pragma once

#include <array>
#include <cmath>
#include <cstddef>

#include "frame_camera.h"
#include "level_of_detail.h"
#include "sampler_piece.h"
#include "smooth_curve.h"
#include "vec3.h"
#include "wire_settings.h"

// The vertices the rasteriser draws for one curve: its smooth curve evaluated from the stored
// points, each segment at the samples the detail rule chooses for it (level_of_detail.h).
// At 20 samples per segment throughout, the vertices are the sampler's samples bit for bit;
// at 1 they are the input points as stored.

// A frame's camera prepared for drawing many vertices.
struct ProjectedView {
  std::array<double, 16> mvp{};        // column-major projection * model-view
  std::array<double, 16> modelView{};  // column-major
  int width = 0;   // the frame's pixels
  int height = 0;
  // The frame within its picture: picture pixel (x, y) is frame pixel (x - left, y - bottom).
  int left = 0;
  int bottom = 0;
  int pictureWidth = 0;
  int pictureHeight = 0;
  double pixelScale = 0.0;  // see pixelScale in frame_camera.h
  // The six sides of the view volume in scene coordinates, a.p + d >= 0 inside, (a, b, c) of
  // unit length.
  std::array<std::array<double, 4>, 6> sides{};
};
ProjectedView projectedView(const FrameCamera& camera);

struct DrawnVertex {
  Vec3d point;                  // scene coordinates
  std::array<double, 4> clip;   // clip coordinates under the frame's camera
  bool joined = false;          // a line runs to it from the vertex before
};

inline std::array<double, 4> toClip(const std::array<double, 16>& m, const Vec3d& p) {
  return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
          m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14], m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15]};
}

namespace drawn_curve_detail {

inline double squaredDistance(const Vec3d& a, const Vec3d& b) {
  const double dx = a.x - b.x;
  const double dy = a.y - b.y;
  const double dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}

inline Vec3d halfway(const Vec3d& a, const Vec3d& b) { return {(a.x + b.x) * 0.5, (a.y + b.y) * 0.5, (a.z + b.z) * 0.5}; }

// The smooth curve of segment a -> b lies in the hull of a, b and the control points of the
// halves of the pieces that blend over it: c1 from the piece around a (when there is one),
// c2 from the piece around b. Returned: the squared radius of a sphere around the chord's
// midpoint that holds the hull, and a bound of the squared length of the curve.
struct SegmentSphere {
  double squaredRadius = 0.0;
  double squaredLength = 0.0;
};
inline SegmentSphere segmentSphere(const Vec3d& a, const Vec3d& b, const Vec3d* c1, const Vec3d* c2) {
  const Vec3d mid = halfway(a, b);
  SegmentSphere hull;
  const double chord = squaredDistance(a, b);
  hull.squaredRadius = chord * 0.25;
  hull.squaredLength = chord;
  for (const Vec3d* c : {c1, c2}) {
    if (c == nullptr) continue;
    const double r = squaredDistance(*c, mid);
    if (r > hull.squaredRadius) hull.squaredRadius = r;
    // (|a c| + |c b|)^2 <= 2 (|a c|^2 + |c b|^2)
    const double polygon = 2.0 * (squaredDistance(a, *c) + squaredDistance(*c, b));
    if (polygon > hull.squaredLength) hull.squaredLength = polygon;
  }
  return hull;
}

inline bool sphereOutside(const ProjectedView& view, const Vec3d& centre, double radius) {
  for (const auto& side : view.sides) {
    if (side[0] * centre.x + side[1] * centre.y + side[2] * centre.z + side[3] < -radius) return true;
  }
  return false;
}

}  // namespace drawn_curve_detail

// Emits the drawn vertices of the curve whose `count` points are `points` (a SmoothCurve point
// source), to `out`, which has
//   void segment(std::size_t s, int samplesPerSegment, bool culled)  before segment s's vertices
//   void vertex(const DrawnVertex& v)
// Segment s at n samples emits segmentVertexCount(s, n) vertices (value_colors.h): segment 0
// starts with point 0, not joined; every later vertex is joined to the one before. A segment
// whose smooth curve lies wholly outside the view (tested when it would be sampled at more
// than 1) is culled: it emits its vertices at n = 1, not joined, so the next segment starts
// from its end. A curve of one point emits that point; of two, one straight segment.
template <typename Points, typename Out>
void emitDrawnCurve(const Points& points, std::size_t count, const ProjectedView& view, const DetailRule& rule,
                    Out& out) {
  using namespace drawn_curve_detail;
  if (count == 0) return;
  const SmoothCurve<Points> curve(points, count);
  const auto emitVertex = [&](const Vec3d& p, bool joined) {
    DrawnVertex v;
    v.point = p;
    v.clip = toClip(view.mvp, p);
    v.joined = joined;
    out.vertex(v);
  };
  if (count == 1) {
    out.segment(0, 1, false);
    emitVertex(points(0), false);
    return;
  }

  // A sliding window over the points, each projected once.
  Vec3d before{};
  Vec3d a = points(0);
  std::array<double, 4> clipA = toClip(view.mvp, a);
  Vec3d b = points(1);
  std::array<double, 4> clipB = toClip(view.mvp, b);
  const double stepSquared = rule.pixelsPerStep * rule.pixelsPerStep;
  for (std::size_t s = 0; s + 1 < count; ++s) {
    const bool hasAfter = s + 2 < count;
    const Vec3d after = hasAfter ? points(s + 2) : Vec3d{};
    int n = rule.fixedSamples > 0 ? samplesForSegment(0.0, rule) : 1;
    SegmentSphere hull;
    if (rule.fixedSamples == 0 || n > 1) {
      Vec3d c1;
      Vec3d c2;
      const bool hasC1 = count >= 3 && s >= 1;
      const bool hasC2 = count >= 3 && hasAfter;
      if (hasC1) c1 = halfway(controlPoint(before, a, b), b);
      if (hasC2) c2 = halfway(a, controlPoint(a, b, after));
      hull = segmentSphere(a, b, hasC1 ? &c1 : nullptr, hasC2 ? &c2 : nullptr);
    }
    if (rule.fixedSamples == 0) {
      const double w = clipA[3] < clipB[3] ? clipA[3] : clipB[3];
      // Behind or at the camera plane, or a length that is no number: as fine as it goes.
      double pixels = HUGE_VAL;
      if (w > 0.0) {
        const double scale = view.pixelScale / w;
        const double squaredPixels = hull.squaredLength * scale * scale;
        pixels = squaredPixels <= stepSquared ? 0.0 : std::sqrt(squaredPixels);
      }
      n = samplesForSegment(pixels, rule);
    }
    const bool culled = n > 1 && sphereOutside(view, halfway(a, b), std::sqrt(hull.squaredRadius));
    if (n == 1 || culled) {
      out.segment(s, 1, culled);
      if (s == 0) {
        DrawnVertex first;
        first.point = a;
        first.clip = clipA;
        out.vertex(first);
      }
      DrawnVertex end;
      end.point = b;
      end.clip = clipB;
      end.joined = !culled;
      out.vertex(end);
    } else {
      out.segment(s, n, false);
      bool first = s == 0;
      curve.segment(s, n, [&](const Vec3d& p) {
        emitVertex(p, !first);
        first = false;
      });
    }
    if (!hasAfter) break;
    before = a;
    a = b;
    clipA = clipB;
    b = after;
    clipB = toClip(view.mvp, b);
  }
}

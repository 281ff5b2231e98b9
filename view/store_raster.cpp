#include "store_raster.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "color_scale.h"
#include "raster_key.h"
#include "thread_runner.h"
#include "wire_settings.h"

RasterStats& RasterStats::operator+=(const RasterStats& other) {
  curves += other.curves;
  points += other.points;
  vertices += other.vertices;
  pixels += other.pixels;
  return *this;
}

ProjectedView projectedView(const FrameCamera& camera) {
  ProjectedView view;
  view.mvp = modelViewProjection(camera);
  view.modelView = camera.modelView;
  view.width = camera.width;
  view.height = camera.height;
  view.left = camera.left;
  view.bottom = camera.bottom;
  view.pictureWidth = camera.fullWidth();
  view.pictureHeight = camera.fullHeight();
  view.pixelScale = pixelScale(camera);
  const std::array<double, 16>& m = view.mvp;
  // Row i of the matrix is (m[i], m[4 + i], m[8 + i], m[12 + i]); the sides are w +- x, w +- y, w +- z.
  for (int side = 0; side < 6; ++side) {
    const int row = side / 2;
    const double sign = side % 2 == 0 ? 1.0 : -1.0;
    std::array<double, 4> plane{};
    for (int k = 0; k < 4; ++k) plane[k] = m[k * 4 + 3] + sign * m[k * 4 + row];
    const double length = std::sqrt(plane[0] * plane[0] + plane[1] * plane[1] + plane[2] * plane[2]);
    if (length > 0.0 && std::isfinite(length)) {
      // Dividing by the length of the normal turns the plane's result into a distance in the units
      // of the points, without changing its sign, which is what the box test reads.
      for (double& value : plane) value /= length;
    } else {
      plane = {0.0, 0.0, 0.0, 1.0};  // no side: nothing lies outside it
    }
    view.sides[side] = plane;
  }
  return view;
}

namespace {

using Clip = std::array<double, 4>;

// The box lies wholly outside one side of the view volume.
bool boxOutsideView(const Box3f& box, const ProjectedView& view) {
  if (box.empty()) return true;
  for (const auto& side : view.sides) {
    // The corner farthest along the side's normal decides: if even that one is outside, the whole
    // box is. For the side (1, 0, 0, -2) and a box with x from -1 to 1, x = 1 gives -1, so the box
    // is outside. A box near an edge of the volume can pass without touching it, which costs
    // drawing time but loses no curve.
    const double x = side[0] >= 0.0 ? box.max[0] : box.min[0];
    const double y = side[1] >= 0.0 ? box.max[1] : box.min[1];
    const double z = side[2] >= 0.0 ? box.max[2] : box.min[2];
    if (side[0] * x + side[1] * y + side[2] * z + side[3] < 0.0) return true;
  }
  return false;
}

// Distances of a clip point to the six sides of the view volume, >= 0 inside.
std::array<double, 6> sideDistances(const Clip& c) {
  return {c[3] + c[0], c[3] - c[0], c[3] + c[1], c[3] - c[1], c[3] + c[2], c[3] - c[2]};
}

// Narrows [t0, t1] of the clip-space segment a -> b to the view volume; false when empty.
bool clipToView(const Clip& a, const Clip& b, double& t0, double& t1) {
  const std::array<double, 6> da = sideDistances(a);
  const std::array<double, 6> db = sideDistances(b);
  for (int i = 0; i < 6; ++i) {
    if (da[i] >= 0.0 && db[i] >= 0.0) continue;
    if (!(da[i] >= 0.0) && !(db[i] >= 0.0)) return false;  // outside, or not a number
    // The distances change linearly along the segment, so this is where it crosses the side. From
    // -1 to 3 it enters at t = -1 / -4 = 0.25 and t0 rises to that; from 3 to -1 it leaves at 0.75
    // and t1 drops.
    const double t = da[i] / (da[i] - db[i]);
    if (da[i] < 0.0) {
      t0 = std::max(t0, t);
    } else {
      t1 = std::min(t1, t);
    }
    if (!(t0 < t1)) return false;
  }
  return true;
}

Clip lerp(const Clip& a, const Clip& b, double t) {
  return {a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1]), a[2] + t * (b[2] - a[2]), a[3] + t * (b[3] - a[3])};
}

struct WindowPoint {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;  // window depth
};

// Where a clip point lands in the frame's pixels.
WindowPoint toScreen(const Clip& c, const ProjectedView& view) {
  const double inverse = 1.0 / c[3];
  return {(c[0] * inverse + 1.0) * 0.5 * view.pictureWidth - view.left,
          (c[1] * inverse + 1.0) * 0.5 * view.pictureHeight - view.bottom, (c[2] * inverse + 1.0) * 0.5};
}

// Draws the curves of one chunk.
class ChunkDrawer {
 public:
  ChunkDrawer(const RasterRequest& request, const ProjectedView& view, KeyBuffer* keys, KeyLayers* layers)
      : request_(request), view_(view), keys_(keys), layers_(layers) {}

  RasterStats stats;

  template <typename T>
  void drawCurve(UnalignedScalars<T> triplets, std::size_t curve, std::size_t count) {
    curve_ = curve;
    curveBits_ = static_cast<std::uint32_t>(curve) & raster_key::kCurveMask;
    drawnVertices_ = 0;
    havePrevious_ = false;
    pendingDot_ = false;
    ++stats.curves;
    stats.points += count;
    // A curve of one point emits its vertex but lights nothing, as OpenGL draws a line strip
    // of one vertex: it has no extent, and neither path draws it.
    lit_ = 0;
    box_ = PixelBox{};
    const TripletPoints<T> points{triplets};
    emitDrawnCurve(points, count, view_, request_.detail, *this);
    // A curve in view whose every line falls short of a pixel centre lights one pixel, as
    // OpenGL's lines do: it does not vanish when it is far away. Lit, not written: a curve
    // hidden by a floor keeps the fragments it has without one.
    if (lit_ == 0 && pendingDot_) plot(dotX_, dotY_, dotZ_, dotValue_, 0.0);
    if (request_.roundCaps && request_.lineWidth > 1 && drawnVertices_ >= 2) {
      cap(first_, second_, firstValue_);
      cap(previous_, beforeLast_, previousValue_);
    }
    if (request_.pointSize > 0) {
      for (std::size_t i = 0; i < count; ++i) controlPoint(points(i));
    }
    if (request_.boxes != nullptr && curve < request_.boxes->size()) (*request_.boxes)[curve] = box_;
  }

  // The callbacks of emitDrawnCurve.
  void segment(std::size_t s, int samplesPerSegment, bool) {
    // The values of a segment are taken in the order its vertices arrive, so the index starts
    // again at 0 with each segment.
    valueIndex_ = 0;
    if (request_.attribute != AttributeKind::value || request_.values == nullptr) return;
    request_.values->segmentValues(curve_, s, samplesPerSegment, values_.data());
  }

  void vertex(const DrawnVertex& v) {
    const double value = request_.attribute == AttributeKind::value && request_.values != nullptr
                             ? double(values_[std::min<std::size_t>(valueIndex_, values_.size() - 1)])
                             : 0.0;
    ++valueIndex_;
    ++drawnVertices_;
    ++stats.vertices;
    if (request_.vertexRecorder) request_.vertexRecorder(curve_, v);
    if (v.joined && havePrevious_) drawLine(previous_, v, previousValue_, value);
    if (drawnVertices_ == 1) {
      first_ = v;
      firstValue_ = value;
    }
    if (drawnVertices_ == 2) second_ = v;
    beforeLast_ = previous_;
    previous_ = v;
    previousValue_ = value;
    havePrevious_ = true;
  }

 private:
  void drawLine(const DrawnVertex& a, const DrawnVertex& b, double valueA, double valueB) {
    double t0 = 0.0;
    double t1 = 1.0;
    const std::size_t planes = std::min(request_.filters.planes.size(), kMaxClipPlanes);
    if (planes > 0 && !clipToPlanes(a.point, b.point, request_.filters.planes.data(), planes, t0, t1)) return;
    if (!clipToView(a.clip, b.clip, t0, t1)) return;
    const WindowPoint from = toScreen(t0 > 0.0 ? lerp(a.clip, b.clip, t0) : a.clip, view_);
    const WindowPoint to = toScreen(t1 < 1.0 ? lerp(a.clip, b.clip, t1) : b.clip, view_);
    const double valueFrom = valueA + t0 * (valueB - valueA);
    const double valueTo = valueA + t1 * (valueB - valueA);
    prepareAttribute(a.point, b.point);
    walk(from, to, valueFrom, valueTo);
  }

  // What the attribute of the line's fragments shares: its direction, its shade.
  void prepareAttribute(const Vec3d& a, const Vec3d& b) {
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double dz = b.z - a.z;
    const bool lit = request_.lit;
    if (request_.attribute == AttributeKind::direction) {
      directionCode_ = raster_attribute::encodeDirection(dx, dy, dz, lit ? 5 : 8);
    }
    if (lit) {
      // The tangent's z in eye space: a line facing the camera is lit fully, one running
      // along the view is dark (the light is at the camera).
      const std::array<double, 16>& m = view_.modelView;
      const double ex = m[0] * dx + m[4] * dy + m[8] * dz;
      const double ey = m[1] * dx + m[5] * dy + m[9] * dz;
      const double ez = m[2] * dx + m[6] * dy + m[10] * dz;
      const double length = std::sqrt(ex * ex + ey * ey + ez * ez);
      // A zero length, which plotPoint gives by passing the same point twice, counts as facing the
      // camera and is fully lit.
      const double tz = length > 0.0 ? ez / length : 0.0;
      facing_ = std::sqrt(std::max(0.0, 1.0 - tz * tz));
    }
  }

  std::uint16_t attribute(double value, double across) const {
    std::uint32_t colour = 0;
    const bool lit = request_.lit;
    if (request_.attribute == AttributeKind::direction) {
      colour = directionCode_;
    } else if (request_.attribute == AttributeKind::value) {
      colour = raster_attribute::encodeScaleStep(scaleIndex(value, request_.low, request_.high));
    }
    if (!lit) return static_cast<std::uint16_t>(colour);
    // Across a tube, the normal turns from the camera towards the sides.
    const double shade = facing_ * std::sqrt(std::max(0.0, 1.0 - across * across));
    // For a line that faces the camera the shade falls from 1 on the axis to 0 at the side; at
    // across = 0.6 it is sqrt(1 - 0.36) = 0.8.
    return raster_attribute::packLit(raster_attribute::encodeShade(shade), colour);
  }

  void plot(int x, int y, double z, double value, double across) {
    if (x < 0 || y < 0 || x >= view_.width || y >= view_.height) return;
    write(x, y, raster_key::pack(raster_key::quantizeDepth(z), curveBits_, attribute(value, across)));
  }

  // An input point as a disc of pointSize pixels across, at the point's depth; nothing when
  // the point lies outside the view volume or a clip plane.
  void controlPoint(const Vec3d& p) {
    const Clip clip = toClip(view_.mvp, p);
    for (const double side : sideDistances(clip))
      if (!(side >= 0.0)) return;
    if (!(clip[3] > 0.0)) return;
    const std::size_t planes = std::min(request_.filters.planes.size(), kMaxClipPlanes);
    for (std::size_t k = 0; k < planes; ++k) {
      const ClipPlane& plane = request_.filters.planes[k];
      if (!(plane.a * p.x + plane.b * p.y + plane.c * p.z + plane.d >= 0.0)) return;
    }
    ++stats.vertices;
    const WindowPoint s = toScreen(clip, view_);
    const double radius = 0.5 * request_.pointSize;
    const std::uint64_t key =
        raster_key::pack(raster_key::quantizeDepth(s.z), curveBits_, raster_attribute::kControlPoint);
    const int top = std::min(view_.height - 1, static_cast<int>(std::floor(s.y + radius)));
    const int right = std::min(view_.width - 1, static_cast<int>(std::floor(s.x + radius)));
    const int left = std::max(0, static_cast<int>(std::floor(s.x - radius)));
    // Drawn straight into the keys unless a figure's layers or peeling choose the fragments.
    const bool direct = layers_ == nullptr && request_.behind == nullptr && request_.after == nullptr;
    for (int y = std::max(0, static_cast<int>(std::floor(s.y - radius))); y <= top; ++y) {
      const double dy = y + 0.5 - s.y;
      // The row's span of pixel centres inside the disc.
      int first = left;
      int last = right;
      const auto inside = [&](int x) {
        const double dx = x + 0.5 - s.x;
        return dx * dx + dy * dy <= radius * radius;
      };
      while (first <= last && !inside(first)) ++first;
      while (last >= first && !inside(last)) --last;
      if (first > last) continue;
      if (!direct) {
        for (int x = first; x <= last; ++x) write(x, y, key);
        continue;
      }
      const auto count = static_cast<std::uint64_t>(last - first + 1);
      include(first, y);
      lit_ += count;
      include(last, y);
      for (int x = first; x <= last; ++x) keys_->write(x, y, key);
      stats.pixels += count;
    }
  }

  // The curve's fragments reach pixel (x, y).
  void include(int x, int y) {
    if (lit_ == 0) {
      box_ = {x, y, x, y};
      return;
    }
    box_.left = std::min(box_.left, x);
    box_.right = std::max(box_.right, x);
    box_.bottom = std::min(box_.bottom, y);
    box_.top = std::max(box_.top, y);
  }

  void write(int x, int y, std::uint64_t key) {
    include(x, y);
    ++lit_;
    if (request_.behind != nullptr) {
      const std::uint64_t front = request_.behind->at(x, y);
      if (front == raster_key::kEmpty || key <= front || raster_key::curveOf(front) == curveBits_) return;
    }
    if (request_.after != nullptr && !(key > request_.after->at(x, y))) return;
    if (layers_ != nullptr) {
      layers_->write(x, y, key);
    } else {
      keys_->write(x, y, key);
    }
    ++stats.pixels;
  }

  // A round cap: the half disc of the tube's width beyond the curve's end (away from `inner`,
  // its neighbour on the curve), shaded as a sphere lit from the camera, at the end's depth.
  void cap(const DrawnVertex& end, const DrawnVertex& inner, double value) {
    for (const double side : sideDistances(end.clip))
      if (!(side >= 0.0)) return;
    if (!(end.clip[3] > 0.0) || !(inner.clip[3] > 0.0)) return;
    const std::size_t planes = std::min(request_.filters.planes.size(), kMaxClipPlanes);
    for (std::size_t k = 0; k < planes; ++k) {
      const ClipPlane& p = request_.filters.planes[k];
      if (!(p.a * end.point.x + p.b * end.point.y + p.c * end.point.z + p.d >= 0.0)) return;
    }
    const WindowPoint s = toScreen(end.clip, view_);
    const WindowPoint t = toScreen(inner.clip, view_);
    const double outX = s.x - t.x;
    const double outY = s.y - t.y;
    prepareAttribute(inner.point, end.point);
    facing_ = 1.0;
    const double radius = 0.5 * request_.lineWidth;
    for (int y = static_cast<int>(std::floor(s.y - radius)); y <= static_cast<int>(std::ceil(s.y + radius)); ++y) {
      for (int x = static_cast<int>(std::floor(s.x - radius)); x <= static_cast<int>(std::ceil(s.x + radius)); ++x) {
        const double dx = x + 0.5 - s.x;
        const double dy = y + 0.5 - s.y;
        const double r = std::sqrt(dx * dx + dy * dy);
        if (r > radius || !(dx * outX + dy * outY > 0.0)) continue;
        plot(x, y, s.z, value, r / radius);
      }
    }
  }

  // One fragment per pixel column (x-major) or row (y-major) whose centre lies in the
  // half-open span of the line, `lineWidth` pixels across it.
  void walk(WindowPoint from, WindowPoint to, double valueFrom, double valueTo) {
    const bool xMajor = std::fabs(to.x - from.x) >= std::fabs(to.y - from.y);
    double major0 = xMajor ? from.x : from.y;
    double major1 = xMajor ? to.x : to.y;
    if (major1 < major0) {
      std::swap(from, to);
      std::swap(valueFrom, valueTo);
      std::swap(major0, major1);
    }
    const double span = major1 - major0;
    const double minor0 = xMajor ? from.y : from.x;
    const double minor1 = xMajor ? to.y : to.x;
    const int limit = xMajor ? view_.width : view_.height;
    const int first = std::max(0, static_cast<int>(std::ceil(major0 - 0.5)));
    const int last = std::min(limit, static_cast<int>(std::ceil(major1 - 0.5)));
    if (!(span > 0.0) || first >= last) {
      rememberDot(from, valueFrom);
      return;
    }
    const int width = std::max(1, request_.lineWidth);
    const double slope = (minor1 - minor0) / span;
    // The distance across the line per pixel of the minor axis, as a share of half the width.
    const double acrossPerPixel = width > 1 ? 2.0 / (width * std::sqrt(1.0 + slope * slope)) : 0.0;
    for (int i = first; i < last; ++i) {
      const double t = (i + 0.5 - major0) / span;
      const double minor = minor0 + t * (minor1 - minor0);
      const double z = from.z + t * (to.z - from.z);
      const double value = valueFrom + t * (valueTo - valueFrom);
      const int centre = static_cast<int>(std::floor(minor));
      const int low = centre - (width - 1) / 2;
      for (int j = low; j < low + width; ++j) {
        const double across = width > 1 ? (j + 0.5 - minor) * acrossPerPixel : 0.0;
        if (xMajor) {
          plot(i, j, z, value, std::min(1.0, std::fabs(across)));
        } else {
          plot(j, i, z, value, std::min(1.0, std::fabs(across)));
        }
      }
    }
  }

  // The first line of the curve that lit no pixel, where a curve drawing none lights one.
  void rememberDot(const WindowPoint& at, double value) {
    if (pendingDot_ || !(std::isfinite(at.x) && std::isfinite(at.y))) return;
    pendingDot_ = true;
    dotX_ = static_cast<int>(std::floor(at.x));
    dotY_ = static_cast<int>(std::floor(at.y));
    dotZ_ = at.z;
    dotValue_ = value;
  }

  const RasterRequest& request_;
  const ProjectedView& view_;
  KeyBuffer* keys_;
  KeyLayers* layers_;
  std::uint64_t lit_ = 0;  // fragments of the curve in the frame, written or not
  PixelBox box_;           // where they lie
  bool pendingDot_ = false;
  int dotX_ = 0;
  int dotY_ = 0;
  double dotZ_ = 0.0;
  double dotValue_ = 0.0;
  std::size_t curve_ = 0;
  std::uint32_t curveBits_ = 0;
  std::size_t drawnVertices_ = 0;
  bool havePrevious_ = false;
  DrawnVertex previous_;
  double previousValue_ = 0.0;
  DrawnVertex first_;  // the curve's first two vertices and the one before its last
  DrawnVertex second_;
  DrawnVertex beforeLast_;
  double firstValue_ = 0.0;
  std::array<float, kSamplesPerSegment> values_{};
  std::size_t valueIndex_ = 0;
  std::uint32_t directionCode_ = 0;
  double facing_ = 1.0;
};

}  // namespace

std::vector<std::size_t> chunksInView(const CurveStore& store, const RasterRequest& request) {
  const ProjectedView view = projectedView(request.camera);
  const std::vector<Box3f>& boxes = store.chunkBounds();
  // Planes beyond kMaxClipPlanes are left out here and in drawLine alike, so a chunk is not
  // skipped for a plane that its lines would not be cut by.
  const std::size_t planes = std::min(request.filters.planes.size(), kMaxClipPlanes);
  std::vector<std::size_t> chunks;
  for (std::size_t k = 0; k < boxes.size(); ++k) {
    if (boxOutsideView(boxes[k], view)) continue;
    if (planes > 0 && boxOutsidePlanes(boxes[k], request.filters.planes.data(), planes)) continue;
    chunks.push_back(k);
  }
  return chunks;
}

namespace {

// The chunks [first, last) drawn into `keys`, or into `layers` when it is set.
RasterStats drawChunks(const CurveStore& store, const RasterRequest& request, const std::vector<std::size_t>& chunks,
                       std::size_t first, std::size_t last, KeyBuffer* keys, KeyLayers* layers, unsigned threads) {
  last = std::min(last, chunks.size());
  const int width = layers != nullptr ? layers->width() : keys->width();
  const int height = layers != nullptr ? layers->height() : keys->height();
  if (first >= last || width <= 0 || height <= 0 || request.subset.empty()) return {};
  const ProjectedView view = projectedView(request.camera);
  std::vector<RasterStats> partStats(last - first);
  RunOptions options;
  options.threads = threads;
  runParts(
      last - first,
      [&](std::size_t part) {
        if (request.stop != nullptr && request.stop->load(std::memory_order_relaxed)) return;
        ChunkDrawer drawer(request, view, keys, layers);
        const std::size_t chunk = chunks[first + part];
        const std::size_t begin = chunk * CurveStore::kCurvesPerChunk;
        const std::size_t end = std::min(store.curveCount(), begin + CurveStore::kCurvesPerChunk);
        store.withPoints([&](auto triplets) {
          for (std::size_t c = begin; c < end; ++c) {
            if (!request.filters.shows(c) || !inSubset(request.subset, c) || !store.curveAvailable(c)) continue;
            drawer.drawCurve(triplets + 3 * store.firstTriplet(c), c, store.pointCount(c));
          }
        });
        partStats[part] = drawer.stats;
      },
      options);
  RasterStats total;
  for (const RasterStats& s : partStats) total += s;
  return total;
}

}  // namespace

RasterStats rasterizeChunks(const CurveStore& store, const RasterRequest& request, const std::vector<std::size_t>& chunks,
                            std::size_t first, std::size_t last, KeyBuffer& keys, unsigned threads) {
  return drawChunks(store, request, chunks, first, last, &keys, nullptr, threads);
}

RasterStats rasterizeStore(const CurveStore& store, const RasterRequest& request, KeyBuffer& keys, unsigned threads) {
  const std::vector<std::size_t> chunks = chunksInView(store, request);
  return drawChunks(store, request, chunks, 0, chunks.size(), &keys, nullptr, threads);
}

RasterStats rasterizeStore(const CurveStore& store, const RasterRequest& request, KeyLayers& layers, unsigned threads) {
  const std::vector<std::size_t> chunks = chunksInView(store, request);
  return drawChunks(store, request, chunks, 0, chunks.size(), nullptr, &layers, threads);
}

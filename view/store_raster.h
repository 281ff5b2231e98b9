#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "curve_filters.h"
#include "curve_store.h"
#include "curve_subset.h"
#include "drawn_curve.h"
#include "frame_camera.h"
#include "key_buffer.h"
#include "key_layers.h"
#include "level_of_detail.h"
#include "raster_attribute.h"
#include "value_colors.h"

// The program's own line rasteriser for large sets: it draws the smooth curves of a compact
// store into a key buffer on every core, without OpenGL. Each segment of each curve is
// sampled as the detail rule says, clipped to the view volume (and to the frame's clip
// planes), projected, and walked pixel by pixel: one pixel per column of an x-major line, per
// row of a y-major one (a pixel is lit when its centre's column, or row, lies in the half-open
// span of the segment), `lineWidth` pixels across for tubes. Every fragment writes the key of
// its depth, curve and attribute with an atomic minimum, so the buffer does not depend on the
// number of threads, on how the work is split, or on the order of the calls: drawing the
// chunks in any slices, or a set of curves in any subsets that together hold it, gives the
// buffer of drawing it whole.
//
// Per frame, what is drawn is chosen by values of the request, never by anything built from
// the store (so changing them costs one redraw and nothing else):
//   filters.shown   a mask of shown curves, one entry per curve (curve_filters.h); null: all
//   filters.planes  up to kMaxClipPlanes half-spaces a x + b y + c z + d >= 0 (the
//                   dissection's ClipPlane: a slab is two); segments are cut exactly where they
//                   cross a plane, and chunks wholly outside one are skipped
//   values          for colour by value: a per-segment source of the values of the vertices
//                   each drawn segment emits (value_colors.h), interpolated along each line
//                   and put on the colour scale over [low, high] (clamped) in the attribute;
//                   the colormap is applied when the buffer is resolved (key_resolve.h)
//   subset          an evenly spread subset of curves (curve_subset.h), for frames with a
//                   time budget
//   detail          how finely segments are sampled (level_of_detail.h)
//   lit, lineWidth  lit lines (width 1) and tubes of a width in pixels, shaded across their
//                   width as a tube lit from the camera
//   roundCaps       tubes (lineWidth > 1) end in a half disc of their width beyond each
//                   curve's first and last vertex, shaded as a sphere lit from the camera
//   pointSize       when > 0, each drawn curve's input points as control points too: a
//                   disc this many pixels across (the pixels whose centres lie within half of
//                   it of the point), at the point's depth, with the attribute
//                   raster_attribute::kControlPoint, as OpenGL draws a wide point: one whose
//                   point lies outside the view volume or a clip plane is not drawn at all
//   behind          for peeling depth layers: a buffer of the same size whose key at each
//                   pixel every fragment written there must lie behind (be larger than); a
//                   fragment of the curve that key shows is not written at all, so a curve
//                   overlapping itself at a joint counts once
//   after           for drawing on past the keys a KeyLayers held: a buffer of the same size
//                   whose key at each pixel every fragment written there must be larger than
//                   (kEmpty: nothing is written there)
//   stop            when set and true, chunks not begun yet are left out: a drawing whose
//                   picture is no longer wanted ends early, its keys incomplete
//   boxes           when set (one entry per curve of the store), where each drawn curve's
//                   fragments lie, written or not; curves not drawn keep their entries
// Which fragments a curve has does not depend on `behind` or `after`: they only choose which
// of them are written.
struct PixelBox {
  int left = 0;
  int bottom = 0;
  int right = -1;  // inclusive; right < left: no pixel
  int top = -1;
  bool empty() const { return right < left || top < bottom; }
};

struct RasterRequest {
  FrameCamera camera;
  DetailRule detail;
  CurveSubset subset;
  CurveFilters filters;
  AttributeKind attribute = AttributeKind::none;
  const SegmentValues* values = nullptr;  // used when attribute is value
  double low = 0.0;
  double high = 1.0;
  bool lit = false;
  int lineWidth = 1;
  bool roundCaps = false;
  int pointSize = 0;
  const KeyBuffer* behind = nullptr;
  const KeyBuffer* after = nullptr;
  std::vector<PixelBox>* boxes = nullptr;
  const std::atomic<bool>* stop = nullptr;
  // Test hook: called with every vertex the rasteriser draws, in each curve's order, from the
  // drawing threads.
  std::function<void(std::size_t curve, const DrawnVertex& vertex)> vertexRecorder;
};

struct RasterStats {
  std::uint64_t curves = 0;    // curves drawn (shown, in the subset, in a chunk in view)
  std::uint64_t points = 0;    // their input points
  std::uint64_t vertices = 0;  // vertices drawn, control points among them
  std::uint64_t pixels = 0;    // fragments written

  RasterStats& operator+=(const RasterStats& other);
};

// Chunks of `store` (CurveStore::kCurvesPerChunk curves each) that hold something the request
// could draw: in the view volume and inside the clip planes.
std::vector<std::size_t> chunksInView(const CurveStore& store, const RasterRequest& request);

// Draws the curves of chunks[first, last) into `keys`, whose size is the camera's viewport, on
// up to `threads` threads (0: every usable core). Curves the store has lost (a mapped file
// that shrank) are not drawn.
RasterStats rasterizeChunks(const CurveStore& store, const RasterRequest& request, const std::vector<std::size_t>& chunks,
                            std::size_t first, std::size_t last, KeyBuffer& keys, unsigned threads = 0);

// Everything the request draws of the store.
RasterStats rasterizeStore(const CurveStore& store, const RasterRequest& request, KeyBuffer& keys, unsigned threads = 0);
// The same into the nearest keys of every pixel, as many as `layers` holds per pixel.
RasterStats rasterizeStore(const CurveStore& store, const RasterRequest& request, KeyLayers& layers, unsigned threads = 0);

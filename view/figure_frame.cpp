#include "figure_frame.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "key_layers.h"
#include "level_of_detail.h"
#include "raster_key.h"
#include "row_bands.h"
#include "thread_runner.h"

namespace {

// The camera of the same view with `n` x `n` keys per pixel.
FrameCamera sampledCamera(FrameCamera camera, int n) {
  camera.pictureWidth = camera.fullWidth() * n;
  camera.pictureHeight = camera.fullHeight() * n;
  camera.width *= n;
  camera.height *= n;
  camera.left *= n;
  camera.bottom *= n;
  return camera;
}

// What halos and occlusion read of the nearest layer: the eye distance of every key.
struct NearestLayer {
  const KeyBuffer* keys = nullptr;
  std::vector<double> eye;  // infinity where empty

  int width() const { return keys->width(); }
  int height() const { return keys->height(); }
  std::size_t index(int x, int y) const { return std::size_t(y) * std::size_t(width()) + std::size_t(x); }
};

NearestLayer nearestLayer(const KeyBuffer& keys, const FrameCamera& camera, unsigned threads) {
  NearestLayer layer;
  layer.keys = &keys;
  layer.eye.assign(std::size_t(keys.width()) * std::size_t(keys.height()), std::numeric_limits<double>::infinity());
  forRowBands(keys.height(), threads, [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      for (int x = 0; x < keys.width(); ++x) {
        const std::uint64_t key = keys.at(x, y);
        if (key == raster_key::kEmpty) continue;
        layer.eye[layer.index(x, y)] = eyeDistanceAtDepth(camera, raster_key::windowDepth(raster_key::depthOf(key)));
      }
    }
  });
  return layer;
}

struct Offset {
  int dx = 0;
  int dy = 0;
  double distance = 0.0;
};

// The pixel offsets within `radius` of a pixel, itself left out, nearest first.
std::vector<Offset> discOffsets(double radius) {
  std::vector<Offset> offsets;
  const int reach = static_cast<int>(std::floor(radius));
  for (int dy = -reach; dy <= reach; ++dy) {
    for (int dx = -reach; dx <= reach; ++dx) {
      const double d = std::sqrt(double(dx * dx + dy * dy));
      if (d > 0.0 && d <= radius) offsets.push_back({dx, dy, d});
    }
  }
  std::stable_sort(offsets.begin(), offsets.end(), [](const Offset& a, const Offset& b) { return a.distance < b.distance; });
  return offsets;
}

// kOcclusionSamples offsets spread evenly over the disc of `radius` (a sunflower pattern).
std::vector<Offset> occlusionOffsets(double radius) {
  std::vector<Offset> offsets;
  const double golden = std::acos(-1.0) * (3.0 - std::sqrt(5.0));
  for (int k = 0; k < kOcclusionSamples; ++k) {
    const double r = radius * std::sqrt((k + 0.5) / kOcclusionSamples);
    const double angle = golden * k;
    const int dx = static_cast<int>(std::lround(r * std::cos(angle)));
    const int dy = static_cast<int>(std::lround(r * std::sin(angle)));
    offsets.push_back({dx, dy, r});
  }
  return offsets;
}

// 1 where a nearer curve cuts the key's pixel (halos).
std::vector<std::uint8_t> haloCuts(const NearestLayer& layer, double radius, double sceneSize, unsigned threads) {
  std::vector<std::uint8_t> cut(layer.eye.size(), 0);
  if (!(radius > 0.0)) return cut;
  const std::vector<Offset> offsets = discOffsets(radius);
  const double same = kHaloSameDepth * sceneSize;
  const double ramp = (kHaloFullDepth - kHaloSameDepth) * sceneSize;
  const int w = layer.width();
  const int h = layer.height();
  forRowBands(h, threads, [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      for (int x = 0; x < w; ++x) {
        const double depth = layer.eye[layer.index(x, y)];
        if (!std::isfinite(depth)) continue;
        const std::uint32_t curve = raster_key::curveOf(layer.keys->at(x, y));
        for (const Offset& o : offsets) {
          const int qx = x + o.dx;
          const int qy = y + o.dy;
          if (qx < 0 || qy < 0 || qx >= w || qy >= h) continue;
          const double nearer = depth - layer.eye[layer.index(qx, qy)];
          if (!(nearer > same) || raster_key::curveOf(layer.keys->at(qx, qy)) == curve) continue;
          const double reach = ramp > 0.0 ? radius * std::min(1.0, (nearer - same) / ramp) : radius;
          if (o.distance <= reach) {
            cut[layer.index(x, y)] = 1;
            break;
          }
        }
      }
    }
  });
  return cut;
}

// The share of its colour each key keeps under ambient occlusion.
std::vector<float> occlusionShades(const NearestLayer& layer, double radius, double sceneSize, unsigned threads) {
  std::vector<float> shade(layer.eye.size(), 1.0f);
  const std::vector<Offset> offsets = occlusionOffsets(radius);
  const double range = kOcclusionRange * sceneSize;
  const int w = layer.width();
  const int h = layer.height();
  forRowBands(h, threads, [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      for (int x = 0; x < w; ++x) {
        const double depth = layer.eye[layer.index(x, y)];
        if (!std::isfinite(depth)) continue;
        const std::uint32_t curve = raster_key::curveOf(layer.keys->at(x, y));
        int occluded = 0;
        for (const Offset& o : offsets) {
          const int qx = x + o.dx;
          const int qy = y + o.dy;
          if (qx < 0 || qy < 0 || qx >= w || qy >= h) continue;
          const double nearer = depth - layer.eye[layer.index(qx, qy)];
          if (nearer > 0.0 && nearer < range && raster_key::curveOf(layer.keys->at(qx, qy)) != curve) ++occluded;
        }
        shade[layer.index(x, y)] =
            static_cast<float>(1.0 - kOcclusionStrength * double(occluded) / double(kOcclusionSamples));
      }
    }
  });
  return shade;
}

// What each key of the nearest layer shows beyond its colour.
struct Modifiers {
  std::vector<std::uint8_t> cut;  // empty: none
  std::vector<float> shade;       // empty: none
};

Modifiers modifiersFor(const NearestLayer& layer, const FigureEffects& effects, double scale, double sceneSize,
                       unsigned threads) {
  Modifiers m;
  if (effects.haloPixels > 0.0) m.cut = haloCuts(layer, effects.haloPixels * scale, sceneSize, threads);
  if (effects.occlusion) m.shade = occlusionShades(layer, effects.occlusionPixels * scale, sceneSize, threads);
  return m;
}

// The colour of the nearest layer's key at sample i, with halos and occlusion; false for the
// background.
bool nearestColour(const KeyColours& colours, std::uint64_t key, const Modifiers& m, std::size_t i,
                   std::array<double, 3>& c) {
  if (key == raster_key::kEmpty || (!m.cut.empty() && m.cut[i] != 0)) return false;
  c = colours.of(key);
  if (!m.shade.empty()) {
    for (double& v : c) v *= double(m.shade[i]);
  }
  return true;
}

// Layers that leave less than 1/512 showing through at this opacity, at most kMaxLayers.
int layersFor(double opacity) {
  if (!(opacity > 0.0)) return 0;
  if (opacity >= 1.0) return 1;
  const double layers = std::ceil(std::log(1.0 / 512.0) / std::log(1.0 - opacity));
  return static_cast<int>(std::clamp(layers, 1.0, double(kMaxLayers)));
}

// Places per pixel of the nearest keys a figure blends from one drawing: the layers it needs
// and a few more for curves met twice at a joint, within kLayerBytes for the whole picture
// (`asked`, when positive, instead). Pixels with more keys go on in further drawings.
constexpr std::size_t kLayerBytes = std::size_t{256} << 20;
constexpr int kMostPlaces = 16;
int placesFor(int layers, std::size_t pixels, int asked) {
  if (asked > 0) return asked;
  const std::size_t fit = pixels > 0 ? kLayerBytes / (pixels * sizeof(std::uint64_t)) : 1;
  return static_cast<int>(std::clamp<std::size_t>(std::min<std::size_t>(std::size_t(layers) + 3, fit), 1, kMostPlaces));
}

// The curves of `filters` whose boxes hold a pixel set in `pixels` (width x height, by rows).
std::shared_ptr<const CurveMask> curvesReaching(const std::vector<PixelBox>& boxes, const std::vector<std::uint8_t>& pixels,
                                                int width, int height, const CurveFilters& filters, unsigned threads) {
  // Pixels set at or below and left of each corner, one row and column of zeros first.
  const std::size_t across = std::size_t(width) + 1;
  std::vector<std::uint32_t> below((std::size_t(height) + 1) * across, 0);
  for (int y = 0; y < height; ++y) {
    std::uint32_t row = 0;
    for (int x = 0; x < width; ++x) {
      row += pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)] != 0 ? 1u : 0u;
      below[(std::size_t(y) + 1) * across + std::size_t(x) + 1] = below[std::size_t(y) * across + std::size_t(x) + 1] + row;
    }
  }
  const auto setIn = [&](const PixelBox& b) {
    const auto at = [&](int x, int y) { return below[std::size_t(y) * across + std::size_t(x)]; };
    return at(b.right + 1, b.top + 1) + at(b.left, b.bottom) - at(b.left, b.top + 1) - at(b.right + 1, b.bottom);
  };
  auto mask = std::make_shared<CurveMask>(boxes.size(), 0);
  RunOptions options;
  options.threads = threads;
  constexpr std::size_t kPart = 65536;
  runParts(
      (boxes.size() + kPart - 1) / kPart,
      [&](std::size_t part) {
        for (std::size_t c = part * kPart; c < std::min(boxes.size(), (part + 1) * kPart); ++c)
          (*mask)[c] = filters.shows(c) && !boxes[c].empty() && setIn(boxes[c]) > 0 ? 1 : 0;
      },
      options);
  return mask;
}

void sizeFrame(ResolvedFrame& frame, int width, int height) {
  frame.width = width;
  frame.height = height;
  const std::size_t pixels = std::size_t(width) * std::size_t(height);
  frame.rgba.resize(pixels * 4);
  frame.depth.resize(pixels);
}

}  // namespace

double figureSceneSize(const CurveStore& store) {
  const Box3f& box = store.bounds();
  if (box.empty()) return 1.0;
  double sum = 0.0;
  for (int k = 0; k < 3; ++k) {
    const double d = double(box.max[k]) - double(box.min[k]);
    sum += d * d;
  }
  const double size = std::sqrt(sum);
  return size > 0.0 && std::isfinite(size) ? size : 1.0;
}

void resolveFigureKeys(const KeyBuffer& keys, const ResolveStyle& style, const FigureEffects& effects, double sceneSize,
                       ResolvedFrame& frame, unsigned threads) {
  const NearestLayer layer = nearestLayer(keys, style.camera, threads);
  const Modifiers m = modifiersFor(layer, effects, 1.0, sceneSize, threads);
  const KeyColours colours(style);
  const std::array<double, 3> background = colours.background();
  sizeFrame(frame, keys.width(), keys.height());
  forRowBands(keys.height(), threads, [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      for (int x = 0; x < keys.width(); ++x) {
        const std::size_t i = layer.index(x, y);
        const std::uint64_t key = keys.at(x, y);
        std::array<double, 3> c = background;
        const bool drawn = nearestColour(colours, key, m, i, c);
        std::uint8_t* out = &frame.rgba[i * 4];
        for (int k = 0; k < 3; ++k) out[k] = toByte(c[k]);
        out[3] = 255;
        frame.depth[i] = drawn ? glDepthOfKey(key) : ~std::uint32_t{0};
      }
    }
  });
}

namespace {

// A figure's blend of its layers, front over back: each layer adds its colour times its opacity
// times what still shows through, in `sum` (three per key) and `through` (one per key).
struct LayerBlend {
  std::vector<float> sum;
  std::vector<float> through;
};

// The nearest key of every sample in `nearest`; with transparency also the nearest keys of
// every sample in `lists`, and in `boxes` where each curve lies, so that drawings past the
// lists draw only the curves that reach samples still blending.
void drawNearestKeys(const CurveStore& store, const RasterRequest& request, double opacity, int keysPerPixel,
                     unsigned threads, KeyBuffer& nearest, KeyLayers& lists, std::vector<PixelBox>& boxes) {
  const int sw = request.camera.width;
  const int sh = request.camera.height;
  nearest.reset(sw, sh);
  if (opacity < 1.0) {
    lists.reset(sw, sh, placesFor(layersFor(opacity), std::size_t(sw) * std::size_t(sh), keysPerPixel), threads);
    boxes.assign(store.curveCount(), PixelBox{});
    RasterRequest first = request;
    first.boxes = &boxes;
    rasterizeStore(store, first, lists, threads);
    forRowBands(sh, threads, [&](int y0, int y1) {
      for (int y = y0; y < y1; ++y)
        for (int x = 0; x < sw; ++x) nearest.write(x, y, lists.at(x, y, 0));
    });
  } else {
    rasterizeStore(store, request, nearest, threads);
  }
}

// The layers of every sample blended front over back, from `lists` and, for samples whose list
// was full before they had every layer, from further drawings past their last key.
LayerBlend blendLayers(const CurveStore& store, const RasterRequest& request, double opacity, const NearestLayer& layer,
                       const Modifiers& m, const KeyColours& colours, KeyLayers& lists,
                       const std::vector<PixelBox>& boxes, unsigned threads) {
  const int sw = request.camera.width;
  const int sh = request.camera.height;
  LayerBlend blend;
  std::vector<float>& sum = blend.sum;
  std::vector<float>& through = blend.through;
  sum.assign(layer.eye.size() * 3, 0.0f);
  through.assign(layer.eye.size(), 1.0f);
  const int layers = layersFor(opacity);
  // Per key: the layers blended so far and the curve of the last key met; pixels whose
  // list was full before they had every layer go on past their last key in another drawing.
  std::vector<std::uint8_t> blended(layer.eye.size(), 0);
  std::vector<std::uint32_t> lastCurve(layer.eye.size(), ~std::uint32_t{0});  // no curve's bits
  std::vector<std::uint8_t> pending(layer.eye.size(), 0);
  for (std::size_t i = 0; i < pending.size(); ++i) pending[i] = m.cut.empty() || m.cut[i] == 0;
  KeyBuffer floor;
  for (;;) {
    std::atomic<std::size_t> goOn{0};
    floor.reset(sw, sh);
    forRowBands(sh, threads, [&](int y0, int y1) {
      std::size_t more = 0;
      for (int y = y0; y < y1; ++y) {
        for (int x = 0; x < sw; ++x) {
          const std::size_t i = layer.index(x, y);
          if (pending[i] == 0) continue;
          std::uint64_t last = raster_key::kEmpty;
          for (int p = 0; p < lists.places() && int(blended[i]) < layers; ++p) {
            const std::uint64_t key = lists.at(x, y, p);
            if (key == raster_key::kEmpty) break;
            last = key;
            // A layer starts at each key of another curve than the key before it: a curve
            // overlapping itself at a joint counts once.
            const std::uint32_t curve = raster_key::curveOf(key);
            const bool starts = curve != lastCurve[i];
            lastCurve[i] = curve;
            if (!starts) continue;
            std::array<double, 3> c = colours.of(key);
            if (blended[i] == 0 && !m.shade.empty()) {
              for (double& v : c) v *= double(m.shade[i]);
            }
            const double share = double(through[i]) * opacity;
            for (int k = 0; k < 3; ++k) sum[i * 3 + k] = static_cast<float>(double(sum[i * 3 + k]) + share * c[k]);
            through[i] = static_cast<float>(double(through[i]) * (1.0 - opacity));
            ++blended[i];
          }
          if (int(blended[i]) >= layers || !lists.full(x, y)) {
            pending[i] = 0;
          } else {
            floor.write(x, y, last);
            ++more;
          }
        }
      }
      goOn += more;
    });
    if (goOn.load() == 0 || (request.stop != nullptr && request.stop->load())) break;
    lists.clear(threads);
    RasterRequest past = request;
    past.after = &floor;
    past.filters.shown = curvesReaching(boxes, pending, sw, sh, request.filters, threads);
    rasterizeStore(store, past, lists, threads);
  }
  return blend;
}

// Each pixel of `pixels` the mean of its n x n samples: the blend where there is one (null for
// an opaque figure), else the nearest key's colour; its depth the nearest drawn sample's.
void resolveSamples(const KeyBuffer& nearest, const NearestLayer& layer, const Modifiers& m, const KeyColours& colours,
                    const LayerBlend* blend, int n, const FrameCamera& pixels, unsigned threads, ResolvedFrame& frame) {
  const std::array<double, 3> background = colours.background();
  sizeFrame(frame, pixels.width, pixels.height);
  const double perPixel = 1.0 / double(n * n);
  forRowBands(pixels.height, threads, [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      for (int x = 0; x < pixels.width; ++x) {
        std::array<double, 3> mean{0.0, 0.0, 0.0};
        std::uint32_t depth = ~std::uint32_t{0};
        for (int sy = y * n; sy < (y + 1) * n; ++sy) {
          for (int sx = x * n; sx < (x + 1) * n; ++sx) {
            const std::size_t i = layer.index(sx, sy);
            const std::uint64_t key = nearest.at(sx, sy);
            std::array<double, 3> c = background;
            bool drawn = false;
            if (blend != nullptr) {
              drawn = key != raster_key::kEmpty && (m.cut.empty() || m.cut[i] == 0);
              for (int k = 0; k < 3; ++k) c[k] = double(blend->sum[i * 3 + k]) + double(blend->through[i]) * background[k];
            } else {
              drawn = nearestColour(colours, key, m, i, c);
            }
            if (drawn) depth = std::min(depth, glDepthOfKey(key));
            for (int k = 0; k < 3; ++k) mean[k] += c[k];
          }
        }
        const std::size_t o = std::size_t(y) * std::size_t(pixels.width) + std::size_t(x);
        std::uint8_t* out = &frame.rgba[o * 4];
        for (int k = 0; k < 3; ++k) out[k] = toByte(n == 1 ? mean[k] : mean[k] * perPixel);
        out[3] = 255;
        frame.depth[o] = depth;
      }
    }
  });
}

}  // namespace

void drawFigure(const CurveStore& store, RasterRequest request, const ResolveStyle& style, const FigureEffects& effects,
                ResolvedFrame& frame, unsigned threads, int keysPerPixel) {
  const int n = std::max(1, effects.samples);
  const FrameCamera pixels = request.camera;
  request.camera = sampledCamera(pixels, n);
  request.lineWidth = std::max(1, request.lineWidth) * n;
  // Curves sampled as finely as the picture's pixels ask, not its samples': the steps of the
  // settled picture.
  request.detail = settledDetail();
  request.detail.pixelsPerStep *= double(n);
  request.subset = CurveSubset::all();
  request.behind = nullptr;
  ResolveStyle sampled = style;
  sampled.camera = request.camera;
  const double sceneSize = figureSceneSize(store);

  const double opacity = std::clamp(effects.opacity, 0.0, 1.0);
  const bool layered = opacity < 1.0;
  KeyBuffer nearest;
  KeyLayers lists;
  std::vector<PixelBox> boxes;
  drawNearestKeys(store, request, opacity, keysPerPixel, threads, nearest, lists, boxes);
  const NearestLayer layer = nearestLayer(nearest, sampled.camera, threads);
  const Modifiers m = modifiersFor(layer, effects, double(n), sceneSize, threads);
  const KeyColours colours(sampled);
  LayerBlend blend;
  if (layered) blend = blendLayers(store, request, opacity, layer, m, colours, lists, boxes, threads);
  resolveSamples(nearest, layer, m, colours, layered ? &blend : nullptr, n, pixels, threads, frame);
}

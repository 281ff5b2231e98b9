#pragma once

#include "curve_store.h"
#include "key_buffer.h"
#include "key_resolve.h"
#include "store_raster.h"

// The effects of a figure, over what the rasteriser draws (store_raster.h) and resolves
// (key_resolve.h):
//   samples    smooth lines: the picture drawn at samples x samples keys per pixel, lines and
//              tubes as many keys wide, every key resolved and each pixel the mean of its keys
//   haloPixels halos: a curve in front cuts a gap of the background's colour into the curves
//              behind it, up to this many pixels from it (0: none). The gap grows with the
//              depth between them, from nothing under kHaloSameDepth of the scene's size to
//              the whole width from kHaloFullDepth on, so strands of one bundle do not cut
//              each other; a curve never cuts itself
//   opacity    transparency: each curve covers this share of what lies behind it, front over
//              back, layer by layer until what shows through is below 1/512 or kMaxLayers
//              layers are blended; the rest shows the background. The layers of a pixel are
//              its keys in their order (nearest first; at one depth, the lower curve of the
//              file first, then the lower attribute), a layer starting at each key of another
//              curve than the key before it, so a curve overlapping itself at a joint counts
//              once. They come from one drawing into the nearest keys of each pixel
//              (key_layers.h); a pixel with more keys than places and fewer layers than it
//              needs goes on past its last key in another drawing of the curves that reach it
//   occlusion  ambient occlusion: a key darkens by the share of kOcclusionSamples points
//              around it (within occlusionPixels) where another curve lies nearer, by less
//              than kOcclusionRange of the scene's size; a curve with nothing near it keeps
//              its colour
// Every step reads keys the drawing wrote and writes a pixel of its own, so the picture does
// not depend on the thread count, the order of the curves or the slicing of the work. The
// depths compared are eye distances; the scene's size is the diagonal of the store's box.
constexpr double kHaloSameDepth = 0.01;
constexpr double kHaloFullDepth = 0.05;
constexpr int kMaxLayers = 32;
constexpr int kOcclusionSamples = 16;
constexpr double kOcclusionPixels = 8.0;
constexpr double kOcclusionRange = 0.1;
constexpr double kOcclusionStrength = 0.75;

struct FigureEffects {
  int samples = 1;
  double haloPixels = 0.0;
  double opacity = 1.0;
  bool occlusion = false;
  double occlusionPixels = kOcclusionPixels;  // the reach of occlusion, in pixels

  bool any() const { return samples > 1 || haloPixels > 0.0 || opacity < 1.0 || occlusion; }
  // Effects that need drawings of their own beyond a frame's keys.
  bool drawsItsOwn() const { return samples > 1 || opacity < 1.0; }
  bool operator==(const FigureEffects& other) const {
    return samples == other.samples && haloPixels == other.haloPixels && opacity == other.opacity &&
           occlusion == other.occlusion && occlusionPixels == other.occlusionPixels;
  }
  bool operator!=(const FigureEffects& other) const { return !(*this == other); }
};

// The figure of `request` (its camera's pixels; its detail and subset are the full picture's),
// drawn on up to `threads` threads (0: every usable core), into `frame` with the depth of the
// nearest key of each pixel. `keysPerPixel`, when positive, sets how many keys per pixel the
// transparency takes from each drawing (the picture is the same for any). A request's `stop`
// set while it draws leaves the frame incomplete.
void drawFigure(const CurveStore& store, RasterRequest request, const ResolveStyle& style, const FigureEffects& effects,
                ResolvedFrame& frame, unsigned threads = 0, int keysPerPixel = 0);

// Halos and occlusion over keys drawn already, one per pixel: what a moving frame can show.
// The samples and the opacity of `effects` are not used.
void resolveFigureKeys(const KeyBuffer& keys, const ResolveStyle& style, const FigureEffects& effects, double sceneSize,
                       ResolvedFrame& frame, unsigned threads = 0);

// The diagonal of the store's box: the size halos and occlusion measure depths by.
double figureSceneSize(const CurveStore& store);

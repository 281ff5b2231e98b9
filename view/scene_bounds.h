#pragma once

#include "curve_store.h"
#include "vec3.h"
#include "wire_model.h"

namespace qglviewer {
class Camera;
}

// The axis-aligned box around the samples of one or more wires: what the viewer draws.
struct WireBounds {
  bool empty = true;
  Vec3d min;
  Vec3d max;

  void add(const WireModel& model);
  // The store's box (of its points and of the pieces' control points, so of its smooth curves).
  void add(const CurveStore& store);
  void add(const WireBounds& other);
};

// What the camera frames of one wire: the samples of its model where it is drawn from one,
// else its store's box. Null `model`: a large set, drawn from the store alone.
WireBounds shownBounds(const WireModel* model, const CurveStore& store);

// Makes `bounds` the camera's scene (centre, radius, and with them the clipping planes and
// the point the camera turns around). A box of a single point becomes a unit box around it.
// False, with the camera untouched, for an empty box or one whose size is not finite.
bool setSceneBounds(qglviewer::Camera& camera, const WireBounds& bounds);

// Puts the camera's whole scene in view, keeping its direction, as if its screen had the
// given width / height ratio (the screen size it holds afterwards is its own again).
void frameScene(qglviewer::Camera& camera, double aspectRatio);

// Frames the box tightly, keeping the camera's direction and its scene: the camera moves, on
// the line through the scene's centre along its view, to where the box's corners reach
// kFitShare of the picture's width or height (kFitShare / 2 from the middle on one side), as
// if the screen had the given width / height ratio; a set symmetric about its centre is then
// centred and spans kFitShare. A perspective camera only; others, and boxes that are empty or
// not finite, are framed as frameScene frames the whole scene. False when nothing moved.
constexpr double kFitShare = 0.9;
bool fitBoxInView(qglviewer::Camera& camera, const WireBounds& bounds, double aspectRatio);
// The same over the store's input points themselves, so a set that fills its box only in part
// (a brain in its box) spans kFitShare of the picture too; the box when the store has no
// point the camera can frame.
bool fitPointsInView(qglviewer::Camera& camera, const CurveStore& store, double aspectRatio);

// True when the whole box (every corner, so everything inside it) lies inside the camera's
// view volume. False for an empty box.
bool boxInView(const qglviewer::Camera& camera, const WireBounds& bounds);

// True when at least one sample of `model` lies inside the camera's view volume
// (between its near and far planes and within its field of view).
bool anySampleInView(const qglviewer::Camera& camera, const WireModel& model);

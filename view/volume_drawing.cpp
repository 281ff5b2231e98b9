/*
 * Draws slices of a volume as textured quads in fixed-function OpenGL. draw() walks the planes in
 * the settings, has update() refresh each shown plane's cached samples and colours, then uploads
 * the colours and emits one quad in world coordinates. Since the settings are public and may
 * change between frames, the cache is checked against them at every draw.
 */
#include "volume_drawing.h"

#include <qopengl.h>

namespace {

double coordinateOnAxis(const Vec3d& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

// Shifts the slice's origin by u and v along its two in-plane axes; the third coordinate stays at
// the plane's position.
void vertexAt(const VolumeSlice& s, double u, double v) {
  double p[3] = {s.origin.x, s.origin.y, s.origin.z};
  p[s.axisU] += u;
  p[s.axisV] += v;
  glVertex3d(p[0], p[1], p[2]);
}

}  // namespace

// box_ is computed from volume_, not from the parameter, which has been moved from by then. This
// relies on volume_ being declared before box_, and the pointer must not be null.
VolumeSlices::VolumeSlices(std::shared_ptr<const VoxelVolume> volume, SliceSettings given)
    : settings(std::move(given)), volume_(std::move(volume)), box_(worldBox(*volume_)) {
  if (settings.planes.empty()) {
    for (const SlicePlane p : {SlicePlane::axial, SlicePlane::coronal, SlicePlane::sagittal}) {
      // The enumerator's value serves as the index of the axis the plane keeps fixed, so a box
      // from -90 to 110 on that axis puts the plane at 10.
      const int axis = static_cast<int>(p);
      settings.planes.push_back({p, 0.5 * (coordinateOnAxis(box_.min, axis) + coordinateOnAxis(box_.max, axis)), true});
    }
  }
  if (!settings.windowGiven) defaultWindow(*volume_, settings.low, settings.high);
}

// Two stages of cache: a new place or interpolation resamples the volume and then recolours, while
// a new window, opacity or map only recolours the samples already held.
void VolumeSlices::update(Drawn& d, const SliceSettings::Plane& plane) {
  const bool samePlace = d.made && d.plane.plane == plane.plane && d.plane.position == plane.position &&
                         d.interpolation == settings.interpolation;
  if (!samePlace) {
    d.slice = resampleSlice(*volume_, plane.plane, plane.position, settings.interpolation);
    d.plane = plane;
    d.interpolation = settings.interpolation;
  }
  if (!samePlace || d.low != settings.low || d.high != settings.high || d.opacity != settings.opacity ||
      d.map != settings.map) {
    d.rgba = sliceColours(d.slice, settings.low, settings.high, settings.map, settings.opacity);
    d.low = settings.low;
    d.high = settings.high;
    d.opacity = settings.opacity;
    d.map = settings.map;
  }
  d.made = true;
}

void VolumeSlices::draw() {
  // Cache entries pair with planes by index. When planes are removed or reordered, update() sees
  // the different place and resamples.
  drawn_.resize(settings.planes.size());
  glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_TEXTURE_BIT | GL_CURRENT_BIT |
               GL_PIXEL_MODE_BIT);
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glDisable(GL_LIGHTING);
  glDisable(GL_CULL_FACE);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  // The frame's alpha stays opaque: blended into it, a translucent slice would leave the
  // window's picture of the viewer see-through there.
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
  // Samples outside the volume leave the frame and its depths as they are.
  glEnable(GL_ALPHA_TEST);
  glAlphaFunc(GL_GREATER, 0.0f);
  // A translucent slice hides nothing drawn after it.
  glDepthMask(settings.opacity >= 1.0 ? GL_TRUE : GL_FALSE);
  glEnable(GL_TEXTURE_2D);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glColor4f(1, 1, 1, 1);
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  // Without mipmaps the default minifying filter would leave the texture incomplete; nearest also
  // shows each sample as a flat cell and keeps transparent samples from blending into their
  // neighbours.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  for (std::size_t p = 0; p < settings.planes.size(); ++p) {
    const SliceSettings::Plane& plane = settings.planes[p];
    if (!plane.shown) continue;
    Drawn& d = drawn_[p];
    update(d, plane);
    const VolumeSlice& s = d.slice;
    if (s.columns == 0 || s.rows == 0) continue;
    // One texture serves all planes: each upload replaces the last, after that plane's quad has
    // been issued.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, s.columns, s.rows, 0, GL_RGBA, GL_UNSIGNED_BYTE, d.rgba.data());
    // The quad spans whole cells, so texel centres fall on the sample centres, half a step in from
    // the edges.
    const double width = s.columns * s.stepU, height = s.rows * s.stepV;
    glBegin(GL_QUADS);
    glTexCoord2d(0, 0);
    vertexAt(s, 0, 0);
    glTexCoord2d(1, 0);
    vertexAt(s, width, 0);
    glTexCoord2d(1, 1);
    vertexAt(s, width, height);
    glTexCoord2d(0, 1);
    vertexAt(s, 0, height);
    glEnd();
  }
  glDeleteTextures(1, &texture);
  glPopClientAttrib();
  glPopAttrib();
}

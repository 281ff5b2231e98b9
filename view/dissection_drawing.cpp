#include "dissection_drawing.h"

#include <QtGui/qopengl.h>

#include <cmath>

Slab slabInView(const Slab& slab, const Vec3d& cameraPosition, const Vec3d& viewDirection, const Vec3d& pivot) {
  if (!slab.followsCamera) return slab;
  Slab placed = slab;
  placed.centre = cameraFocus(cameraPosition, viewDirection, pivot);
  placed.normal = viewDirection;
  return placed;
}

void beginSlabClip(const Slab& slab) {
  if (!slab.on || !slab.valid()) return;
  ClipPlane near;
  ClipPlane far;
  slab.planes(near, far);
  const GLdouble first[4] = {near.a, near.b, near.c, near.d};
  const GLdouble second[4] = {far.a, far.b, far.c, far.d};
  // OpenGL transforms a plane by the inverse of the model-view matrix current at this call, so
  // later matrix changes do not move the clip.
  glClipPlane(GL_CLIP_PLANE0, first);
  glClipPlane(GL_CLIP_PLANE1, second);
  glEnable(GL_CLIP_PLANE0);
  glEnable(GL_CLIP_PLANE1);
}

void endSlabClip() {
  glDisable(GL_CLIP_PLANE0);
  glDisable(GL_CLIP_PLANE1);
}

namespace {

constexpr int kSphereRings = 16;
constexpr int kSphereSegments = 32;

// One triangle strip per ring of latitude, from pole to pole; with 16 rings the first runs from
// -90 to -78.75 degrees.
void sphereFaces(const Region& r) {
  const double pi = std::acos(-1.0);
  for (int i = 0; i < kSphereRings; ++i) {
    const double a0 = pi * i / kSphereRings - pi / 2;
    const double a1 = pi * (i + 1) / kSphereRings - pi / 2;
    glBegin(GL_TRIANGLE_STRIP);
    // The last step repeats the angle of the first, which closes the strip around the axis.
    for (int j = 0; j <= kSphereSegments; ++j) {
      const double b = 2 * pi * j / kSphereSegments;
      for (const double a : {a1, a0}) {
        glVertex3d(r.centre.x + r.radius * std::cos(a) * std::cos(b), r.centre.y + r.radius * std::cos(a) * std::sin(b),
                   r.centre.z + r.radius * std::sin(a));
      }
    }
    glEnd();
  }
}

void sphereOutline(const Region& r) {
  const double pi = std::acos(-1.0);
  // Three great circles, one in each axis plane.
  for (int axis = 0; axis < 3; ++axis) {
    glBegin(GL_LINE_LOOP);
    // 64 points at steps of pi / 32 make a full turn; the line loop joins the last to the first,
    // so no point is repeated.
    for (int j = 0; j < kSphereSegments * 2; ++j) {
      const double b = pi * j / kSphereSegments;
      const double u = r.radius * std::cos(b);
      const double v = r.radius * std::sin(b);
      const Vec3d p = axis == 0 ? Vec3d{0, u, v} : (axis == 1 ? Vec3d{u, 0, v} : Vec3d{u, v, 0});
      glVertex3d(r.centre.x + p.x, r.centre.y + p.y, r.centre.z + p.z);
    }
    glEnd();
  }
}

Vec3d corner(const Region& r, int bits) {
  return {(bits & 1) ? r.high.x : r.low.x, (bits & 2) ? r.high.y : r.low.y, (bits & 4) ? r.high.z : r.low.z};
}

// Neighbouring corners in each row differ in one bit, so a quad follows the face's edges and does
// not cross itself.
void boxFaces(const Region& r) {
  // Each face by its four corners (bit 0: x high, bit 1: y high, bit 2: z high).
  static const int faces[6][4] = {{0, 2, 6, 4}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 5, 7, 6}};
  glBegin(GL_QUADS);
  for (const auto& face : faces) {
    for (const int bits : face) {
      const Vec3d p = corner(r, bits);
      glVertex3d(p.x, p.y, p.z);
    }
  }
  glEnd();
}

void boxOutline(const Region& r) {
  glBegin(GL_LINES);
  for (int bits = 0; bits < 8; ++bits) {
    for (const int flip : {1, 2, 4}) {
      // An edge is drawn only from its end with the bit clear, so each of the 12 comes once:
      // corner 0 starts three edges, corner 7 none.
      if (bits & flip) continue;
      const Vec3d a = corner(r, bits);
      const Vec3d b = corner(r, bits | flip);
      glVertex3d(a.x, a.y, a.z);
      glVertex3d(b.x, b.y, b.z);
    }
  }
  glEnd();
}

}  // namespace

// The circle a sphere shows the camera: around its centre, across the view. The camera's
// right and up axes in the scene are the first two rows of the model-view rotation.
void sphereSilhouette(const Region& r) {
  GLdouble m[16];
  glGetDoublev(GL_MODELVIEW_MATRIX, m);
  const Vec3d right{m[0], m[4], m[8]};
  const Vec3d up{m[1], m[5], m[9]};
  const double pi = std::acos(-1.0);
  glBegin(GL_LINE_LOOP);
  for (int j = 0; j < kSphereSegments * 2; ++j) {
    const double b = pi * j / kSphereSegments;
    const double u = r.radius * std::cos(b);
    const double v = r.radius * std::sin(b);
    glVertex3d(r.centre.x + u * right.x + v * up.x, r.centre.y + u * right.y + v * up.y,
               r.centre.z + u * right.z + v * up.z);
  }
  glEnd();
}

// What shows through the curves: a sphere's circle as the camera sees it, a box's edges. A
// sphere's axis circles are drawn only where nothing lies in front of them: seen edge on they
// are lines across the sphere, which would hide the curves that pass through it.
void outlineSeenThrough(const Region& r) {
  if (r.shape == Region::Shape::sphere) {
    sphereSilhouette(r);
  } else {
    boxOutline(r);
  }
}

void outline(const Region& r) {
  outlineSeenThrough(r);
  if (r.shape == Region::Shape::sphere) sphereOutline(r);
}

void drawRegions(const std::vector<Region>& regions, int highlighted) {
  if (regions.empty()) return;
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDepthMask(GL_FALSE);
  glDisable(GL_LIGHTING);
  const bool depthTested = glIsEnabled(GL_DEPTH_TEST) == GL_TRUE;
  for (std::size_t i = 0; i < regions.size(); ++i) {
    const Region& r = regions[i];
    if (!r.valid()) continue;
    const RegionColour& c = r.kind == Region::Kind::include ? kIncludeColour : kExcludeColour;
    const bool strong = static_cast<int>(i) == highlighted;
    glColor4d(c.red, c.green, c.blue, strong ? c.alpha * 1.8 : c.alpha);
    if (r.shape == Region::Shape::sphere) {
      sphereFaces(r);
    } else {
      boxFaces(r);
    }
    // The outline shows through the curves (a region inside a dense bundle stays visible, and
    // so does the one a drag would take), and stronger where nothing lies in front of it.
    glDisable(GL_DEPTH_TEST);
    glColor4d(c.red, c.green, c.blue, strong ? 0.9 : 0.55);
    glLineWidth(strong ? 2.5f : 1.5f);
    outlineSeenThrough(r);
    if (depthTested) glEnable(GL_DEPTH_TEST);
    glColor4d(c.red, c.green, c.blue, strong ? 1.0 : 0.7);
    glLineWidth(strong ? 2.0f : 1.0f);
    outline(r);
  }
  glLineWidth(1.0f);
  glDepthMask(GL_TRUE);
  glBlendFunc(GL_SRC_COLOR, GL_SRC_COLOR);
}

void drawSlabPlanes(const Slab& slab, double extent) {
  if (!slab.on || !slab.valid() || slab.followsCamera || !(extent > 0.0)) return;
  Vec3d n;
  if (!slab.unitNormal(n)) return;
  // Two directions across the normal: with the axis it is least along, then the cross product.
  const Vec3d axis = std::fabs(n.x) <= std::fabs(n.y) && std::fabs(n.x) <= std::fabs(n.z) ? Vec3d{1, 0, 0}
                     : std::fabs(n.y) <= std::fabs(n.z)                                 ? Vec3d{0, 1, 0}
                                                                                          : Vec3d{0, 0, 1};
  const auto cross = [](const Vec3d& a, const Vec3d& b) {
    return Vec3d{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  };
  Vec3d u = cross(n, axis);
  const double ul = std::sqrt(u.x * u.x + u.y * u.y + u.z * u.z);
  u = {u.x / ul, u.y / ul, u.z / ul};
  const Vec3d v = cross(n, u);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDepthMask(GL_FALSE);
  glDisable(GL_LIGHTING);
  for (const double side : {-0.5, 0.5}) {
    const double offset = side * slab.thickness;
    const Vec3d c{slab.centre.x + offset * n.x, slab.centre.y + offset * n.y, slab.centre.z + offset * n.z};
    const auto corner = [&](double a, double b) {
      glVertex3d(c.x + extent * (a * u.x + b * v.x), c.y + extent * (a * u.y + b * v.y),
                 c.z + extent * (a * u.z + b * v.z));
    };
    glColor4d(kSlabColour.red, kSlabColour.green, kSlabColour.blue, kSlabColour.alpha);
    glBegin(GL_QUADS);
    corner(-1, -1), corner(1, -1), corner(1, 1), corner(-1, 1);
    glEnd();
    glColor4d(kSlabColour.red, kSlabColour.green, kSlabColour.blue, 0.45);
    glBegin(GL_LINE_LOOP);
    corner(-1, -1), corner(1, -1), corner(1, 1), corner(-1, 1);
    glEnd();
  }
  glDepthMask(GL_TRUE);
  glBlendFunc(GL_SRC_COLOR, GL_SRC_COLOR);
}

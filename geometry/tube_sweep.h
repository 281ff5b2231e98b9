#pragma once

#include <vector>

#include "vec3.h"

// 4x4 float matrix, column-major: element (row i, column j) is m[4*j + i].
// Columns 0..2 are a frame's X, Y, Z axes, column 3 its origin.
struct Mat4f {
  float m[16];

  Mat4f();  // identity

  // Right-multiplies by a translation.
  void translate(const Vec3f& t);
  // Turns the frame so its Z axis runs along d. A zero d leaves all three axes zero.
  void lookAt(const Vec3f& d);
  // M * (p, 1), the fourth component dropped.
  Vec3f transform(const Vec3f& p) const;
};

// Circle of `steps` + 1 points in the XY plane (the last closes the ring), centred at the
// origin, counter-clockwise from (radius, 0, 0). Fewer than 2 steps: an empty list.
std::vector<Vec3f> makeCircleContour(float radius, int steps);

// One curve's swept tube.
struct TubeMesh {
  std::vector<Vec3f> path;                   // the curve's samples as floats
  std::vector<Vec3f> contour;                // the cross-section ring placed at path[0]
  std::vector<std::vector<Vec3f>> contours;  // one ring per path point
  std::vector<std::vector<Vec3f>> normals;   // unit vectors from path[k] to contours[k][j]

  TubeMesh() = default;
  // Copies path and contour and sweeps at once: m path points give m rings and m normal
  // lists, each as long as the contour. A single point gives ring 0 only, collapsed onto
  // path[0] with normals (0,0,1); an empty path leaves the contour as given and makes no ring.
  TubeMesh(const std::vector<Vec3f>& path, const std::vector<Vec3f>& contour);

  // Places `contour` at path[0], square to the first step (needs path.size() >= 2,
  // otherwise the ring collapses onto path[0]; an empty path leaves it unchanged).
  void transformFirstContour();
  // The ring at toIndex made from the ring at fromIndex: each point pushed along the
  // incoming step onto the plane at path[toIndex] whose normal is the sum of the incoming
  // and outgoing steps (the incoming one twice at the last point). Where that plane is
  // parallel to the step, every point is (0,0,0). An index naming no path point, or a
  // fromIndex naming no ring yet, gives an empty list.
  std::vector<Vec3f> projectContour(int fromIndex, int toIndex) const;
  // Normals of ring `index`; (0,0,1) where a ring point coincides with its path point.
  // An index naming no ring or no path point gives an empty list.
  std::vector<Vec3f> computeContourNormals(int index) const;
};

inline bool operator==(const TubeMesh& a, const TubeMesh& b) {
  return a.path == b.path && a.contour == b.contour && a.contours == b.contours && a.normals == b.normals;
}

// Sweeps a tube of the wire settings' radius and ring steps (kTubeRadius, kTubeRingSteps)
// along a curve's samples.
// Fewer than two samples give an empty TubeMesh.
TubeMesh buildTube(const std::vector<Vec3d>& samples);

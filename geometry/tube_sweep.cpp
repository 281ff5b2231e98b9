/*
 * Builds a tube by carrying a contour along a path. The contour is placed at the first path point,
 * then each further ring is the previous one pushed along the path's step onto the plane at the
 * next point, so rings must be made in order. sweep does this with the packed loops, while
 * projectContour and computeContourNormals derive one ring with the scalar reference from contours
 * already filled in. buildTube narrows samples to float, makes a circular contour and runs the
 * sweep.
 */
#include "tube_sweep.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "model_memory.h"
#include "sweep_kernels.h"
#include "tube_sweep_detail.h"
#include "wire_settings.h"

namespace {

// A direction component counts as zero below single-precision epsilon (2^-23).
constexpr float kParallelThreshold = 1.1920929e-7f;

using sweep_kernels::dot;
using sweep_kernels::normalOf;
using sweep_kernels::Plane;
using sweep_kernels::projectPoint;
using sweep_kernels::RingLanes;

inline Vec3f sub(const Vec3f& a, const Vec3f& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3f add(const Vec3f& a, const Vec3f& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3f cross(const Vec3f& a, const Vec3f& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline Vec3f divided(const Vec3f& a, float s) { return {a.x / s, a.y / s, a.z / s}; }

// The normal sums the incoming and outgoing steps: (1, 0, 0) followed by (0, 1, 0) gives n = (1,
// 1, 0) and denom 1, a plane halving the corner. The last point reuses its incoming step, so the
// end ring's plane is square to it. A path that turns straight back gives n = 0 and denom 0. Both
// indices must be within the path.
Plane planeAt(const std::vector<Vec3f>& path, std::size_t from, std::size_t to) {
  Plane p;
  const Vec3f& a = path[from];
  const Vec3f& b = path[to];
  p.d1 = sub(b, a);
  const Vec3f d2 = to + 1 == path.size() ? p.d1 : sub(path[to + 1], b);
  p.n = add(p.d1, d2);
  p.offset = -dot(p.n, b);
  p.denom = dot(p.n, p.d1);
  return p;
}

}  // namespace

Mat4f::Mat4f() : m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1} {}

void Mat4f::translate(const Vec3f& t) {
  // The matrix is stored by columns, and t is carried through the current axes before it is added
  // to the offset in m[12] to m[14].
  for (int r = 0; r < 3; ++r) m[12 + r] += (m[r] * t.x + m[4 + r] * t.y) + m[8 + r] * t.z;
}

void Mat4f::lookAt(const Vec3f& d) {
  Vec3f f = d;
  const float ff = dot(f, f);
  if (ff > 0.0f) f = divided(f, std::sqrt(ff));

  Vec3f up{0.0f, 1.0f, 0.0f};
  // With f almost along y, crossing it with the usual up vector would give nearly zero, so up
  // switches to the z axis. For d = (0, 3, 0), f is (0, 1, 0), up (0, 0, -1), s (1, 0, 0) and u
  // (0, 0, -1).
  if (std::fabs(f.x) < kParallelThreshold && std::fabs(f.z) < kParallelThreshold) {
    up = f.y > 0.0f ? Vec3f{0.0f, 0.0f, -1.0f} : Vec3f{0.0f, 0.0f, 1.0f};
  }

  Vec3f s = cross(up, f);
  const float ss = dot(s, s);
  if (ss > 0.0f) s = divided(s, std::sqrt(ss));
  const Vec3f u = cross(f, s);

  const Vec3f axes[3] = {s, u, f};
  // Only the axis columns are replaced; the offset survives. That is why transformFirstContour
  // translates first: done afterwards, the translation would be turned through the new axes.
  for (int c = 0; c < 3; ++c) {
    m[4 * c + 0] = axes[c].x;
    m[4 * c + 1] = axes[c].y;
    m[4 * c + 2] = axes[c].z;
    m[4 * c + 3] = 0.0f;
  }
}

Vec3f Mat4f::transform(const Vec3f& p) const {
  return {((m[0] * p.x + m[4] * p.y) + m[8] * p.z) + m[12],
          ((m[1] * p.x + m[5] * p.y) + m[9] * p.z) + m[13],
          ((m[2] * p.x + m[6] * p.y) + m[10] * p.z) + m[14]};
}

std::vector<Vec3f> makeCircleContour(float radius, int steps) {
  std::vector<Vec3f> circle;
  if (steps < 2) return circle;
  const float twoPi = static_cast<float>(std::acos(-1.0) + std::acos(-1.0));
  const float step = twoPi / static_cast<float>(steps);
  circle.reserve(static_cast<std::size_t>(steps) + 1);
  // The inclusive bound closes the ring: 4 steps give 5 points, the last repeating the first up to
  // rounding.
  for (int i = 0; i <= steps; ++i) {
    const float angle = static_cast<float>(i) * step;
    circle.push_back({std::cos(angle) * radius, std::sin(angle) * radius, 0.0f});
  }
  return circle;
}

TubeMesh::TubeMesh(const std::vector<Vec3f>& pathIn, const std::vector<Vec3f>& contourIn)
    : path(pathIn), contour(contourIn) {
  tube_detail::sweep(*this, nullptr);
}

void TubeMesh::transformFirstContour() {
  if (path.empty()) return;
  Mat4f frame;
  frame.translate(path[0]);
  // A single point has no first step: the zero direction collapses the ring onto path[0].
  frame.lookAt(path.size() >= 2 ? sub(path[1], path[0]) : Vec3f{});
  // The contour is overwritten in place, and sweep then stores it as ring 0.
  for (Vec3f& p : contour) p = frame.transform(p);
}

std::vector<Vec3f> TubeMesh::projectContour(int fromIndex, int toIndex) const {
  std::vector<Vec3f> ring;
  if (fromIndex < 0 || toIndex < 0) return ring;
  const std::size_t from = static_cast<std::size_t>(fromIndex);
  const std::size_t to = static_cast<std::size_t>(toIndex);
  // The source ring must already exist, but the target need only be a path point.
  if (from >= path.size() || to >= path.size() || from >= contours.size()) return ring;
  const Plane p = planeAt(path, from, to);
  const std::vector<Vec3f>& source = contours[from];
  ring.resize(source.size());
  // Returns a ring of full size with zero points, as the packed loops do for a plane parallel to
  // the step.
  if (p.denom == 0.0f) return ring;
  for (std::size_t j = 0; j < source.size(); ++j) {
    projectPoint(p, source[j].x, source[j].y, source[j].z, ring[j].x, ring[j].y, ring[j].z);
  }
  return ring;
}

std::vector<Vec3f> TubeMesh::computeContourNormals(int index) const {
  std::vector<Vec3f> result;
  if (index < 0) return result;
  const std::size_t k = static_cast<std::size_t>(index);
  if (k >= path.size() || k >= contours.size()) return result;
  const std::vector<Vec3f>& ring = contours[k];
  result.resize(ring.size());
  for (std::size_t j = 0; j < ring.size(); ++j) {
    normalOf(path[k], ring[j].x, ring[j].y, ring[j].z, result[j].x, result[j].y, result[j].z);
  }
  return result;
}

namespace tube_detail {

void sweep(TubeMesh& mesh, ModelHeap* heap) {
  mesh.contours.clear();
  mesh.normals.clear();
  if (mesh.path.empty()) return;
  mesh.transformFirstContour();

  const std::size_t m = mesh.path.size();
  const std::size_t count = mesh.contour.size();
  mesh.contours.reserve(m);
  mesh.normals.reserve(m);

  // Each ring is computed in lanes from the previous ring's lanes, staged once and copied
  // into a list of exactly its size: every list is allocated once and written once.
  RingLanes current(count);
  RingLanes next(count);
  RingLanes normals(count);
  // Sized to the padded count because store writes the padding too; appendStaged copies only the
  // first `count` points.
  std::vector<Vec3f> staging(current.padded());
  const auto appendStaged = [&](std::vector<std::vector<Vec3f>>& lists, RingLanes& lanes) {
    lanes.store(staging.data());
    lists.emplace_back(staging.begin(), staging.begin() + static_cast<std::ptrdiff_t>(count));
  };

  mesh.contours.push_back(mesh.contour);
  current.load(mesh.contour);
  const sweep_kernels::Kernels kernels = sweep_kernels::kernelsInUse();
  kernels.normals(mesh.path[0], current, normals);
  appendStaged(mesh.normals, normals);
  if (heap != nullptr) heap->poll(mesh.normals.back().data());

  for (std::size_t i = 1; i < m; ++i) {
    kernels.project(planeAt(mesh.path, i - 1, i), current, next);
    appendStaged(mesh.contours, next);
    kernels.normals(mesh.path[i], next, normals);
    appendStaged(mesh.normals, normals);
    // Ring i becomes the source for ring i + 1. The old lanes need no clearing, since the next
    // projection overwrites them whole, padding included.
    std::swap(current, next);
    if (heap != nullptr) heap->poll(mesh.normals.back().data());
  }
}

TubeMesh buildTube(const std::vector<Vec3d>& samples, ModelHeap* heap) {
  TubeMesh mesh;
  // Fewer than two samples have no direction to sweep along, so the mesh stays empty.
  if (samples.size() < 2) return mesh;
  mesh.path.reserve(samples.size());
  for (const Vec3d& s : samples) {
    mesh.path.push_back({static_cast<float>(s.x), static_cast<float>(s.y), static_cast<float>(s.z)});
  }
  mesh.contour = makeCircleContour(kTubeRadius, kTubeRingSteps);
  sweep(mesh, heap);
  return mesh;
}

}  // namespace tube_detail

TubeMesh buildTube(const std::vector<Vec3d>& samples) { return tube_detail::buildTube(samples, nullptr); }

#pragma once

// The sweep's arithmetic per ring point: a scalar reference for one point (projectPoint,
// normalOf), and the same IEEE operations in the same order on whole rings as packed loops,
// four points at a time with SSE2 and eight with AVX, which give the same bits. The list-
// returning steps of TubeMesh use the reference, the sweep the packed loops.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "vec3.h"

namespace sweep_kernels {

static_assert(sizeof(Vec3f) == 3 * sizeof(float), "rings are stored as packed float triples");

inline float dot(float ax, float ay, float az, const Vec3f& b) { return (ax * b.x + ay * b.y) + az * b.z; }
inline float dot(const Vec3f& a, const Vec3f& b) { return dot(a.x, a.y, a.z, b); }

// The plane a ring is pushed onto: normal n = d1 + d2 through B, offset D = -(n.B).
struct Plane {
  Vec3f d1;  // incoming step, the direction the points travel
  Vec3f n;
  float offset = 0.0f;
  float denom = 0.0f;  // n.d1; zero means the points never meet the plane
};

// One point of a projected ring: q pushed along p.d1 onto the plane (needs p.denom != 0).
inline void projectPoint(const Plane& p, float qx, float qy, float qz, float& ox, float& oy, float& oz) {
  const float t = -(dot(qx, qy, qz, p.n) + p.offset) / p.denom;
  ox = qx + t * p.d1.x;
  oy = qy + t * p.d1.y;
  oz = qz + t * p.d1.z;
}

// The unit vector from `centre` to q; (0, 0, 1) where they coincide (or the length is NaN).
inline void normalOf(const Vec3f& centre, float qx, float qy, float qz, float& nx, float& ny, float& nz) {
  const float vx = qx - centre.x;
  const float vy = qy - centre.y;
  const float vz = qz - centre.z;
  const float len = std::sqrt((vx * vx + vy * vy) + vz * vz);
  const float inv = 1.0f / len;
  const bool unit = len > 0.0f;
  nx = unit ? vx * inv : 0.0f;
  ny = unit ? vy * inv : 0.0f;
  nz = unit ? vz * inv : 1.0f;
}

// One ring split into coordinate arrays, padded to whole vector widths, so the per-point
// loops below run on packed floats.
class RingLanes {
 public:
  explicit RingLanes(std::size_t count)
      : count_(count), padded_((count + 7) & ~std::size_t{7}), data_(3 * padded_ + 4, 0.0f) {}

  float* x() { return base(); }
  float* y() { return base() + padded_; }
  float* z() { return base() + 2 * padded_; }
  std::size_t padded() const { return padded_; }

  void load(const std::vector<Vec3f>& ring) {
    float* const px = x();
    float* const py = y();
    float* const pz = z();
    for (std::size_t j = 0; j < count_; ++j) {
      px[j] = ring[j].x;
      py[j] = ring[j].y;
      pz[j] = ring[j].z;
    }
  }
  // Interleaves the points into `out`, which must hold padded() points (the padding is
  // overwritten with the padding lanes).
  void store(Vec3f* out);

 private:
  // First 16-byte aligned float of the storage, for packed loads and stores.
  float* base() {
    const auto address = reinterpret_cast<std::uintptr_t>(data_.data());
    return data_.data() + ((16 - (address & 15)) & 15) / sizeof(float);
  }

  std::size_t count_;
  std::size_t padded_;
  std::vector<float> data_;
};

// Ring `from` pushed onto plane p, into `to`; every lane 0 where p.denom is 0 (the plane is
// parallel to the step).
void projectLanes(const Plane& p, RingLanes& from, RingLanes& to);
// The normals of `ring` around `centre`, as normalOf gives them.
void normalLanes(const Vec3f& centre, RingLanes& ring, RingLanes& normals);

// The loops to run: eight points wide where the processor has AVX and the wide loops are
// allowed (tube_detail::allowWideKernels), four otherwise.
struct Kernels {
  void (*project)(const Plane&, RingLanes&, RingLanes&);
  void (*normals)(const Vec3f&, RingLanes&, RingLanes&);
};
Kernels kernelsInUse();

}  // namespace sweep_kernels

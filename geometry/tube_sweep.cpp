#include "tube_sweep.h"

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "model_memory.h"
#include "tube_sweep_detail.h"
#include "wire_settings.h"

namespace {

static_assert(sizeof(Vec3f) == 3 * sizeof(float), "rings are stored as packed float triples");

// A direction component counts as zero below single-precision epsilon (2^-23).
constexpr float kParallelThreshold = 1.1920929e-7f;

inline Vec3f sub(const Vec3f& a, const Vec3f& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3f add(const Vec3f& a, const Vec3f& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline float dot(float ax, float ay, float az, const Vec3f& b) { return (ax * b.x + ay * b.y) + az * b.z; }
inline float dot(const Vec3f& a, const Vec3f& b) { return dot(a.x, a.y, a.z, b); }
inline Vec3f cross(const Vec3f& a, const Vec3f& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline Vec3f divided(const Vec3f& a, float s) { return {a.x / s, a.y / s, a.z / s}; }

// The plane a ring is pushed onto: normal n = d1 + d2 through B, offset D = -(n.B).
struct Plane {
  Vec3f d1;  // incoming step, the direction the points travel
  Vec3f n;
  float offset = 0.0f;
  float denom = 0.0f;  // n.d1; zero means the points never meet the plane
};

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

// One point of a projected ring and one normal. The list-returning steps use these; the packed
// loops of the sweep repeat the same IEEE operations in the same order, so both give the same bits.
inline void projectPoint(const Plane& p, float qx, float qy, float qz, float& ox, float& oy, float& oz) {
  const float t = -(dot(qx, qy, qz, p.n) + p.offset) / p.denom;
  ox = qx + t * p.d1.x;
  oy = qy + t * p.d1.y;
  oz = qz + t * p.d1.z;
}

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
  void store(Vec3f* out) {
    const float* const px = x();
    const float* const py = y();
    const float* const pz = z();
#ifdef __SSE2__
    // Transposes four points at a time: x0 y0 z0 x1 | y1 z1 x2 y2 | z2 x3 y3 z3.
    float* o = reinterpret_cast<float*>(out);
    for (std::size_t j = 0; j < padded_; j += 4, o += 12) {
      const __m128 X = _mm_load_ps(px + j);
      const __m128 Y = _mm_load_ps(py + j);
      const __m128 Z = _mm_load_ps(pz + j);
      const __m128 o0 = _mm_shuffle_ps(_mm_unpacklo_ps(X, Y), _mm_shuffle_ps(Z, X, _MM_SHUFFLE(1, 1, 0, 0)),
                                       _MM_SHUFFLE(2, 0, 1, 0));
      const __m128 o1 = _mm_shuffle_ps(_mm_shuffle_ps(Y, Z, _MM_SHUFFLE(1, 1, 1, 1)), _mm_unpackhi_ps(X, Y),
                                       _MM_SHUFFLE(1, 0, 2, 0));
      const __m128 o2 = _mm_shuffle_ps(_mm_shuffle_ps(Z, X, _MM_SHUFFLE(3, 3, 2, 2)),
                                       _mm_shuffle_ps(Y, Z, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(2, 0, 2, 0));
      _mm_storeu_ps(o, o0);
      _mm_storeu_ps(o + 4, o1);
      _mm_storeu_ps(o + 8, o2);
    }
#else
    for (std::size_t j = 0; j < count_; ++j) out[j] = {px[j], py[j], pz[j]};
#endif
  }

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

void projectLanes(const Plane& p, RingLanes& from, RingLanes& to) {
  const std::size_t count = from.padded();
  float* __restrict ox = to.x();
  float* __restrict oy = to.y();
  float* __restrict oz = to.z();
  if (p.denom == 0.0f) {
    for (std::size_t j = 0; j < count; ++j) ox[j] = oy[j] = oz[j] = 0.0f;
    return;
  }
  const float* __restrict qx = from.x();
  const float* __restrict qy = from.y();
  const float* __restrict qz = from.z();
#ifdef __SSE2__
  // Four points at a time, the same IEEE operations in the same order as projectPoint.
  const __m128 nx = _mm_set1_ps(p.n.x), ny = _mm_set1_ps(p.n.y), nz = _mm_set1_ps(p.n.z);
  const __m128 dx = _mm_set1_ps(p.d1.x), dy = _mm_set1_ps(p.d1.y), dz = _mm_set1_ps(p.d1.z);
  const __m128 offset = _mm_set1_ps(p.offset), denom = _mm_set1_ps(p.denom);
  const __m128 sign = _mm_set1_ps(-0.0f);
  for (std::size_t j = 0; j < count; j += 4) {
    const __m128 x = _mm_load_ps(qx + j), y = _mm_load_ps(qy + j), z = _mm_load_ps(qz + j);
    const __m128 dotQ = _mm_add_ps(_mm_add_ps(_mm_mul_ps(x, nx), _mm_mul_ps(y, ny)), _mm_mul_ps(z, nz));
    const __m128 t = _mm_div_ps(_mm_xor_ps(_mm_add_ps(dotQ, offset), sign), denom);
    _mm_store_ps(ox + j, _mm_add_ps(x, _mm_mul_ps(t, dx)));
    _mm_store_ps(oy + j, _mm_add_ps(y, _mm_mul_ps(t, dy)));
    _mm_store_ps(oz + j, _mm_add_ps(z, _mm_mul_ps(t, dz)));
  }
#else
  for (std::size_t j = 0; j < count; ++j) projectPoint(p, qx[j], qy[j], qz[j], ox[j], oy[j], oz[j]);
#endif
}

void normalLanes(const Vec3f& centre, RingLanes& ring, RingLanes& normals) {
  const std::size_t count = ring.padded();
  const float* __restrict qx = ring.x();
  const float* __restrict qy = ring.y();
  const float* __restrict qz = ring.z();
  float* __restrict nx = normals.x();
  float* __restrict ny = normals.y();
  float* __restrict nz = normals.z();
  const Vec3f c = centre;
#ifdef __SSE2__
  // Four points at a time, the same IEEE operations in the same order as normalOf.
  const __m128 cx = _mm_set1_ps(c.x), cy = _mm_set1_ps(c.y), cz = _mm_set1_ps(c.z);
  const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
  for (std::size_t j = 0; j < count; j += 4) {
    const __m128 vx = _mm_sub_ps(_mm_load_ps(qx + j), cx);
    const __m128 vy = _mm_sub_ps(_mm_load_ps(qy + j), cy);
    const __m128 vz = _mm_sub_ps(_mm_load_ps(qz + j), cz);
    const __m128 len = _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(vx, vx), _mm_mul_ps(vy, vy)), _mm_mul_ps(vz, vz)));
    const __m128 inv = _mm_div_ps(one, len);
    const __m128 unit = _mm_cmpgt_ps(len, zero);  // false for zero and NaN lengths
    _mm_store_ps(nx + j, _mm_and_ps(unit, _mm_mul_ps(vx, inv)));
    _mm_store_ps(ny + j, _mm_and_ps(unit, _mm_mul_ps(vy, inv)));
    _mm_store_ps(nz + j, _mm_or_ps(_mm_and_ps(unit, _mm_mul_ps(vz, inv)), _mm_andnot_ps(unit, one)));
  }
#else
  for (std::size_t j = 0; j < count; ++j) normalOf(c, qx[j], qy[j], qz[j], nx[j], ny[j], nz[j]);
#endif
}

#if defined(__x86_64__) && defined(__GNUC__)
#define WIREVIEWER_AVX_KERNELS 1
// The same two loops eight points at a time, for processors with AVX; the operations and their
// order are those of the four-point loops, so the bits are too.
__attribute__((target("avx"))) void projectLanesAvx(const Plane& p, RingLanes& from, RingLanes& to) {
  const std::size_t count = from.padded();
  float* __restrict ox = to.x();
  float* __restrict oy = to.y();
  float* __restrict oz = to.z();
  if (p.denom == 0.0f) {
    for (std::size_t j = 0; j < count; ++j) ox[j] = oy[j] = oz[j] = 0.0f;
    return;
  }
  const float* __restrict qx = from.x();
  const float* __restrict qy = from.y();
  const float* __restrict qz = from.z();
  const __m256 nx = _mm256_set1_ps(p.n.x), ny = _mm256_set1_ps(p.n.y), nz = _mm256_set1_ps(p.n.z);
  const __m256 dx = _mm256_set1_ps(p.d1.x), dy = _mm256_set1_ps(p.d1.y), dz = _mm256_set1_ps(p.d1.z);
  const __m256 offset = _mm256_set1_ps(p.offset), denom = _mm256_set1_ps(p.denom);
  const __m256 sign = _mm256_set1_ps(-0.0f);
  for (std::size_t j = 0; j < count; j += 8) {
    const __m256 x = _mm256_loadu_ps(qx + j), y = _mm256_loadu_ps(qy + j), z = _mm256_loadu_ps(qz + j);
    const __m256 dotQ = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(x, nx), _mm256_mul_ps(y, ny)), _mm256_mul_ps(z, nz));
    const __m256 t = _mm256_div_ps(_mm256_xor_ps(_mm256_add_ps(dotQ, offset), sign), denom);
    _mm256_storeu_ps(ox + j, _mm256_add_ps(x, _mm256_mul_ps(t, dx)));
    _mm256_storeu_ps(oy + j, _mm256_add_ps(y, _mm256_mul_ps(t, dy)));
    _mm256_storeu_ps(oz + j, _mm256_add_ps(z, _mm256_mul_ps(t, dz)));
  }
}

__attribute__((target("avx"))) void normalLanesAvx(const Vec3f& centre, RingLanes& ring, RingLanes& normals) {
  const std::size_t count = ring.padded();
  const float* __restrict qx = ring.x();
  const float* __restrict qy = ring.y();
  const float* __restrict qz = ring.z();
  float* __restrict nx = normals.x();
  float* __restrict ny = normals.y();
  float* __restrict nz = normals.z();
  const __m256 cx = _mm256_set1_ps(centre.x), cy = _mm256_set1_ps(centre.y), cz = _mm256_set1_ps(centre.z);
  const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f);
  for (std::size_t j = 0; j < count; j += 8) {
    const __m256 vx = _mm256_sub_ps(_mm256_loadu_ps(qx + j), cx);
    const __m256 vy = _mm256_sub_ps(_mm256_loadu_ps(qy + j), cy);
    const __m256 vz = _mm256_sub_ps(_mm256_loadu_ps(qz + j), cz);
    const __m256 len =
        _mm256_sqrt_ps(_mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(vx, vx), _mm256_mul_ps(vy, vy)), _mm256_mul_ps(vz, vz)));
    const __m256 inv = _mm256_div_ps(one, len);
    const __m256 unit = _mm256_cmp_ps(len, zero, _CMP_GT_OQ);
    _mm256_storeu_ps(nx + j, _mm256_and_ps(unit, _mm256_mul_ps(vx, inv)));
    _mm256_storeu_ps(ny + j, _mm256_and_ps(unit, _mm256_mul_ps(vy, inv)));
    _mm256_storeu_ps(nz + j, _mm256_or_ps(_mm256_and_ps(unit, _mm256_mul_ps(vz, inv)), _mm256_andnot_ps(unit, one)));
  }
}

#endif

std::atomic<bool> wideKernelsAllowed{true};

bool useAvx() {
#ifdef WIREVIEWER_AVX_KERNELS
  static const bool avx = __builtin_cpu_supports("avx");
  return avx && wideKernelsAllowed.load(std::memory_order_relaxed);
#else
  return false;
#endif
}

}  // namespace

Mat4f::Mat4f() : m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1} {}

void Mat4f::translate(const Vec3f& t) {
  for (int r = 0; r < 3; ++r) m[12 + r] += (m[r] * t.x + m[4 + r] * t.y) + m[8 + r] * t.z;
}

void Mat4f::lookAt(const Vec3f& d) {
  Vec3f f = d;
  const float ff = dot(f, f);
  if (ff > 0.0f) f = divided(f, std::sqrt(ff));

  Vec3f up{0.0f, 1.0f, 0.0f};
  if (std::fabs(f.x) < kParallelThreshold && std::fabs(f.z) < kParallelThreshold) {
    up = f.y > 0.0f ? Vec3f{0.0f, 0.0f, -1.0f} : Vec3f{0.0f, 0.0f, 1.0f};
  }

  Vec3f s = cross(up, f);
  const float ss = dot(s, s);
  if (ss > 0.0f) s = divided(s, std::sqrt(ss));
  const Vec3f u = cross(f, s);

  const Vec3f axes[3] = {s, u, f};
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
  for (Vec3f& p : contour) p = frame.transform(p);
}

std::vector<Vec3f> TubeMesh::projectContour(int fromIndex, int toIndex) const {
  std::vector<Vec3f> ring;
  if (fromIndex < 0 || toIndex < 0) return ring;
  const std::size_t from = static_cast<std::size_t>(fromIndex);
  const std::size_t to = static_cast<std::size_t>(toIndex);
  if (from >= path.size() || to >= path.size() || from >= contours.size()) return ring;
  const Plane p = planeAt(path, from, to);
  const std::vector<Vec3f>& source = contours[from];
  ring.resize(source.size());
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

void allowWideKernels(bool allowed) { wideKernelsAllowed.store(allowed); }
bool wideKernelsInUse() { return useAvx(); }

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
  std::vector<Vec3f> staging(current.padded());
  const auto appendStaged = [&](std::vector<std::vector<Vec3f>>& lists, RingLanes& lanes) {
    lanes.store(staging.data());
    lists.emplace_back(staging.begin(), staging.begin() + static_cast<std::ptrdiff_t>(count));
  };

  mesh.contours.push_back(mesh.contour);
  current.load(mesh.contour);
  normalLanes(mesh.path[0], current, normals);
  appendStaged(mesh.normals, normals);
  if (heap != nullptr) heap->poll(mesh.normals.back().data());

#ifdef WIREVIEWER_AVX_KERNELS
  const bool avx = useAvx();
  auto project = avx ? projectLanesAvx : projectLanes;
  auto normalize = avx ? normalLanesAvx : normalLanes;
#else
  auto project = projectLanes;
  auto normalize = normalLanes;
#endif
  for (std::size_t i = 1; i < m; ++i) {
    project(planeAt(mesh.path, i - 1, i), current, next);
    appendStaged(mesh.contours, next);
    normalize(mesh.path[i], next, normals);
    appendStaged(mesh.normals, normals);
    std::swap(current, next);
    if (heap != nullptr) heap->poll(mesh.normals.back().data());
  }
}

TubeMesh buildTube(const std::vector<Vec3d>& samples, ModelHeap* heap) {
  TubeMesh mesh;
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

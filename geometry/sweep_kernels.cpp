/*
 * Runs the per-point ring arithmetic on whole rings held as separate x, y and z lanes, and picks
 * the loop width at run time. kernelsInUse hands out a matching pair of loops, one projecting a
 * ring and one computing its normals; both widths give the same bits, so the choice affects speed
 * only. The loops run over the padding as well as the points, so the rings passed to one call need
 * equal padded counts. RingLanes::store turns lanes back into point triples. The one mutable state
 * shared between calls is an atomic switch, set through tube_detail, that permits the wide loops.
 */
#include "sweep_kernels.h"

#include <atomic>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "tube_sweep_detail.h"

namespace sweep_kernels {

void RingLanes::store(Vec3f* out) {
  const float* const px = x();
  const float* const py = y();
  const float* const pz = z();
#ifdef __SSE2__
  // Transposes four points at a time: x0 y0 z0 x1 | y1 z1 x2 y2 | z2 x3 y3 z3.
  float* o = reinterpret_cast<float*>(out);
  // Four points make twelve floats, so the output advances by 12 while the lanes advance by 4. A
  // ring of 5 points is padded to 8: two passes write 24 floats, three points more than the ring
  // has, hence the room that `out` must offer.
  for (std::size_t j = 0; j < padded_; j += 4, o += 12) {
    // Aligned loads hold for all three lanes: x starts on a 16-byte boundary, and padded_ is a
    // multiple of 8 floats, so y and z start on one too. The output is a plain Vec3f array without
    // that guarantee, hence the unaligned stores.
    const __m128 X = _mm_load_ps(px + j);
    const __m128 Y = _mm_load_ps(py + j);
    const __m128 Z = _mm_load_ps(pz + j);
    // The inner steps give x0 y0 x1 y1 and z0 z0 x1 x1; elements 0 and 1 of the first with 0 and 2
    // of the second leave x0 y0 z0 x1.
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

void projectLanes(const Plane& p, RingLanes& from, RingLanes& to) {
  const std::size_t count = from.padded();
  // __restrict promises that input and output do not overlap, so `from` and `to` must be different
  // objects; sweep keeps two and swaps them.
  float* __restrict ox = to.x();
  float* __restrict oy = to.y();
  float* __restrict oz = to.z();
  // Handled before the loop, since dividing by a zero denom would fill the ring with infinities or
  // NaNs.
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
  // Flipping the sign bit matches the scalar negation exactly; subtracting from zero would turn a
  // sum of +0 into +0 instead of -0.
  const __m128 sign = _mm_set1_ps(-0.0f);
  for (std::size_t j = 0; j < count; j += 4) {
    const __m128 x = _mm_load_ps(qx + j), y = _mm_load_ps(qy + j), z = _mm_load_ps(qz + j);
    const __m128 dotQ = _mm_add_ps(_mm_add_ps(_mm_mul_ps(x, nx), _mm_mul_ps(y, ny)), _mm_mul_ps(z, nz));
    // With n = (0, 0, 2), d1 = (0, 0, 1) and B = (0, 0, 5), offset is -10 and denom 2. The point
    // (1, 0, 0) has dotQ 0, so t = 10 / 2 = 5 and it lands on (1, 0, 5).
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
    // A zero length makes inv infinite and the products NaN. The mask below clears those lanes and
    // the andnot puts 1 into z, which gives (0, 0, 1) without a branch.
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
// Tells useAvx and kernelsInUse that the AVX loops exist in this build. The target attribute lets
// just those functions use AVX instructions, so they may be called only after the processor check
// in useAvx.
#define WIREVIEWER_AVX_KERNELS 1
namespace {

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
    // Unaligned loads and stores are needed here: the lanes are aligned to 16 bytes, not to the 32
    // of a full vector. Padding to multiples of 8 spares a tail loop; 20 points become 24, three
    // passes.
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
    // The ordered comparison is false for a NaN length, so such lanes fall back to (0, 0, 1) as in
    // the four-point loop.
    const __m256 unit = _mm256_cmp_ps(len, zero, _CMP_GT_OQ);
    _mm256_storeu_ps(nx + j, _mm256_and_ps(unit, _mm256_mul_ps(vx, inv)));
    _mm256_storeu_ps(ny + j, _mm256_and_ps(unit, _mm256_mul_ps(vy, inv)));
    _mm256_storeu_ps(nz + j, _mm256_or_ps(_mm256_and_ps(unit, _mm256_mul_ps(vz, inv)), _mm256_andnot_ps(unit, one)));
  }
}

}  // namespace
#endif

namespace {

std::atomic<bool> wideKernelsAllowed{true};

bool useAvx() {
#ifdef WIREVIEWER_AVX_KERNELS
  // The processor is asked once, while the switch is read on each call. Relaxed order is enough
  // because the flag publishes no other data.
  static const bool avx = __builtin_cpu_supports("avx");
  return avx && wideKernelsAllowed.load(std::memory_order_relaxed);
#else
  return false;
#endif
}

}  // namespace

Kernels kernelsInUse() {
#ifdef WIREVIEWER_AVX_KERNELS
  if (useAvx()) return {projectLanesAvx, normalLanesAvx};
#endif
  return {projectLanes, normalLanes};
}

}  // namespace sweep_kernels

namespace tube_detail {

// A sweep fetches its kernels once at the start, so a change here reaches the next sweep, not one
// already running.
void allowWideKernels(bool allowed) { sweep_kernels::wideKernelsAllowed.store(allowed); }
bool wideKernelsInUse() { return sweep_kernels::useAvx(); }

}  // namespace tube_detail

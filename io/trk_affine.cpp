/*
 * Builds the matrix from a TrackVis header's millimetre points to RAS+ millimetres by multiplying
 * one step after another onto the left of a running product. The axis directions come from
 * vox_to_ras, through a Jacobi-based closest rotation, and from the letters of the voxel order;
 * matching the two gives the swaps and flips. A failed check sets the error text and returns
 * before the result is written.
 */
#include "trk_affine.h"

#include <cmath>
#include <limits>

namespace {

using Matrix4 = std::array<double, 16>;
using Ornt = std::array<std::array<int, 2>, 3>;

Matrix4 identity() {
  Matrix4 m{};
  m[0] = m[5] = m[10] = m[15] = 1.0;
  return m;
}

// Row-major a b: applied to a point, `b` acts first and `a` second, so a later step goes in as the
// left argument.
Matrix4 multiply(const Matrix4& a, const Matrix4& b) {
  Matrix4 c{};
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      double sum = a[i * 4] * b[j];
      for (int k = 1; k < 4; ++k) sum += a[i * 4 + k] * b[k * 4 + j];
      c[i * 4 + j] = sum;
    }
  }
  return c;
}

// The rotation closest to the 3 x 3 matrix `a` (polar decomposition over its non-zero
// singular values), by one-sided Jacobi rotations: a V = U S with orthogonal V.
std::array<double, 9> closestRotation(std::array<double, 9> u) {
  std::array<double, 9> v{1, 0, 0, 0, 1, 0, 0, 0, 1};
  const double eps = std::numeric_limits<double>::epsilon();
  for (int sweep = 0; sweep < 64; ++sweep) {
    bool rotated = false;
    for (int p = 0; p < 2; ++p) {
      for (int q = p + 1; q < 3; ++q) {
        double alpha = 0, beta = 0, gamma = 0;
        for (int i = 0; i < 3; ++i) {
          alpha += u[i * 3 + p] * u[i * 3 + p];
          beta += u[i * 3 + q] * u[i * 3 + q];
          gamma += u[i * 3 + p] * u[i * 3 + q];
        }
        // Columns already orthogonal to rounding are skipped, and a sweep without a rotation ends
        // the loop. The negated test also skips a pair whose gamma is NaN or that has a zero
        // column.
        if (!(std::fabs(gamma) > eps * std::sqrt(alpha * beta))) continue;
        rotated = true;
        const double zeta = (beta - alpha) / (2.0 * gamma);
        // The smaller of the two tangents that make columns p and q orthogonal, which keeps the
        // turn within 45 degrees. With copysign, zeta = 0 (columns of equal length) still gives a
        // turn of 45 degrees, not none.
        const double t = std::copysign(1.0, zeta) / (std::fabs(zeta) + std::sqrt(1.0 + zeta * zeta));
        const double c = 1.0 / std::sqrt(1.0 + t * t);
        const double s = c * t;
        for (int i = 0; i < 3; ++i) {
          const double up = u[i * 3 + p], uq = u[i * 3 + q];
          u[i * 3 + p] = c * up - s * uq;
          u[i * 3 + q] = s * up + c * uq;
          const double vp = v[i * 3 + p], vq = v[i * 3 + q];
          v[i * 3 + p] = c * vp - s * vq;
          v[i * 3 + q] = s * vp + c * vq;
        }
      }
    }
    if (!rotated) break;
  }
  std::array<double, 3> singular{};
  double largest = 0;
  for (int j = 0; j < 3; ++j) {
    singular[j] = std::sqrt(u[j] * u[j] + u[3 + j] * u[3 + j] + u[6 + j] * u[6 + j]);
    if (singular[j] > largest) largest = singular[j];
  }
  const double tol = largest * 3 * eps;
  std::array<double, 9> r{};
  for (int j = 0; j < 3; ++j) {
    // A direction whose singular value is zero to rounding adds nothing, which avoids dividing by
    // it. The sum is U V^T, whose determinant can be -1: a mirrored affine stays mirrored.
    if (!(singular[j] > tol)) continue;
    for (int row = 0; row < 3; ++row) {
      for (int col = 0; col < 3; ++col) r[row * 3 + col] += u[row * 3 + j] / singular[j] * v[col * 3 + j];
    }
  }
  return r;
}

// Axis codes as orientation rows; false unless `order` is a permutation of the three axes.
bool orderOrientation(const std::string& order, Ornt& ornt) {
  if (order.size() != 3) return false;
  static const char* const kLabels[3] = {"LR", "PA", "IS"};
  bool used[3] = {false, false, false};
  for (int i = 0; i < 3; ++i) {
    int axis = -1;
    for (int a = 0; a < 3; ++a) {
      // The first letter of a label is the negative end of its axis, the second the positive:
      // "LPS" gives {0, -1}, {1, -1}, {2, 1}.
      if (order[i] == kLabels[a][0]) ornt[i] = {a, -1}, axis = a;
      if (order[i] == kLabels[a][1]) ornt[i] = {a, 1}, axis = a;
    }
    // An unknown letter leaves `axis` at -1; an axis named twice, as in "LRS", is caught by
    // `used`.
    if (axis < 0 || used[axis]) return false;
    used[axis] = true;
  }
  return true;
}

std::string orderText(const std::array<char, 4>& raw) {
  std::size_t n = raw.size();
  while (n > 0 && raw[n - 1] == '\0') --n;
  std::string order(raw.data(), n);
  for (char& c : order) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return order.empty() ? "LPS" : order;
}

std::string printable(const std::string& s) {
  std::string out;
  for (const char ch : s) {
    // Unsigned, since a byte from 0x80 up could otherwise be negative and index outside `hex`.
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x20 && c < 0x7f) {
      out += ch;
    } else {
      static const char hex[] = "0123456789abcdef";
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

}  // namespace

Ornt affineOrientation(const Matrix4& affine) {
  std::array<double, 9> rs{};
  for (int col = 0; col < 3; ++col) {
    double zoom = 0;
    for (int row = 0; row < 3; ++row) zoom += affine[row * 4 + col] * affine[row * 4 + col];
    zoom = std::sqrt(zoom);
    if (zoom == 0) zoom = 1;
    for (int row = 0; row < 3; ++row) rs[row * 3 + col] = affine[row * 4 + col] / zoom;
  }
  std::array<double, 9> r = closestRotation(rs);
  Ornt ornt{};
  for (int in = 0; in < 3; ++in) {
    ornt[in] = {-1, 0};
    bool allZero = true;
    for (int row = 0; row < 3; ++row) allZero = allZero && std::fabs(r[row * 3 + in]) <= 1e-8;
    if (allZero) continue;
    int out = 0;
    for (int row = 1; row < 3; ++row) {
      if (std::fabs(r[row * 3 + in]) > std::fabs(r[out * 3 + in])) out = row;
    }
    ornt[in] = {out, r[out * 3 + in] < 0 ? -1 : 1};
    // Output axis `out` is now taken: clearing its row keeps a later column from choosing it too,
    // so the axes found are distinct. A column left with only zeros keeps -1.
    for (int col = 0; col < 3; ++col) r[out * 3 + col] = 0;
  }
  return ornt;
}

bool trkVoxmmToRasmm(const TrkGeometry& geometry, std::array<float, 16>& result, std::string& error) {
  if (geometry.version < 1 || geometry.version > 3) {
    error = "version " + std::to_string(geometry.version) + " is not 1, 2 or 3";
    return false;
  }
  for (int i = 0; i < 3; ++i) {
    const float size = geometry.voxelSize[static_cast<std::size_t>(i)];
    if (!std::isfinite(size) || size == 0.0f) {
      error = "voxel size " + std::to_string(i + 1) + " is " + std::to_string(size) + ", not a non-zero number";
      return false;
    }
  }
  // Version 1 has no vox_to_ras; a zero in its corner means it was not recorded.
  Matrix4 voxToRas{};
  if (geometry.version != 1) {
    for (std::size_t i = 0; i < 16; ++i) voxToRas[i] = static_cast<double>(geometry.voxToRas[i]);
  }
  if (voxToRas[15] == 0) voxToRas = identity();

  const Ornt affineOrnt = affineOrientation(voxToRas);
  for (int i = 0; i < 3; ++i) {
    // This also catches a NaN in the 3 x 3 part, as its column comes out of closestRotation as
    // zeros. Past this check the axes of affineOrnt are a permutation, like those of headerOrnt
    // after the next one, so the matching below fills every row of `transform`.
    if (affineOrnt[static_cast<std::size_t>(i)][0] < 0) {
      error = "vox_to_ras gives no direction for voxel axis " + std::to_string(i + 1);
      return false;
    }
  }
  const std::string order = orderText(geometry.voxelOrder);
  Ornt headerOrnt{};
  if (!orderOrientation(order, headerOrnt)) {
    error = "voxel order \"" + printable(order) + "\" is not an order of the axes such as RAS or LPS";
    return false;
  }

  // voxmm -> voxel, then the voxel corner to its centre.
  Matrix4 affine = identity();
  Matrix4 scale = identity();
  for (int i = 0; i < 3; ++i) scale[i * 5] /= static_cast<double>(geometry.voxelSize[static_cast<std::size_t>(i)]);
  affine = multiply(scale, affine);
  Matrix4 offset = identity();
  // With 2 mm voxels, a point at 3 mm is 1.5 voxels from the corner and 1.0 from the first voxel's
  // centre.
  for (int i = 0; i < 3; ++i) offset[i * 4 + 3] -= 0.5;
  affine = multiply(offset, affine);

  // The header's voxel order -> the order vox_to_ras implies: start axis i goes to end axis
  // transform[i][0], flipped when transform[i][1] is -1.
  Ornt transform{};
  for (int end = 0; end < 3; ++end) {
    for (int start = 0; start < 3; ++start) {
      if (affineOrnt[static_cast<std::size_t>(end)][0] == headerOrnt[static_cast<std::size_t>(start)][0]) {
        const int flip =
            affineOrnt[static_cast<std::size_t>(end)][1] == headerOrnt[static_cast<std::size_t>(start)][1] ? 1 : -1;
        transform[static_cast<std::size_t>(start)] = {end, flip};
        break;
      }
    }
  }
  Matrix4 undoReorder{};
  undoReorder[15] = 1;
  Matrix4 undoFlip{};
  undoFlip[15] = 1;
  for (int i = 0; i < 3; ++i) {
    const auto& [axis, flip] = transform[static_cast<std::size_t>(i)];
    undoReorder[i * 4 + axis] = 1;
    undoFlip[i * 5] = flip;
    // The dimensions are 16-bit, and so is their arithmetic.
    const auto less = static_cast<std::int16_t>(geometry.dim[static_cast<std::size_t>(i)] - 1);
    const double centre = static_cast<double>(static_cast<std::int16_t>(-less)) / 2.0;
    // Zero without a flip, dim - 1 with one: for dim 100, `centre` is -49.5 and the shift 49.5 +
    // 49.5 = 99, so voxel 0 goes to 99 and 99 to 0.
    undoFlip[i * 4 + 3] = flip * centre - centre;
  }
  // The reorder acts before the flip, whose shifts are indexed by the axes after it.
  affine = multiply(multiply(undoFlip, undoReorder), affine);
  affine = multiply(voxToRas, affine);
  for (std::size_t i = 0; i < 16; ++i) result[i] = static_cast<float>(affine[i]);
  return true;
}

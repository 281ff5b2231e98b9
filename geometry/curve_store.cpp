/*
 * Holds the index of a set of curves over shared triplets and derives their bounds. Construction
 * takes over the per-curve lists, counts the points and then builds one box per chunk of curves in
 * parallel, merging these into the overall box. Points are read through `withPoints`, which picks
 * the scalar type, so the same code serves floats and doubles. For storage that can shrink, an
 * atomic count of the triplets still backed decides which leading curves are available.
 */
#include "curve_store.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "sampler_piece.h"
#include "thread_runner.h"

namespace {

// The largest float at most x, and the smallest at least x: a box of floats that holds a
// double point.
float floatBelow(double x) {
  // The cast may round either way, so a result above x is moved down by one float. The float
  // nearest to 0.1 is about 0.1000000015, so this returns the one before it, about 0.0999999940,
  // while `floatAbove` keeps the nearest.
  const auto f = static_cast<float>(x);
  return static_cast<double>(f) <= x ? f : std::nextafter(f, -std::numeric_limits<float>::infinity());
}
float floatAbove(double x) {
  const auto f = static_cast<float>(x);
  return static_cast<double>(f) >= x ? f : std::nextafter(f, std::numeric_limits<float>::infinity());
}

template <typename T>
Vec3d at(UnalignedScalars<T> triplets, std::uint64_t index) {
  const UnalignedScalars<T> p = triplets + 3 * index;
  return {static_cast<double>(p[0]), static_cast<double>(p[1]), static_cast<double>(p[2])};
}

// The box of one curve: its points and the control point of the sampler's piece at every
// interior point (sampler_piece.h). A blend of two pieces stays within their control points,
// so the box holds the whole smooth curve. Kept in doubles and rounded outwards once: the same
// box as adding every point to it (the rounding is monotonic), at a fraction of the cost.
template <typename T>
void addCurve(Box3f& box, UnalignedScalars<T> triplets, std::uint64_t first, std::uint32_t count) {
  // Starts inside out, so the first point taken sets both corners.
  double lo[3] = {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
                  std::numeric_limits<double>::infinity()};
  double hi[3] = {-lo[0], -lo[1], -lo[2]};
  const auto take = [&](double x, double y, double z) {
    // As Box3f::add: a point with a NaN coordinate is skipped.
    if (x != x || y != y || z != z) return;
    const double v[3] = {x, y, z};
    for (int a = 0; a < 3; ++a) {
      lo[a] = v[a] < lo[a] ? v[a] : lo[a];
      hi[a] = v[a] > hi[a] ? v[a] : hi[a];
    }
  };
  UnalignedScalars<T> p = triplets + 3 * first;
  for (std::uint32_t i = 0; i < count; ++i, p += 3) {
    take(p[0], p[1], p[2]);
    // The ends have no neighbour on one side. Skipping them also keeps the reads at a - 3 and a +
    // 3 within this curve, and a curve of two points adds no control point.
    if (i == 0 || i + 1 >= count) continue;
    double m[3];
    for (int a = 0; a < 3; ++a) {
      const double prev = p[a - 3], here = p[a], next = p[a + 3];
      m[a] = controlCoordinate(prev, here, next);
    }
    take(m[0], m[1], m[2]);
  }
  // Still inside out when the curve has no points or each one had a NaN; the box then stays as it
  // was.
  if (!(lo[0] <= hi[0])) return;
  // The two corners are enough: the first sets the minimum, rounded down, and the second the
  // maximum, rounded up.
  box.add(lo[0], lo[1], lo[2]);
  box.add(hi[0], hi[1], hi[2]);
}

}  // namespace

void Box3f::add(double x, double y, double z) {
  if (std::isnan(x) || std::isnan(y) || std::isnan(z)) return;
  const double v[3] = {x, y, z};
  for (int a = 0; a < 3; ++a) {
    min[a] = std::min(min[a], floatBelow(v[a]));
    max[a] = std::max(max[a], floatAbove(v[a]));
  }
}

void Box3f::add(const Box3f& other) {
  if (other.empty()) return;
  for (int a = 0; a < 3; ++a) {
    min[a] = std::min(min[a], other.min[a]);
    max[a] = std::max(max[a], other.max[a]);
  }
}

CurveStore::CurveStore(Scalar scalar, const void* triplets, std::uint64_t tripletCount,
                       std::vector<std::uint64_t> first, std::vector<std::uint32_t> count,
                       std::shared_ptr<const void> keepAlive, const std::atomic<std::uint64_t>* availableTriplets,
                       unsigned threads)
    : scalar_(scalar),
      triplets_(triplets),
      tripletCount_(tripletCount),
      first_(std::move(first)),
      count_(std::move(count)),
      keepAlive_(std::move(keepAlive)),
      availableTriplets_(availableTriplets) {
  // Reads the member, since the parameter `count` has been moved from by now.
  for (const std::uint32_t n : count_) points_ += n;
  // Comes last because it reads the lists and the triplet pointer set above.
  computeBounds(threads);
}

CurveStore CurveStore::fromPolylines(const std::vector<Polyline>& polylines) {
  std::uint64_t total = 0;
  for (const Polyline& p : polylines) total += p.size();
  auto storage = std::make_shared<std::vector<double>>();
  storage->reserve(3 * total);
  std::vector<std::uint64_t> first;
  std::vector<std::uint32_t> count;
  first.reserve(polylines.size());
  count.reserve(polylines.size());
  for (const Polyline& p : polylines) {
    // An index in triplets, not scalars. Polylines of 2 and 3 points get first = {0, 2} and count
    // = {2, 3}.
    first.push_back(storage->size() / 3);
    count.push_back(static_cast<std::uint32_t>(p.size()));
    for (const Vec3d& v : p) {
      storage->push_back(v.x);
      storage->push_back(v.y);
      storage->push_back(v.z);
    }
  }
  // Taken before the call, where `storage` is moved from. Moving the shared pointer leaves the
  // vector where it is, so the address stays valid for as long as `keepAlive_` holds it.
  const double* data = storage->data();
  CurveStore store(Scalar::f64, data, total, std::move(first), std::move(count), std::move(storage), nullptr, 1);
  store.setOwnsTriplets(true);
  return store;
}

// Copies only the index entries. The triplet count stays that of the whole storage, so `shrunk`
// and `heapBytes` answer for all of it, not just for the curves kept.
CurveStore CurveStore::leading(std::size_t curves) const {
  curves = std::min(curves, count_.size());
  std::vector<std::uint64_t> first(first_.begin(), first_.begin() + static_cast<std::ptrdiff_t>(curves));
  std::vector<std::uint32_t> count(count_.begin(), count_.begin() + static_cast<std::ptrdiff_t>(curves));
  CurveStore store(scalar_, triplets_, tripletCount_, std::move(first), std::move(count), keepAlive_, availableTriplets_);
  // The constructor leaves this flag false, so it has to be carried over.
  store.ownsTriplets_ = ownsTriplets_;
  return store;
}

std::size_t CurveStore::availableCurves() const {
  if (availableTriplets_ == nullptr) return count_.size();
  // Loaded once, so the whole search works with one value even if the count changes meanwhile.
  const std::uint64_t available = availableTriplets_->load(std::memory_order_acquire);
  std::size_t lo = 0, hi = count_.size();
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    // Curve ends ascend, which is what lets a binary search work. With ends 5, 9 and 15 and 10
    // triplets available, mid = 1 passes, mid = 2 fails, and the result is 2 curves.
    if (first_[mid] + count_[mid] <= available) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

Vec3d CurveStore::point(std::size_t curve, std::size_t i) const {
  return withPoints([&](auto triplets) { return at(triplets, first_[curve] + i); });
}

Polyline CurveStore::polyline(std::size_t curve) const {
  Polyline points(count_[curve]);
  for (std::size_t i = 0; i < points.size(); ++i) points[i] = point(curve, i);
  return points;
}

void CurveStore::computeBounds(unsigned threads) {
  // Rounded up, so a partly filled last chunk gets a box too: 600 curves make 3 chunks.
  const std::size_t chunks = (count_.size() + kCurvesPerChunk - 1) / kCurvesPerChunk;
  chunkBounds_.assign(chunks, Box3f{});
  RunOptions options;
  options.threads = threads;
  // Enough parts to even out chunks of different sizes.
  const std::size_t chunksPerPart = std::max<std::size_t>(1, chunks / 256);
  // For 1000 chunks, 1000 / 256 gives 3 chunks a part, and so 334 parts, the last with a single
  // chunk.
  const std::size_t parts = (chunks + chunksPerPart - 1) / chunksPerPart;
  runParts(
      parts,
      [&](std::size_t part) {
        const std::size_t end = std::min(chunks, (part + 1) * chunksPerPart);
        for (std::size_t k = part * chunksPerPart; k < end; ++k) {
          const std::size_t last = std::min(count_.size(), (k + 1) * kCurvesPerChunk);
          for (std::size_t c = k * kCurvesPerChunk; c < last; ++c) {
            // A chunk belongs to exactly one part, so its box has a single writer and needs no
            // lock.
            withPoints([&](auto triplets) { addCurve(chunkBounds_[k], triplets, first_[c], count_[c]); });
          }
        }
      },
      options);
  // Merged after the parts have run, from the chunk boxes alone, without going over the points
  // again.
  bounds_ = Box3f{};
  for (const Box3f& box : chunkBounds_) bounds_.add(box);
}

std::uint64_t CurveStore::heapBytes() const {
  // Capacity rather than size, since unused room in the vectors takes memory too.
  std::uint64_t bytes = first_.capacity() * sizeof(std::uint64_t) + count_.capacity() * sizeof(std::uint32_t) +
                        chunkBounds_.capacity() * sizeof(Box3f);
  // A triplet takes 12 bytes as floats and 24 as doubles. Copies that share owned triplets each
  // count them in full.
  if (ownsTriplets_) bytes += tripletCount_ * 3 * (scalar_ == Scalar::f32 ? sizeof(float) : sizeof(double));
  return bytes;
}

#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "unaligned_scalars.h"
#include "vec3.h"

// An axis-aligned box in single precision; empty (min above max) until a point is added.
struct Box3f {
  float min[3] = {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
                  std::numeric_limits<float>::infinity()};
  float max[3] = {-std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                  -std::numeric_limits<float>::infinity()};

  bool empty() const { return !(min[0] <= max[0]); }
  // Grows the box to hold (x, y, z), rounded outwards to float; NaN coordinates are skipped.
  void add(double x, double y, double z);
  void add(const Box3f& other);
};

// The input points of a set of curves exactly as they were read, and nothing computed from
// them but bounds: the compact form that holds sets of millions of curves. It takes 12 bytes
// per point for float data (24 for double) and 12 bytes per curve, and no samples or tubes;
// the smooth curves are evaluated from it when they are drawn.
//
// Points are xyz triplets of one scalar type, float or double, in the machine's byte order.
// Each curve's triplets are contiguous and curves follow each other in file order, with
// possibly a gap between two curves (the separator triplets of a mapped .tck). The triplets
// are owned by the store or borrowed from a file mapping, at any byte address (a file's data
// need not be aligned for its values); `keepAlive` holds them either way,
// so copies of a store share them and a store is cheap to copy.
//
// A mapped file can shrink while it is shown. `availableTriplets` then says how many leading
// triplets are still backed by the file; curves beyond are unavailable and not drawn.
class CurveStore {
 public:
  enum class Scalar : std::uint8_t { f32, f64 };
  // Curves per bounds chunk: the unit of culling and of level-of-detail choice.
  static constexpr std::size_t kCurvesPerChunk = 256;

  CurveStore() = default;
  // Borrows (or, through keepAlive, owns) `tripletCount` triplets at `triplets`; curve c has
  // `count[c]` points from triplet `first[c]` on. first and count have one entry per curve,
  // first ascending, and every curve lies within the triplets. Bounds are computed here, on
  // up to `threads` threads (0: every usable core). `availableTriplets`, when given, is
  // updated by the owner of a mapping that shrank; null for storage that cannot shrink.
  CurveStore(Scalar scalar, const void* triplets, std::uint64_t tripletCount, std::vector<std::uint64_t> first,
             std::vector<std::uint32_t> count, std::shared_ptr<const void> keepAlive,
             const std::atomic<std::uint64_t>* availableTriplets = nullptr, unsigned threads = 0);

  // An owned store of doubles holding exactly these polylines (no gaps).
  static CurveStore fromPolylines(const std::vector<Polyline>& polylines);
  // The first `curves` curves (at most all), sharing this store's triplets; bounds anew.
  CurveStore leading(std::size_t curves) const;

  std::size_t curveCount() const { return count_.size(); }
  std::uint64_t pointCount() const { return points_; }
  std::uint32_t pointCount(std::size_t curve) const { return count_[curve]; }
  // Index of the curve's first triplet in the storage.
  std::uint64_t firstTriplet(std::size_t curve) const { return first_[curve]; }
  Scalar scalar() const { return scalar_; }
  // The storage as floats or doubles (3 per triplet); null when it is of the other type. The
  // triplets may lie at any byte address (a mapped file's data need not be aligned), so they
  // are read through unaligned-safe loads, never through a float* or double*.
  UnalignedScalars<float> floats() const {
    return scalar_ == Scalar::f32 ? UnalignedScalars<float>::fromBytes(triplets_) : UnalignedScalars<float>{};
  }
  UnalignedScalars<double> doubles() const {
    return scalar_ == Scalar::f64 ? UnalignedScalars<double>::fromBytes(triplets_) : UnalignedScalars<double>{};
  }
  // The storage's first byte.
  const void* tripletBytes() const { return triplets_; }
  // Calls f with the typed storage (UnalignedScalars<float> or <double>) and returns its result.
  template <typename F>
  decltype(auto) withPoints(F&& f) const {
    return scalar_ == Scalar::f32 ? f(floats()) : f(doubles());
  }

  // Point i of a curve, exactly (a float widens to the same value as a double).
  Vec3d point(std::size_t curve, std::size_t i) const;
  // The curve's points as a polyline of doubles, as the curve file reader would give them.
  Polyline polyline(std::size_t curve) const;

  // Boxes of chunk k's curves (curves k * kCurvesPerChunk onwards): of their points and of
  // the control points of the sampler's pieces, so each holds the chunk's smooth curves.
  const std::vector<Box3f>& chunkBounds() const { return chunkBounds_; }
  // The box of every chunk.
  const Box3f& bounds() const { return bounds_; }

  // Whether a curve's triplets are all still backed (always true for owned storage).
  bool curveAvailable(std::size_t curve) const {
    return availableTriplets_ == nullptr ||
           first_[curve] + count_[curve] <= availableTriplets_->load(std::memory_order_acquire);
  }
  // How many leading curves are available: every curve before the first unavailable one
  // (curves lie in order, so none after it is available either).
  std::size_t availableCurves() const;
  // True when the file behind a mapped store has shrunk since it was read.
  bool shrunk() const {
    return availableTriplets_ != nullptr && availableTriplets_->load(std::memory_order_acquire) < tripletCount_;
  }

  // Memory the store holds on the heap: its per-curve lists and bounds, and its triplets when
  // they are owned (`ownsTriplets`). Mapped triplets are counted by the mapping.
  std::uint64_t heapBytes() const;
  bool ownsTriplets() const { return ownsTriplets_; }
  void setOwnsTriplets(bool owns) { ownsTriplets_ = owns; }

 private:
  void computeBounds(unsigned threads);

  Scalar scalar_ = Scalar::f64;
  const void* triplets_ = nullptr;
  std::uint64_t tripletCount_ = 0;
  std::uint64_t points_ = 0;
  std::vector<std::uint64_t> first_;
  std::vector<std::uint32_t> count_;
  std::vector<Box3f> chunkBounds_;
  Box3f bounds_;
  std::shared_ptr<const void> keepAlive_;
  const std::atomic<std::uint64_t>* availableTriplets_ = nullptr;
  bool ownsTriplets_ = false;
};

#pragma once

#include <cstddef>
#include <iterator>

#include "vec3.h"

// Walks the fixed-size point records of a file's bytes and gives each as a Vec3d through
// `decode(const char* record)`, so that a Polyline is built straight from the file in one
// allocation (vector::assign) without filling it twice.
template <typename Decode>
class RecordIterator {
 public:
  using iterator_category = std::random_access_iterator_tag;
  using value_type = Vec3d;
  using difference_type = std::ptrdiff_t;
  using pointer = const Vec3d*;
  using reference = Vec3d;

  RecordIterator(const char* at, std::size_t stride, const Decode& decode) : at_(at), stride_(stride), decode_(&decode) {}

  Vec3d operator*() const { return (*decode_)(at_); }
  RecordIterator& operator++() {
    at_ += stride_;
    return *this;
  }
  RecordIterator& operator--() {
    at_ -= stride_;
    return *this;
  }
  RecordIterator& operator+=(difference_type n) {
    at_ += static_cast<std::size_t>(n) * stride_;
    return *this;
  }
  difference_type operator-(const RecordIterator& other) const {
    return static_cast<difference_type>(static_cast<std::size_t>(at_ - other.at_) / stride_);
  }
  bool operator==(const RecordIterator& other) const { return at_ == other.at_; }
  bool operator!=(const RecordIterator& other) const { return at_ != other.at_; }

 private:
  const char* at_;
  std::size_t stride_;
  const Decode* decode_;
};

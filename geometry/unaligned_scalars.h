#pragma once

#include <cstddef>
#include <cstring>

// Scalars of type T (float or double) lying one after another from any byte address. A file's
// data need not be aligned for its values (nibabel writes .tck data at an odd offset), and
// reading those through a T* is undefined; each value here is copied out with memcpy, which
// compilers turn into one plain load where the machine allows unaligned loads (x86, ARMv8),
// so the points are read in place at the cost of a pointer.
template <typename T>
class UnalignedScalars {
 public:
  using value_type = T;

  UnalignedScalars() = default;
  // Values in memory of the program's own, aligned or not.
  UnalignedScalars(const T* values) : bytes_(reinterpret_cast<const unsigned char*>(values)) {}
  // Values from the byte at `bytes` on.
  static UnalignedScalars fromBytes(const void* bytes) {
    UnalignedScalars s;
    s.bytes_ = static_cast<const unsigned char*>(bytes);
    return s;
  }

  T operator[](std::ptrdiff_t i) const {
    T value;
    std::memcpy(&value, bytes_ + i * static_cast<std::ptrdiff_t>(sizeof(T)), sizeof(T));
    return value;
  }
  UnalignedScalars operator+(std::ptrdiff_t n) const {
    return fromBytes(bytes_ + n * static_cast<std::ptrdiff_t>(sizeof(T)));
  }
  UnalignedScalars& operator+=(std::ptrdiff_t n) { return *this = *this + n; }

  const void* bytes() const { return bytes_; }
  explicit operator bool() const { return bytes_ != nullptr; }
  friend bool operator==(UnalignedScalars a, UnalignedScalars b) { return a.bytes_ == b.bytes_; }
  friend bool operator!=(UnalignedScalars a, UnalignedScalars b) { return a.bytes_ != b.bytes_; }

 private:
  const unsigned char* bytes_ = nullptr;
};

/*
 * Builds the store for the leading streamlines of a scan by one of two routes. tckStore asks
 * tckStoreBorrows whether the file has the machine's byte order: if so, the store points straight
 * into the file's bytes; if not, converted() lays out packed curves in new memory and convert()
 * fills it in parts. Both routes give the store a first triplet and a point count per curve.
 */
#include "tck_store.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "format_support.h"
#include "fresh_memory.h"
#include "thread_runner.h"

namespace {

using format_support::ByteOrder;

bool littleEndianMachine() {
  const std::uint16_t one = 1;
  unsigned char first = 0;
  std::memcpy(&first, &one, 1);
  return first == 1;
}

// Curves per part of a conversion.
constexpr std::size_t kCurvesPerPart = 4096;

// Copies every curve's points into `out`, curve after curve, in the machine's byte order.
template <typename T, ByteOrder kOrder>
void convert(const char* data, const TckScan& scan, const std::vector<std::uint64_t>& first, std::size_t curves,
             T* out) {
  const std::size_t parts = (curves + kCurvesPerPart - 1) / kCurvesPerPart;
  RunOptions options;
  // The start of the last curve stands for the size of the job, so a conversion whose last curve
  // starts before point 1,048,576 stays on one thread.
  options.threads = first.empty() || first.back() < (std::uint64_t{1} << 20) ? 1 : 0;
  runParts(
      parts,
      [&](std::size_t part) {
        const std::size_t last = std::min(curves, (part + 1) * kCurvesPerPart);
        for (std::size_t c = part * kCurvesPerPart; c < last; ++c) {
          // Source and target starts differ: scan.first also counts the separators in the file,
          // `first` only points. Curves of 3 and 2 points start at triplets 0 and 4 in the file,
          // at 0 and 3 in `out`.
          const char* from = data + scan.first[c] * 3 * sizeof(T);
          T* to = out + 3 * first[c];
          for (std::uint64_t v = 0; v < std::uint64_t{3} * scan.count[c]; ++v) {
            to[v] = format_support::load<T, kOrder>(from + v * sizeof(T));
          }
        }
      },
      options);
}

template <typename T>
ReadStore converted(const char* data, const TckScan& scan, std::size_t curves) {
  std::vector<std::uint64_t> first(curves);
  std::vector<std::uint32_t> count(scan.count.begin(), scan.count.begin() + static_cast<std::ptrdiff_t>(curves));
  std::uint64_t points = 0;
  for (std::size_t c = 0; c < curves; ++c) {
    first[c] = points;
    points += count[c];
  }
  const std::shared_ptr<FreshMemory> memory = FreshMemory::allocate(static_cast<std::size_t>(points * 3 * sizeof(T)));
  if (memory == nullptr) return {};
  T* const out = static_cast<T*>(memory->data());
  if (scan.layout.bigEndian) {
    convert<T, ByteOrder::big>(data, scan, first, curves, out);
  } else {
    convert<T, ByteOrder::little>(data, scan, first, curves, out);
  }
  const CurveStore::Scalar scalar = sizeof(T) == 4 ? CurveStore::Scalar::f32 : CurveStore::Scalar::f64;
  auto store = std::make_shared<CurveStore>(scalar, out, points, std::move(first), std::move(count), memory);
  store->setOwnsTriplets(true);
  ReadStore read;
  read.store = std::move(store);
  read.copied = scan.layout.bigEndian ? "big-endian data" : "little-endian data";
  return read;
}

}  // namespace

// Equal byte orders make these two flags differ: big-endian data on a big-endian machine compares
// true with false, little-endian data on a little-endian machine false with true.
bool tckStoreBorrows(const MappedFile&, const TckLayout& layout) {
  // The store reads its triplets at any byte address, so an odd offset is borrowed too.
  return layout.bigEndian != littleEndianMachine();
}

ReadStore tckStore(const std::shared_ptr<MappedFile>& file, const TckScan& scan, std::size_t curves) {
  curves = std::min(curves, scan.first.size());
  const TckLayout& layout = scan.layout;
  const char* const data = file->bytes().data() + layout.dataOffset;
  if (!tckStoreBorrows(*file, layout)) {
    return layout.valueBytes == 4 ? converted<float>(data, scan, curves) : converted<double>(data, scan, curves);
  }
  std::vector<std::uint64_t> first(scan.first.begin(), scan.first.begin() + static_cast<std::ptrdiff_t>(curves));
  std::vector<std::uint32_t> count(scan.count.begin(), scan.count.begin() + static_cast<std::ptrdiff_t>(curves));
  // Ends with the last curve's last point, so gaps between curves count but a separator after the
  // last does not: starts 0 and 4 with 3 and 2 points give 6. Taken before the vectors are moved
  // into the store.
  const std::uint64_t triplets = curves > 0 ? first.back() + count.back() : 0;
  file->setTriplets(layout.dataOffset, layout.tripletBytes());
  const CurveStore::Scalar scalar = layout.valueBytes == 4 ? CurveStore::Scalar::f32 : CurveStore::Scalar::f64;
  auto store = std::make_shared<CurveStore>(scalar, data, triplets, std::move(first), std::move(count), file,
                                            file->availableTriplets());
  // A copy of the file in memory is the store's own; mapped pages belong to the file.
  store->setOwnsTriplets(!file->mapped());
  ReadStore read;
  read.store = std::move(store);
  read.mapped = file->mapped();
  if (read.mapped) {
    read.file = file;
  } else {
    read.copied = "the file could not be mapped";
  }
  return read;
}

/*
 * Turns the leading streamlines of a parsed TRX file into a curve store or into polylines of
 * doubles. trxStore clamps the curve count, copies the offsets and point counts, and then takes
 * one of three routes: borrowing from the file object, borrowing from the memory behind the
 * positions, or converting into fresh memory. trxStoreBorrows separates the first two from the
 * third. Each route passes the store the owner of the memory along with the pointer into it.
 */
#include "trx_store.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#include "fresh_memory.h"
#include "thread_runner.h"

namespace {

// Looks at the first byte in memory of the 16-bit value 1, which is 1 only when the low byte comes
// first.
bool littleEndianMachine() {
  const std::uint16_t one = 1;
  unsigned char first = 0;
  std::memcpy(&first, &one, 1);
  return first == 1;
}

// Values per part of a conversion.
constexpr std::uint64_t kValuesPerPart = std::uint64_t{1} << 18;

// Converts values [0, values) of the positions into `out` (floats or doubles), in parts.
template <typename T>
void convert(const TrxArray& positions, std::uint64_t values, T* out) {
  // Rounded up so that a short tail gets its own part: 600000 values give 3 parts, the last of
  // 75712. No values give no parts.
  const std::size_t parts = static_cast<std::size_t>((values + kValuesPerPart - 1) / kValuesPerPart);
  RunOptions options;
  options.threads = parts < 4 ? 1 : 0;
  runParts(
      parts,
      [&](std::size_t part) {
        // Parts write disjoint ranges of `out`, so they need no lock.
        const std::uint64_t from = part * kValuesPerPart;
        const std::uint64_t n = std::min(kValuesPerPart, values - from);
        // trxFloats writes floats, so the call must not be compiled for a double `out`.
        if constexpr (sizeof(T) == sizeof(float)) {
          trxFloats(positions, from, n, out + from);
        } else {
          for (std::uint64_t i = 0; i < n; ++i) out[from + i] = trxValue(positions, from + i);
        }
      },
      options);
}

// The last curve's end is the total, which holds while curves lie one after another: firsts 0 and
// 5 with counts 5 and 3 give 8.
std::uint64_t tripletsOf(const TrxFile& trx, std::size_t curves) {
  return curves > 0 ? trx.first[curves - 1] + trx.count[curves - 1] : 0;
}

}  // namespace

bool trxStoreBorrows(const TrxFile& trx) {
  const TrxArray& p = trx.positions;
  return (p.dtype == TrxDtype::float32 || p.dtype == TrxDtype::float64) && littleEndianMachine();
}

ReadStore trxStore(const TrxFile& trx, std::size_t curves) {
  // Clamped before anything else, as the copies and tripletsOf below index up to `curves`.
  curves = std::min(curves, trx.curveCount());
  const TrxArray& positions = trx.positions;
  std::vector<std::uint64_t> first(trx.first.begin(), trx.first.begin() + static_cast<std::ptrdiff_t>(curves));
  std::vector<std::uint32_t> count(trx.count.begin(), trx.count.begin() + static_cast<std::ptrdiff_t>(curves));
  const std::uint64_t triplets = tripletsOf(trx, curves);
  if (trxStoreBorrows(trx)) {
    const CurveStore::Scalar scalar =
        positions.dtype == TrxDtype::float32 ? CurveStore::Scalar::f32 : CurveStore::Scalar::f64;
    if (positions.file != nullptr) {
      MappedFile& file = *positions.file;
      // Set before availableTriplets is asked, as that count is in triplets: 12 bytes each for
      // float32, 24 for float64.
      file.setTriplets(positions.fileOffset, 3 * trxDtypeBytes(positions.dtype));
      auto store = std::make_shared<CurveStore>(scalar, positions.data, triplets, std::move(first), std::move(count),
                                                positions.file, file.availableTriplets());
      // A copy of the file in memory is the store's own; mapped pages belong to the file.
      store->setOwnsTriplets(!file.mapped());
      // `file` refers to the object positions.file holds, so it is still valid once `store` is
      // moved from.
      return {std::move(store), file.mapped(), file.mapped() ? positions.file : nullptr,
              file.mapped() ? nullptr : "the file could not be mapped"};
    }
    auto store = std::make_shared<CurveStore>(scalar, positions.data, triplets, std::move(first), std::move(count),
                                              positions.owner);
    store->setOwnsTriplets(true);
    return {std::move(store), false, nullptr, "deflated data"};
  }
  const bool doubles = positions.dtype == TrxDtype::float64;
  const std::size_t valueBytes = doubles ? sizeof(double) : sizeof(float);
  const std::shared_ptr<FreshMemory> memory = FreshMemory::allocate(static_cast<std::size_t>(triplets * 3 * valueBytes));
  if (memory == nullptr) return {};
  if (doubles) {
    convert(positions, triplets * 3, static_cast<double*>(memory->data()));
  } else {
    convert(positions, triplets * 3, static_cast<float*>(memory->data()));
  }
  auto store = std::make_shared<CurveStore>(doubles ? CurveStore::Scalar::f64 : CurveStore::Scalar::f32, memory->data(),
                                            triplets, std::move(first), std::move(count), memory);
  store->setOwnsTriplets(true);
  // The file's pages of the positions are read: they leave the process's resident memory.
  if (positions.file != nullptr) positions.file->doneWith(positions.fileOffset, triplets * 3 * trxDtypeBytes(positions.dtype));
  return {std::move(store), false, nullptr, positions.dtype == TrxDtype::float16 ? "float16 data" : "data in the other byte order"};
}

std::vector<Polyline> trxPolylines(const TrxFile& trx, std::size_t curves) {
  curves = std::min(curves, trx.curveCount());
  std::vector<Polyline> out(curves);
  for (std::size_t c = 0; c < curves; ++c) {
    Polyline& p = out[c];
    p.resize(trx.count[c]);
    // Offsets count points and trxValue counts single values: a curve whose first point is 5
    // starts at value 15.
    const std::uint64_t at = 3 * trx.first[c];
    for (std::uint32_t i = 0; i < trx.count[c]; ++i) {
      p[i] = Vec3d{trxValue(trx.positions, at + 3 * i), trxValue(trx.positions, at + 3 * i + 1),
                   trxValue(trx.positions, at + 3 * i + 2)};
    }
  }
  return out;
}

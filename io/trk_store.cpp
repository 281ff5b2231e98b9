/*
 * Decodes the points into one new block of float triplets that the store owns, telling the mapping
 * about each stretch of the file once it has been read.
 */
#include "trk_store.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "fresh_memory.h"

ReadStore trkStore(const std::shared_ptr<MappedFile>& file, const TrkScan& scan, std::size_t curves,
                   std::string& error) {
  curves = std::min(curves, scan.at.size());
  std::uint64_t points = 0;
  for (std::size_t c = 0; c < curves; ++c) points += scan.count[c];
  const std::shared_ptr<FreshMemory> memory = FreshMemory::allocate(static_cast<std::size_t>(points * 3 * sizeof(float)));
  if (memory == nullptr) {
    error = scan.error;
    return {};
  }
  auto* const out = static_cast<float*>(memory->data());
  const MappedFile& source = *file;
  std::vector<std::uint32_t> count;
  trkTriplets(file->bytes(), scan, curves, out, count, error,
              [&source](std::uint64_t from, std::uint64_t to) { source.doneWith(from, to - from); });
  // Starts come from the scan's counts, not the kept ones, because trkTriplets leaves each
  // streamline its full share: with counts 5 and 4 and one point left out of the first, the second
  // still starts at 5.
  std::vector<std::uint64_t> first(curves);
  std::uint64_t at = 0;
  for (std::size_t c = 0; c < curves; ++c) {
    first[c] = at;
    at += scan.count[c];
  }
  auto store = std::make_shared<CurveStore>(CurveStore::Scalar::f32, out, at, std::move(first), std::move(count), memory);
  store->setOwnsTriplets(true);
  ReadStore read;
  read.store = std::move(store);
  read.copied = "TrackVis points converted to RAS+ mm";
  return read;
}

#include "model_size.h"

#include "curve_sampler.h"
#include "tube_sweep.h"
#include "wire_settings.h"

namespace {

// Blocks this large may be mapped on their own: a 16-byte header and whole pages.
constexpr std::uint64_t kMappedBlockBytes = std::uint64_t{128} << 10;

// Size of the allocator block that serves `bytes` (glibc: 8 bytes of header, 16-byte steps,
// at least 32; large blocks rounded to pages, which also bounds them when the heap serves them).
constexpr std::uint64_t blockBytes(std::uint64_t bytes) {
  if (bytes >= kMappedBlockBytes) return (bytes + 16 + 4095) & ~std::uint64_t{4095};
  const std::uint64_t block = (bytes + 8 + 15) & ~std::uint64_t{15};
  return block < 32 ? 32 : block;
}

// The model's list of sample lists and list of tubes, for `curves` curves.
std::uint64_t outerListBytes(std::uint64_t curves) {
  if (curves == 0) return 0;
  return blockBytes(curves * sizeof(std::vector<Vec3d>)) + blockBytes(curves * sizeof(TubeMesh));
}

// The lists a curve's model adds, as add(bytes of one list, how many such lists); every list
// is sized exactly.
template <typename Add>
void eachCurveList(std::size_t points, std::int32_t samplesPerSegment, bool withTubes, const Add& add) {
  const std::uint64_t samples = sampleCount(points, samplesPerSegment);
  if (samples == 0) return;
  add(samples * sizeof(Vec3d), 1);
  // A single sample sweeps no tube.
  if (!withTubes || samples < 2) return;
  const std::uint64_t ring = kTubeRingPoints * sizeof(Vec3f);
  add(samples * sizeof(Vec3f), 1);                       // path
  add(ring, 1);                                          // contour
  add(samples * sizeof(std::vector<Vec3f>), 2);          // the two lists of rings
  add(ring, 2 * samples);                                // rings and normal lists
}

// A curve's own lists, as allocator blocks.
std::uint64_t curveBytes(std::size_t points, std::int32_t samplesPerSegment, bool withTubes) {
  std::uint64_t bytes = 0;
  eachCurveList(points, samplesPerSegment, withTubes,
                [&bytes](std::uint64_t list, std::uint64_t lists) { bytes += lists * blockBytes(list); });
  return bytes;
}

std::uint64_t withSlack(std::uint64_t bytes) { return bytes + bytes / 32; }

template <typename Curves, typename PointsOf>
std::uint64_t modelBytes(const Curves& curves, const PointsOf& pointsOf, std::int32_t samplesPerSegment,
                         bool withTubes) {
  std::uint64_t total = 0;
  for (const auto& c : curves) total += curveBytes(pointsOf(c), samplesPerSegment, withTubes);
  return withSlack(outerListBytes(curves.size()) + total);
}

template <typename Curves, typename PointsOf>
std::size_t curvesThatFit(const Curves& curves, const PointsOf& pointsOf, std::int32_t samplesPerSegment,
                          bool withTubes, std::uint64_t budgetBytes,
                          const std::function<std::uint64_t(std::size_t)>& alsoNeeded = nullptr) {
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < curves.size(); ++i) {
    total += curveBytes(pointsOf(curves[i]), samplesPerSegment, withTubes);
    const std::uint64_t besides = alsoNeeded ? alsoNeeded(i + 1) : 0;
    if (withSlack(outerListBytes(i + 1) + total) + besides > budgetBytes) return i;
  }
  return curves.size();
}

std::size_t sizeOf(const Polyline& polyline) { return polyline.size(); }
std::size_t sizeOf(std::uint32_t points) { return points; }
const auto kPointsOf = [](const auto& curve) { return sizeOf(curve); };

}  // namespace

std::uint64_t estimatedModelBytes(const std::vector<Polyline>& polylines, std::int32_t samplesPerSegment,
                                  bool withTubes) {
  return modelBytes(polylines, kPointsOf, samplesPerSegment, withTubes);
}

std::uint64_t estimatedModelBytesFromCounts(const std::vector<std::uint32_t>& pointCounts,
                                            std::int32_t samplesPerSegment, bool withTubes) {
  return modelBytes(pointCounts, kPointsOf, samplesPerSegment, withTubes);
}

std::size_t polylinesThatFit(const std::vector<Polyline>& polylines, std::int32_t samplesPerSegment, bool withTubes,
                             std::uint64_t budgetBytes) {
  return curvesThatFit(polylines, kPointsOf, samplesPerSegment, withTubes, budgetBytes);
}

std::size_t curvesThatFit(const std::vector<std::uint32_t>& pointCounts, std::int32_t samplesPerSegment,
                          bool withTubes, std::uint64_t budgetBytes) {
  return curvesThatFit(pointCounts, kPointsOf, samplesPerSegment, withTubes, budgetBytes);
}

std::size_t curvesThatFit(const std::vector<std::uint32_t>& pointCounts, std::int32_t samplesPerSegment,
                          bool withTubes, std::uint64_t budgetBytes,
                          const std::function<std::uint64_t(std::size_t curves)>& alsoNeeded) {
  return curvesThatFit(pointCounts, kPointsOf, samplesPerSegment, withTubes, budgetBytes, alsoNeeded);
}

std::uint64_t sampleCount(const std::vector<std::uint32_t>& pointCounts, std::int32_t samplesPerSegment) {
  std::uint64_t samples = 0;
  for (const std::uint32_t points : pointCounts) samples += sampleCount(points, samplesPerSegment);
  return samples;
}

std::uint64_t modelListBytes(const std::vector<Polyline>& polylines, std::int32_t samplesPerSegment, bool withTubes) {
  std::uint64_t bytes = 0;
  for (const Polyline& p : polylines) {
    bytes += p.size() * sizeof(Vec3d);
    eachCurveList(p.size(), samplesPerSegment, withTubes,
                  [&bytes](std::uint64_t list, std::uint64_t lists) { bytes += lists * list; });
  }
  return bytes;
}

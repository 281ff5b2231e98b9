// The model-size estimate that guards loading against running out of memory: it must stay
// above what building a model really allocates, for models with and without tubes, and not
// so far above that it refuses models that fit.
#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "model_size.h"
#include "wire_build.h"
#include "wire_model.h"
#include "wire_settings.h"

// Every allocation of this test program is tallied as the allocator serves it: its usable
// size and the chunk header (8 bytes, 16 for a block mapped on its own, 128 KiB and up).
namespace {
std::atomic<std::uint64_t> liveHeapBytes{0};
std::uint64_t servedBytes(void* p) {
  const std::uint64_t usable = malloc_usable_size(p);
  return usable + (usable >= (std::uint64_t{128} << 10) ? 16 : 8);
}
}  // namespace

void* operator new(std::size_t size) {
  void* const p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  liveHeapBytes += servedBytes(p);
  return p;
}
void operator delete(void* p) noexcept {
  if (p == nullptr) return;
  liveHeapBytes -= servedBytes(p);
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace {

Polyline skewedCurve(int points, double phase) {
  Polyline p;
  for (int i = 0; i < points; ++i) p.push_back({0.3 * i + phase, (i * 7 + 3) % 5 * 0.25, (i % 3) * 0.5 - phase});
  return p;
}

struct Shape {
  const char* name;
  std::vector<Polyline> polylines;
};

std::vector<Shape> shapes() {
  std::vector<Shape> out = {
      {"one point", {{{0, 0, 0}}}},
      {"two points", {{{0, 0, 0}, {1, 0, 0}}}},
      {"four points", {skewedCurve(4, 0.1)}},
      {"repeated points, an empty curve, five points",
       {{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, {}, {{0, 1, 0}, {1, 1, 0}, {2, 2, 2}, {3, 0, 1}, {4, 4, 4}}}},
      {"one curve of 200 points", {skewedCurve(200, 0.0)}},
      {"600 curves of 3 points", {}},
      {"one curve of 3000 points (lists mapped on their own)", {skewedCurve(3000, 0.2)}},
  };
  for (int c = 0; c < 600; ++c) out[5].polylines.push_back(skewedCurve(3, 0.01 * c));
  return out;
}

WireModel build(std::vector<Polyline> polylines, std::int32_t samplesPerSegment, bool withTubes) {
  WireBuildOptions options;
  options.threads = 1;  // the model's own bytes, without a pool of workers
  options.tubes = withTubes;
  return buildWireModel(std::move(polylines), {}, samplesPerSegment, kWireParameter, options);
}

// The elements the built model's lists hold, counted list by list from the model itself.
std::uint64_t heldListBytes(const WireModel& model) {
  std::uint64_t bytes = 0;
  const auto rings = [](const std::vector<std::vector<Vec3f>>& lists) {
    std::uint64_t b = lists.capacity() * sizeof(std::vector<Vec3f>);
    for (const auto& ring : lists) b += ring.capacity() * sizeof(Vec3f);
    return b;
  };
  for (const Polyline& p : model.polylines) bytes += p.capacity() * sizeof(Vec3d);
  for (const auto& s : model.samples) bytes += s.capacity() * sizeof(Vec3d);
  for (const TubeMesh& t : model.tubes) {
    bytes += (t.path.capacity() + t.contour.capacity()) * sizeof(Vec3f) + rings(t.contours) + rings(t.normals);
  }
  return bytes;
}

// The estimate bounds what building allocates; the list bytes are exactly what the lists hold.
TEST(ModelSize, EstimateBoundsWhatBuildingAllocates) {
  for (const Shape& shape : shapes()) {
    for (const std::int32_t n : {kSamplesPerSegment, 1, 5}) {
      for (const bool withTubes : {true, false}) {
        SCOPED_TRACE(std::string(shape.name) + ", " + std::to_string(n) + " samples per segment" +
                     (withTubes ? ", with tubes" : ", samples only"));
        const std::uint64_t estimate = estimatedModelBytes(shape.polylines, n, withTubes);
        std::vector<Polyline> input = shape.polylines;
        const std::uint64_t before = liveHeapBytes;
        const WireModel model = build(std::move(input), n, withTubes);
        const std::uint64_t allocated = liveHeapBytes - before;
        ASSERT_EQ(model.tubes.size(), shape.polylines.size());
        EXPECT_GE(estimate, allocated);
        EXPECT_LE(estimate, allocated + allocated / 8 + 256);
        EXPECT_EQ(modelListBytes(shape.polylines, n, withTubes), heldListBytes(model));
      }
    }
  }
}

TEST(ModelSize, TubesTakeAlmostAllOfTheModel) {
  const std::vector<Polyline> wire = {skewedCurve(200, 0.0)};
  const std::uint64_t samplesOnly = estimatedModelBytes(wire, kSamplesPerSegment, false);
  const std::uint64_t withTubes = estimatedModelBytes(wire, kSamplesPerSegment, true);
  // 3782 samples of 24 bytes; with tubes also a ring and a normal list of 49 floats triples each.
  EXPECT_GE(samplesOnly, 3782u * 24u);
  EXPECT_LE(samplesOnly, 3782u * 24u * 11u / 10u);
  EXPECT_GE(withTubes, 3782u * (24u + 12u + 2u * 49u * 12u));
  EXPECT_EQ(estimatedModelBytes({}, kSamplesPerSegment, true), 0u);
  EXPECT_EQ(modelListBytes({}, kSamplesPerSegment, true), 0u);
}

TEST(ModelSize, LeadingPolylinesThatFitABudget) {
  const std::vector<Polyline> polylines = {skewedCurve(3, 0.0), skewedCurve(2, 1.0), {}, skewedCurve(40, 2.0)};
  for (const bool withTubes : {true, false}) {
    SCOPED_TRACE(withTubes ? "with tubes" : "samples only");
    EXPECT_EQ(polylinesThatFit(polylines, kSamplesPerSegment, withTubes, 0), 0u);
    for (std::size_t k = 1; k <= polylines.size(); ++k) {
      SCOPED_TRACE(k);
      const std::vector<Polyline> leading(polylines.begin(), polylines.begin() + static_cast<std::ptrdiff_t>(k));
      const std::uint64_t needed = estimatedModelBytes(leading, kSamplesPerSegment, withTubes);
      EXPECT_EQ(polylinesThatFit(polylines, kSamplesPerSegment, withTubes, needed), k);
      const std::size_t fewer = polylinesThatFit(polylines, kSamplesPerSegment, withTubes, needed - 1);
      EXPECT_LT(fewer, k);
    }
    EXPECT_EQ(polylinesThatFit(polylines, kSamplesPerSegment, withTubes, UINT64_MAX), polylines.size());
    EXPECT_EQ(polylinesThatFit({}, kSamplesPerSegment, withTubes, 0), 0u);
  }
}

// From the point counts alone, before any point is read: the same estimate, the same leading
// curves, and the samples the built model holds.
TEST(ModelSize, PointCountsAloneGiveTheSameEstimateAndSamples) {
  for (const Shape& shape : shapes()) {
    SCOPED_TRACE(shape.name);
    std::vector<std::uint32_t> counts;
    for (const Polyline& p : shape.polylines) counts.push_back(static_cast<std::uint32_t>(p.size()));
    for (const bool withTubes : {true, false}) {
      const std::uint64_t estimate = estimatedModelBytes(shape.polylines, kSamplesPerSegment, withTubes);
      EXPECT_EQ(estimatedModelBytesFromCounts(counts, kSamplesPerSegment, withTubes), estimate);
      for (const std::uint64_t budget : {estimate / 3, estimate - 1, estimate}) {
        EXPECT_EQ(curvesThatFit(counts, kSamplesPerSegment, withTubes, budget),
                  polylinesThatFit(shape.polylines, kSamplesPerSegment, withTubes, budget));
      }
    }
    for (const std::int32_t n : {kSamplesPerSegment, 1, 5}) {
      const WireModel model = build(shape.polylines, n, false);
      std::uint64_t samples = 0;
      for (const auto& s : model.samples) samples += s.size();
      EXPECT_EQ(sampleCount(counts, n), samples) << n;
    }
  }
}

}  // namespace

#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "vec3.h"

// Bytes the model of `polylines` takes once built with `samplesPerSegment` samples per
// segment (fewer than 2 count as 2, as the sampler takes them), estimated from above: every
// list (the model's outer lists included) as the allocator block that serves it, header and
// rounding included, plus a thirty-second for what construction takes on the way.
// `withTubes` adds, for every curve of at least two samples, its float path, its contour and
// per sample one ring and one normal list of kTubeRingPoints points (about 1.3 kB per sample,
// 25 kB per input point with the wire settings); without, each curve keeps one empty
// tube. An empty list of polylines takes 0 bytes.
std::uint64_t estimatedModelBytes(const std::vector<Polyline>& polylines, std::int32_t samplesPerSegment,
                                  bool withTubes);

// Bytes of the elements of every list the model of `polylines` holds, each polyline's own
// points included: what the lists' capacities times their element sizes come to, as
// construction sizes every list exactly. Neither the model's outer lists (one entry per
// curve) nor the allocator's headers and rounding are counted. 0 for no polylines.
std::uint64_t modelListBytes(const std::vector<Polyline>& polylines, std::int32_t samplesPerSegment, bool withTubes);

// How many leading polylines have a model, estimated as above, of at most `budgetBytes`:
// the largest k with estimatedModelBytes(first k polylines) <= budgetBytes.
std::size_t polylinesThatFit(const std::vector<Polyline>& polylines, std::int32_t samplesPerSegment, bool withTubes,
                             std::uint64_t budgetBytes);

// The same from each curve's point count alone, for a file whose points are not read yet.
std::uint64_t estimatedModelBytesFromCounts(const std::vector<std::uint32_t>& pointCounts,
                                            std::int32_t samplesPerSegment, bool withTubes);
std::size_t curvesThatFit(const std::vector<std::uint32_t>& pointCounts, std::int32_t samplesPerSegment,
                          bool withTubes, std::uint64_t budgetBytes);
// The same where the first k curves take `alsoNeeded(k)` bytes besides their model (never fewer
// for more curves): the largest k whose model and those bytes take at most `budgetBytes`.
std::size_t curvesThatFit(const std::vector<std::uint32_t>& pointCounts, std::int32_t samplesPerSegment,
                          bool withTubes, std::uint64_t budgetBytes,
                          const std::function<std::uint64_t(std::size_t curves)>& alsoNeeded);

// Samples of every curve's smooth curve as sampleCurve makes them: for m points, m when m is
// below 2, (m - 1)(n - 1) + 1 otherwise, n being `samplesPerSegment` (fewer than 2 count as 2).
std::uint64_t sampleCount(const std::vector<std::uint32_t>& pointCounts, std::int32_t samplesPerSegment);

#pragma once

#include <cstddef>
#include <cstdint>

// The settings every wire of the program is built and drawn with.
constexpr std::int32_t kSamplesPerSegment = 20;  // samples of the smooth curve per polyline segment
constexpr double kWireParameter = 2.0;           // stored in the model; nothing reads it
constexpr float kTubeRadius = 0.005f;
constexpr int kTubeRingSteps = 48;
constexpr std::size_t kTubeRingPoints = kTubeRingSteps + 1;  // the last point closes the ring

#pragma once

#include <cstddef>

// Byte offsets of the TrackVis header fields the readers use, and the header's size.
namespace trk_header {

constexpr std::size_t kBytes = 1000;
constexpr std::size_t kDim = 6;
constexpr std::size_t kVoxelSize = 12;
constexpr std::size_t kScalars = 36;
constexpr std::size_t kScalarNames = 38;
constexpr std::size_t kProperties = 238;
constexpr std::size_t kPropertyNames = 240;
constexpr std::size_t kVoxToRas = 440;
constexpr std::size_t kVoxelOrder = 948;
constexpr std::size_t kCount = 988;
constexpr std::size_t kVersion = 992;
constexpr std::size_t kHeaderSize = 996;
// The scalar and property name tables: 10 names of 20 bytes each.
constexpr std::size_t kNames = 10;
constexpr std::size_t kNameBytes = 20;

}  // namespace trk_header

#pragma once

#include <array>
#include <cstdint>

// viridis and Moreland's cool-warm map, 256 entries each (colormap_tables.cpp).
extern const std::array<std::array<std::uint8_t, 3>, 256> kViridis;
extern const std::array<std::array<std::uint8_t, 3>, 256> kCoolWarm;

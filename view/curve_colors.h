#pragma once

#include <cstddef>
#include <vector>

#include "vec3.h"

// Colours of the colour modes, as red, green, blue in 0..1.

// Entry `curve` of an eight-colour palette, repeating after eight curves. The colours stay
// apart from each other and from the background after the viewer's blend rule
// (c * (c + background)) on white and on black alike.
Vec3d curvePaletteColor(std::size_t curve);

// The colour of sample k by its direction: |t.x|, |t.y|, |t.z| of the unit tangent, taken from
// the neighbouring samples (one-sided at the ends). A curve of fewer than two samples, or a
// sample whose neighbours coincide, gives black.
Vec3d directionColor(const std::vector<Vec3d>& samples, std::size_t k);

#pragma once

#include <vector>

#include "dissection.h"
#include "vec3.h"

// Where a new region of the given shape and size (a sphere's radius, a box's half side) goes:
// at `focus` when it overlaps no region there already, else the nearest free place along
// `across` (the camera's right, a unit vector), right before left: 1, -1, 2, -2, … up to 8
// steps each way, a step 1.1 times the new region's bounding radius and the largest existing
// one's together, so that two regions a step apart never touch. Regions overlap when their
// bounding spheres (a box's: its half diagonal) do.
// With every place taken (or `across` zero), `focus`.
Vec3d placeNewRegion(Region::Shape shape, const Vec3d& focus, double size, const Vec3d& across,
                     const std::vector<Region>& existing);

#pragma once

#include <utility>
#include <vector>

#include "tube_sweep.h"
#include "vec3.h"

// A tube built from the record's own list-returning steps, in the order the construction runs
// them, lists grown as they go: the plain reference the in-place sweep must match bit for bit,
// and the first implementation its speed is measured against.
inline TubeMesh tubeBySteps(std::vector<Vec3f> path, std::vector<Vec3f> contour) {
  TubeMesh t;
  t.path = std::move(path);
  t.contour = std::move(contour);
  t.transformFirstContour();
  t.contours.push_back(t.contour);
  t.normals.push_back(t.computeContourNormals(0));
  for (int i = 1; i < static_cast<int>(t.path.size()); ++i) {
    t.contours.push_back(t.projectContour(i - 1, i));
    t.normals.push_back(t.computeContourNormals(i));
  }
  return t;
}

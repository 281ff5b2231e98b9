#pragma once

#include <vector>

// Input points and curve samples are double precision; tube points and normals are float.
struct Vec3d {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
};

struct Vec3f {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
};

// Exact comparisons: tests compare geometry bit for bit where its arithmetic is fixed.
inline bool operator==(const Vec3d& a, const Vec3d& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
inline bool operator!=(const Vec3d& a, const Vec3d& b) { return !(a == b); }
inline bool operator==(const Vec3f& a, const Vec3f& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
inline bool operator!=(const Vec3f& a, const Vec3f& b) { return !(a == b); }

// An ordered list of input points.
using Polyline = std::vector<Vec3d>;

#pragma once

#include <QtGui/qopengl.h>

#include <cstddef>
#include <vector>

#include "wire_model.h"

// The tube strips of one wire in an OpenGL vertex buffer, built once per model in one context:
// per strip the vertices drawWire's tube pass sends (normal and position, ring k + 1 first in
// every pair), in its order. Drawing it gives the tube pass's picture, pixel for pixel, in
// about 60 % of its time under llvmpipe. It takes twice the memory of the tubes' rings and
// normals (each ring point is sent by two strips); indexed strips would not, but they are
// hardly faster than the tube pass itself.
class TubeBuffer {
 public:
  TubeBuffer() = default;
  TubeBuffer(const TubeBuffer&) = delete;
  TubeBuffer& operator=(const TubeBuffer&) = delete;
  // Call release() with the context current first; a buffer left over is abandoned with it.
  ~TubeBuffer() = default;

  // Builds the buffer for `wire` in the current context. False, with nothing kept, when the
  // wire has no strip, a tube's rings differ in length, it has more vertices than GLint
  // counts, it would take half the free memory or more, or the driver has no memory for it;
  // the caller then draws the tube pass itself.
  bool build(const WireModel& wire);
  // Frees the buffers; the context they were built in must be current.
  void release();
  bool built() const { return vertexBuffer_ != 0; }
  // Whether the buffers were built from this very model (its tube storage, not a copy).
  bool builtFrom(const WireModel& wire) const;

  // What drawWire(false, true, false, -1, -1, colour) draws, from the buffers.
  void draw() const;

 private:
  GLuint vertexBuffer_ = 0;
  std::vector<GLint> firsts_;    // first vertex of each strip
  std::vector<GLsizei> counts_;  // vertices per strip
  const TubeMesh* tubes_ = nullptr;   // the storage built from
  std::size_t tubeCount_ = 0;
  std::vector<float> fingerprint_;
};

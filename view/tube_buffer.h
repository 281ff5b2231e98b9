#pragma once

#include <QtGui/qopengl.h>

#include <cstddef>
#include <vector>

#include "wire_model.h"

// The tube strips of one wire in OpenGL buffers, built once per model in one context: every
// ring point once (normal and position), and per strip the indices drawWire's tube pass
// would send, in its order. Drawing it gives the tube pass's picture, pixel for pixel, at a
// fraction of its cost in immediate mode.
class TubeBuffer {
 public:
  TubeBuffer() = default;
  TubeBuffer(const TubeBuffer&) = delete;
  TubeBuffer& operator=(const TubeBuffer&) = delete;
  // Call release() with the context current first; a buffer left over is abandoned with it.
  ~TubeBuffer() = default;

  // Builds the buffers for `wire` in the current context. False, with nothing kept, when a
  // tube's rings differ in length, the wire is too large to index with 32 bits, or the
  // driver has no memory for it; the caller then draws the tube pass itself.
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
  GLuint indexBuffer_ = 0;
  std::vector<GLsizei> counts_;       // indices per strip
  std::vector<const void*> offsets_;  // byte offset of each strip's first index
  const TubeMesh* tubes_ = nullptr;   // the storage built from
  std::size_t tubeCount_ = 0;
  std::vector<float> fingerprint_;
};

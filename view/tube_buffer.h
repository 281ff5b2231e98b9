#pragma once

#include <QtGui/qopengl.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "wire_model.h"

// Bytes of the strips of `tube` in a TubeBuffer: a normal and a position for each point of
// every pair of consecutive rings. 0 for a tube of fewer than two rings.
std::uint64_t tubeStripBytes(const TubeMesh& tube);

// How many consecutive tubes each vertex buffer holds, for tubes of these strip bytes: whole
// tubes in order, as many as fit into `chunkLimit` bytes; a tube larger than that has a
// buffer of its own, and tubes of 0 bytes go with the buffer they fall in. No tubes: none.
std::vector<std::size_t> tubeChunks(const std::vector<std::uint64_t>& tubeBytes, std::uint64_t chunkLimit);

// The tube strips of one wire in OpenGL vertex buffers, built once per model in one context:
// per strip the vertices drawWire's tube pass sends (normal and position, ring k + 1 first in
// every pair), in its order. Drawing it gives the tube pass's picture, pixel for pixel, in
// about 60 % of its time under llvmpipe. It takes twice the memory of the tubes' rings and
// normals (each ring point is sent by two strips); indexed strips would not, but they are
// hardly faster than the tube pass itself.
class TubeBuffer {
 public:
  // The largest vertex buffer built, unless one tube alone needs more.
  static constexpr std::uint64_t kChunkBytes = std::uint64_t{256} << 20;

  TubeBuffer() = default;
  TubeBuffer(const TubeBuffer&) = delete;
  TubeBuffer& operator=(const TubeBuffer&) = delete;
  // Call release() with the context current first; a buffer left over is abandoned with it.
  ~TubeBuffer() = default;

  // Builds the buffers for `wire` in the current context. False, with nothing kept, when the
  // wire has no strip, a tube's rings differ in length, the buffers would take half the free
  // memory or more, or the driver has no memory for them; the caller then draws the tube pass
  // itself.
  bool build(const WireModel& wire, std::uint64_t chunkLimit = kChunkBytes);
  // Frees the buffers; the context they were built in must be current.
  void release();
  bool built() const { return !chunks_.empty(); }
  // Whether the buffers were built from this very model (its tube storage, not a copy).
  bool builtFrom(const WireModel& wire) const;

  // What drawWire(false, true, false, -1, -1, colour) draws, from the buffers.
  void draw() const;

  // Colours for the buffers' vertices, ring k of tube t in colourOf(t, k) (red, green, blue
  // bytes), in a buffer beside each chunk's: what colour by value sends ring by ring, as the
  // floats glColor3ubv makes of them (12 bytes a vertex, half the chunk's own), so the pixels
  // are the pass's. `stamp` names the colouring (the values and the scale it is made
  // from); it is kept until colours of another stamp are set or the buffers are built again.
  // False, with no colours kept, when nothing is built, the colours would take half the free
  // memory or more, or the driver has no memory for them.
  using RingColor = std::function<const GLubyte*(std::size_t tube, std::size_t ring)>;
  bool setColors(const RingColor& colourOf, std::vector<double> stamp);
  bool hasColors(const std::vector<double>& stamp) const { return colored_ && stamp == colorStamp_; }
  // The strips as draw() draws them, each vertex in its colour from setColors.
  void drawColored() const;

 private:
  // One vertex buffer and the strips it holds, whole tubes in order.
  struct Chunk {
    GLuint buffer = 0;
    GLuint colors = 0;            // 3 floats a vertex, once colours are set
    std::size_t firstTube = 0;
    std::size_t tubes = 0;
    std::vector<GLint> firsts;    // first vertex of each strip
    std::vector<GLsizei> counts;  // vertices per strip
  };
  void drawStrips(bool colored) const;
  void releaseColors();

  std::vector<Chunk> chunks_;
  std::vector<std::size_t> ringPoints_;  // per tube, 0 for a tube without strips
  std::vector<std::size_t> ringCounts_;
  bool colored_ = false;
  std::vector<double> colorStamp_;
  const TubeMesh* tubes_ = nullptr;   // the storage built from
  std::size_t tubeCount_ = 0;
  std::vector<float> fingerprint_;
};

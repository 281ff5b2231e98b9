/*
 * Turns the tube meshes of a wire into OpenGL vertex buffers of triangle strips, one strip per
 * pair of neighbouring rings, and draws them from there. build() checks the rings and the memory,
 * divides the tubes into chunks and uploads them tube by tube; setColors() can then add a colour
 * buffer beside each chunk, and the draw calls walk the chunks strip by strip. build(),
 * setColors() and drawStrips() must agree on the vertex order, since colours are matched to
 * vertices by position alone. Every OpenGL step needs a current context, and a failed build or
 * colouring leaves nothing half made behind.
 */
#include "tube_buffer.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <cstdint>
#include <fstream>
#include <limits>
#include <string>

#include "palette.h"

namespace {

// Sizes, strip starts and attribute offsets all derive from this: a vertex takes 24 bytes, with
// its position 12 bytes in.
constexpr int kFloatsPerVertex = 6;  // normal, then position

QOpenGLFunctions* functions() {
  QOpenGLContext* context = QOpenGLContext::currentContext();
  return context != nullptr ? context->functions() : nullptr;
}

// The strips are sized from the first ring alone, so every ring must have as many points, and as
// many normals, as that one. A tube without rings passes and yields no strip.
bool ringsAlike(const TubeMesh& tube) {
  if (tube.normals.size() != tube.contours.size()) return false;
  for (std::size_t k = 0; k < tube.contours.size(); ++k) {
    if (tube.contours[k].size() != tube.contours.front().size()) return false;
    if (tube.normals[k].size() != tube.contours[k].size()) return false;
  }
  return true;
}

// A software driver keeps the buffers in main memory, and the process would rather draw slowly
// than be killed for memory: the buffers are built only into less than half of what is free.
bool fitsInMemory(std::uint64_t bytes) {
  std::ifstream meminfo("/proc/meminfo");
  std::string key;
  std::uint64_t kib = 0;
  // Each pass reads a name and a number; the rest of the line, such as the unit, is skipped so
  // that the next read starts on a name.
  while (meminfo >> key >> kib) {
    // Halving before multiplying rounds down to whole KiB: 1000001 KiB free gives 500000 KiB, a
    // limit of 512000000 bytes, which must not be reached.
    if (key == "MemAvailable:") return bytes < kib / 2 * 1024;
    meminfo.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
  }
  return true;  // not known: try, and let the driver say no
}

// A few values of the tubes that tell one model from another that happens to reuse its storage.
std::vector<float> fingerprint(const WireModel& wire) {
  std::vector<float> values;
  if (wire.tubes.empty()) return values;
  // With a single tube, front and back are the same one and its values go in twice, which does not
  // disturb the comparison.
  for (const TubeMesh* tube : {&wire.tubes.front(), &wire.tubes.back()}) {
    values.push_back(static_cast<float>(tube->contours.size()));
    if (tube->contours.empty() || tube->contours.front().empty()) continue;
    const Vec3f& first = tube->contours.front().front();
    const Vec3f& last = tube->contours.back().back();
    values.insert(values.end(), {first.x, first.y, first.z, last.x, last.y, last.z});
  }
  return values;
}

}  // namespace

std::uint64_t tubeStripBytes(const TubeMesh& tube) {
  // Returning here also keeps size() - 1 from wrapping around for a tube without rings.
  if (tube.contours.size() < 2) return 0;
  // For 3 rings of 8 points: 2 strips of 16 vertices, 6 floats of 4 bytes each, 768 bytes.
  return static_cast<std::uint64_t>(tube.contours.size() - 1) * 2 * tube.contours.front().size() * kFloatsPerVertex *
         sizeof(GLfloat);
}

std::vector<std::size_t> tubeChunks(const std::vector<std::uint64_t>& tubeBytes, std::uint64_t chunkLimit) {
  std::vector<std::size_t> tubes;
  std::uint64_t filled = 0;
  for (const std::uint64_t bytes : tubeBytes) {
    // With a limit of 100, sizes 60, 50, 0, 200, 10 give chunks of 1, 2, 1 and 1 tubes. Testing
    // `filled > 0` lets leading tubes of 0 bytes share the chunk of the first real one, so no
    // chunk is left without strips when the total is above 0.
    if (tubes.empty() || (bytes > 0 && filled > 0 && filled + bytes > chunkLimit)) {
      tubes.push_back(0);
      filled = 0;
    }
    ++tubes.back();
    filled += bytes;
  }
  return tubes;
}

bool TubeBuffer::build(const WireModel& wire, std::uint64_t chunkLimit) {
  release();
  QOpenGLFunctions* gl = functions();
  if (gl == nullptr) return false;

  std::vector<std::uint64_t> tubeBytes;
  tubeBytes.reserve(wire.tubes.size());
  std::uint64_t total = 0;
  for (const TubeMesh& tube : wire.tubes) {
    if (!ringsAlike(tube)) return false;
    tubeBytes.push_back(tubeStripBytes(tube));
    total += tubeBytes.back();
  }
  if (total == 0 || !fitsInMemory(total)) return false;

  // Errors left by earlier drawing are drained first, or the checks below would blame them on
  // these uploads.
  while (glGetError() != GL_NO_ERROR) {
  }
  bool ok = true;
  std::vector<GLfloat> data;
  ringPoints_.assign(wire.tubes.size(), 0);
  ringCounts_.assign(wire.tubes.size(), 0);
  std::size_t t = 0;  // the next tube
  for (const std::size_t tubesInChunk : tubeChunks(tubeBytes, chunkLimit)) {
    if (!ok) break;
    std::uint64_t chunkBytes = 0;
    for (std::size_t i = t; i < t + tubesInChunk; ++i) chunkBytes += tubeBytes[i];
    chunks_.emplace_back();
    Chunk& chunk = chunks_.back();
    chunk.firstTube = t;
    chunk.tubes = tubesInChunk;
    gl->glGenBuffers(1, &chunk.buffer);
    gl->glBindBuffer(GL_ARRAY_BUFFER, chunk.buffer);
    // Only reserves the storage. The tubes are copied in one at a time, so the temporary copy in
    // `data` never holds more than one tube; a failed allocation shows at the check after the
    // chunk's first upload.
    gl->glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(chunkBytes), nullptr, GL_STATIC_DRAW);
    std::uint64_t vertexAt = 0;  // within the chunk
    for (const std::size_t end = t + tubesInChunk; t < end && ok; ++t) {
      const TubeMesh& tube = wire.tubes[t];
      if (tubeBytes[t] == 0) continue;
      data.clear();
      const std::size_t ringPoints = tube.contours.front().size();
      ringPoints_[t] = ringPoints;
      ringCounts_[t] = tube.contours.size();
      // Ring k + 1 first in every pair, as the tube pass sends them.
      for (std::size_t k = 0; k + 1 < tube.contours.size(); ++k) {
        // Strip starts count vertices from the start of the chunk, not bytes: for rings of 8
        // points they are 0, 16, 32 and so on, running on across tubes.
        chunk.firsts.push_back(static_cast<GLint>(vertexAt + data.size() / kFloatsPerVertex));
        chunk.counts.push_back(static_cast<GLsizei>(2 * ringPoints));
        for (std::size_t j = 0; j < ringPoints; ++j) {
          for (const std::size_t ring : {k + 1, k}) {
            const Vec3f& n = tube.normals[ring][j];
            const Vec3f& p = tube.contours[ring][j];
            data.insert(data.end(), {n.x, n.y, n.z, p.x, p.y, p.z});
          }
        }
      }
      gl->glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(vertexAt * kFloatsPerVertex * sizeof(GLfloat)),
                          static_cast<GLsizeiptr>(data.size() * sizeof(GLfloat)), data.data());
      vertexAt += data.size() / kFloatsPerVertex;
      ok = glGetError() == GL_NO_ERROR;
    }
  }
  gl->glBindBuffer(GL_ARRAY_BUFFER, 0);
  if (!ok) {
    release();
    return false;
  }
  // Kept only to be compared in builtFrom(), never dereferenced, so the model may go away before
  // the buffers do.
  tubes_ = wire.tubes.data();
  tubeCount_ = wire.tubes.size();
  fingerprint_ = fingerprint(wire);
  return true;
}

void TubeBuffer::release() {
  // Must come before chunks_ is cleared, because the chunks hold the names of the colour buffers.
  releaseColors();
  if (QOpenGLFunctions* gl = functions()) {
    for (Chunk& chunk : chunks_)
      if (chunk.buffer != 0) gl->glDeleteBuffers(1, &chunk.buffer);
  }
  chunks_.clear();
  ringPoints_.clear();
  ringCounts_.clear();
  tubes_ = nullptr;
  tubeCount_ = 0;
  fingerprint_.clear();
}

void TubeBuffer::releaseColors() {
  if (QOpenGLFunctions* gl = functions()) {
    for (Chunk& chunk : chunks_)
      if (chunk.colors != 0) gl->glDeleteBuffers(1, &chunk.colors);
  }
  // Zeroed names keep a later release from deleting the same buffers again.
  for (Chunk& chunk : chunks_) chunk.colors = 0;
  colored_ = false;
  colorStamp_.clear();
}

bool TubeBuffer::builtFrom(const WireModel& wire) const {
  // The cheap comparisons come first; the fingerprint is computed only when storage and tube count
  // already agree.
  return built() && tubes_ == wire.tubes.data() && tubeCount_ == wire.tubes.size() && fingerprint_ == fingerprint(wire);
}

bool TubeBuffer::setColors(const RingColor& colourOf, std::vector<double> stamp) {
  // The old colours go before anything can fail, so a false return never leaves the previous
  // colouring in place.
  releaseColors();
  QOpenGLFunctions* gl = functions();
  if (gl == nullptr || !built()) return false;
  // Counts what build() laid out: 3 rings of 8 points make 32 vertices, 384 bytes of colour. A
  // tube with ringPoints_ above 0 has at least two rings, so the subtraction cannot wrap.
  std::uint64_t vertices = 0;
  for (std::size_t t = 0; t < ringPoints_.size(); ++t)
    if (ringPoints_[t] > 0) vertices += 2 * ringPoints_[t] * (ringCounts_[t] - 1);
  if (!fitsInMemory(vertices * 3 * sizeof(GLfloat))) return false;
  while (glGetError() != GL_NO_ERROR) {
  }
  bool ok = true;
  std::vector<GLfloat> data;
  // A byte as glColor3ubv takes it: drivers may convert bytes of a colour array otherwise,
  // which moves a pixel here and there by one step.
  const auto put = [&data](const GLubyte* c) {
    for (int i = 0; i < 3; ++i) data.push_back(static_cast<GLfloat>(c[i]) / 255.0f);
  };
  for (Chunk& chunk : chunks_) {
    data.clear();
    // The vertices in the order build() laid them out.
    for (std::size_t t = chunk.firstTube; t < chunk.firstTube + chunk.tubes; ++t) {
      for (std::size_t k = 0; ringPoints_[t] > 0 && k + 1 < ringCounts_[t]; ++k) {
        const GLubyte* next = colourOf(t, k + 1);
        const GLubyte* here = colourOf(t, k);
        // One colour serves a whole ring, and the two alternate as the strip's vertices do;
        // swapping them would shift the colours by a ring.
        for (std::size_t j = 0; j < ringPoints_[t]; ++j) {
          put(next);
          put(here);
        }
      }
    }
    gl->glGenBuffers(1, &chunk.colors);
    gl->glBindBuffer(GL_ARRAY_BUFFER, chunk.colors);
    gl->glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(GLfloat)), data.data(), GL_STATIC_DRAW);
    ok = glGetError() == GL_NO_ERROR;
    if (!ok) break;
  }
  gl->glBindBuffer(GL_ARRAY_BUFFER, 0);
  if (!ok) {
    releaseColors();
    return false;
  }
  // Set only once every chunk has its colours, since drawStrips() binds the colour buffer of each
  // chunk without checking it.
  colored_ = true;
  colorStamp_ = std::move(stamp);
  return true;
}

void TubeBuffer::draw() const { drawStrips(false); }

void TubeBuffer::drawColored() const {
  if (colored_) drawStrips(true);
}

void TubeBuffer::drawStrips(bool colored) const {
  QOpenGLFunctions* gl = functions();
  if (gl == nullptr || !built()) return;
  // drawWire's set-up for its tube pass, less point and line smoothing: they change no
  // triangle's pixels, but llvmpipe then takes a slower path for every primitive, which
  // costs the tube pass 1.6-2x.
  glEnable(GL_POLYGON_SMOOTH);
  glShadeModel(GL_SMOOTH);
  if (colored) {
    glEnableClientState(GL_COLOR_ARRAY);
  } else {
    glColor3d(kTubeColor.red, kTubeColor.green, kTubeColor.blue);  // drawWire's tube colour
  }
  glEnableClientState(GL_NORMAL_ARRAY);
  glEnableClientState(GL_VERTEX_ARRAY);
  constexpr GLsizei kStride = kFloatsPerVertex * sizeof(GLfloat);
  for (const Chunk& chunk : chunks_) {
    if (colored) {
      gl->glBindBuffer(GL_ARRAY_BUFFER, chunk.colors);
      // The pointer calls take the buffer bound at that moment, so each bind must come directly
      // before the pointers that read from it. Colours are tightly packed, hence stride 0.
      glColorPointer(3, GL_FLOAT, 0, nullptr);
    }
    gl->glBindBuffer(GL_ARRAY_BUFFER, chunk.buffer);
    glNormalPointer(GL_FLOAT, kStride, nullptr);
    glVertexPointer(3, GL_FLOAT, kStride, reinterpret_cast<const void*>(3 * sizeof(GLfloat)));
    // One call per strip: under llvmpipe this runs faster than glMultiDrawArrays.
    for (std::size_t s = 0; s < chunk.counts.size(); ++s) glDrawArrays(GL_TRIANGLE_STRIP, chunk.firsts[s], chunk.counts[s]);
  }
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  if (colored) glDisableClientState(GL_COLOR_ARRAY);
  // Left bound, this buffer would make later code that passes plain memory pointers have them read
  // as offsets into it.
  gl->glBindBuffer(GL_ARRAY_BUFFER, 0);
  glDisable(GL_POLYGON_SMOOTH);
}

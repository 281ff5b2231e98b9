#pragma once

#include <QString>

#include <cstdint>

// Whether this process can draw with desktop OpenGL: a context is created and made current on
// an offscreen surface, and cleared once (the application object must exist). On false,
// `reason` says why in a few words: no context (no driver, or one that could not be loaded,
// as under a memory limit too low for it), only OpenGL ES, or no current context.
// `contextBytes`, when given, receives the address space the context took while it lived,
// which every further context of this driver (each viewer's, the window's) takes again: its
// threads' stacks and its buffers. What the driver maps once stays mapped and is not counted.
// Under a memory limit too low to load the driver (kDriverLoadBytes), nothing is tried: a driver
// that runs out of memory while it loads crashes or hangs rather than fail.
bool openGlUsable(QString& reason, std::uint64_t* contextBytes = nullptr);

// What loading the GL driver takes at most: Mesa's llvmpipe maps its LLVM, its rasteriser
// threads and their tiles, about 230 MiB.
constexpr std::uint64_t kDriverLoadBytes = std::uint64_t{256} << 20;
// What a window of one viewer takes at the least once the driver is loaded, before any model:
// its backing store, the viewer's frame buffers and the driver's first frame.
constexpr std::uint64_t kWindowBytes = std::uint64_t{112} << 20;

// "the memory limit leaves 75 MiB, too little for WHAT (about 112 MiB)", or empty when at
// least `needed` bytes are available.
QString tooLittleMemoryFor(const QString& what, std::uint64_t needed);

// Memory a view of `width` x `height` pixels takes beyond its GL context: its frame buffers
// and an image of it.
std::uint64_t viewFrameBytes(int width, int height);

// The GL driver's working memory while it draws a frame of many lines, taken once: its scene
// memory is reused from frame to frame and from viewer to viewer.
constexpr std::uint64_t kDriverFrameBytes = std::uint64_t{160} << 20;

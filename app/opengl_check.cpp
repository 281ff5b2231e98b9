#include "opengl_check.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "memory_budget.h"

namespace {

// Address space each of Mesa's llvmpipe rasteriser threads takes: its stack and its share of
// the tiles.
constexpr std::uint64_t kDriverThreadBytes = std::uint64_t{16} << 20;

// Under an address-space limit, lets the software driver's threads take at most an eighth of
// it (at least one thread), unless LP_NUM_THREADS says how many already. By default it starts
// one per core, which on a many-core machine is most of a limit of a few hundred MiB, and it
// crashes rather than fail when one cannot start. Other drivers ignore the variable.
void fitDriverThreadsToAddressSpace() {
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return;
  if (std::getenv("LP_NUM_THREADS") != nullptr) return;
  const std::uint64_t threads =
      std::clamp<std::uint64_t>(static_cast<std::uint64_t>(limit.rlim_cur) / 8 / kDriverThreadBytes, 1, 64);
  setenv("LP_NUM_THREADS", std::to_string(threads).c_str(), 0);
}

// A context made current on its own offscreen surface and cleared once; false with the reason.
struct ProbeContext {
  QOpenGLContext context;
  QOffscreenSurface surface;

  bool start(QString& reason) {
    const QString platform = QGuiApplication::platformName();
    if (!context.create()) {
      reason = QStringLiteral("no OpenGL context on platform '%1'").arg(platform);
      if (platform != QLatin1String("xcb")) reason += QStringLiteral("; run it on an X display, or under xvfb-run -a");
      return false;
    }
    if (context.isOpenGLES()) {
      reason = QStringLiteral("the OpenGL context is OpenGL ES; drawing needs desktop OpenGL");
      return false;
    }
    // Made current and cleared once: creating a context alone does not show that the driver
    // can draw, nor start its threads. (A context that is created and destroyed without ever
    // being current also leaves Mesa's libLLVM in a state that crashes the leak checker of
    // sanitized builds now and then.)
    surface.setFormat(context.format());
    surface.create();
    if (!context.makeCurrent(&surface)) {
      reason = QStringLiteral("cannot make an OpenGL context current on platform '%1'").arg(platform);
      return false;
    }
    QOpenGLFunctions* gl = context.functions();
    gl->glClear(GL_COLOR_BUFFER_BIT);
    gl->glFinish();
    return true;
  }
};

}  // namespace

QString tooLittleMemoryFor(const QString& what, std::uint64_t needed) {
  const std::uint64_t available = availableMemoryBytes();
  if (available >= needed) return QString();
  return QStringLiteral("the memory limit leaves %1 MiB, too little for %2 (about %3 MiB)")
      .arg(available >> 20)
      .arg(what)
      .arg(needed >> 20);
}

bool openGlUsable(QString& reason, std::uint64_t* contextBytes) {
  fitDriverThreadsToAddressSpace();
  reason = tooLittleMemoryFor(QStringLiteral("the OpenGL driver"), kDriverLoadBytes);
  if (!reason.isEmpty()) return false;
  ProbeContext first;
  if (!first.start(reason)) return false;
  first.context.doneCurrent();
  if (contextBytes == nullptr) return true;
  // The first context also loads the driver; a second one shows what each further one takes.
  const std::uint64_t before = mappedBytes();
  ProbeContext second;
  if (!second.start(reason)) return false;
  const std::uint64_t after = mappedBytes();
  second.context.doneCurrent();
  *contextBytes = after > before ? after - before : 0;
  return true;
}

std::uint64_t viewFrameBytes(int width, int height) {
  // Colour and depth, front and back, and an image: five times four bytes a pixel.
  const std::uint64_t pixels = static_cast<std::uint64_t>(std::max(0, width)) * static_cast<std::uint64_t>(std::max(0, height));
  return 20 * pixels;
}

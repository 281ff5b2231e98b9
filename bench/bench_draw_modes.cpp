// Time of one draw() of a loaded SubViewer in each view mode, as a ratio to the plain draw()
// of the same wire in the same context, at 1k, 10k and 100k input points; and the tube pass
// of drawWire (immediate mode) beside the same strips drawn from the vertex buffers that tube
// mode draws from (TubeBuffer), with a check that both give the same pixels. Needs an X
// server: run under xvfb-run -a -s "-screen 0 1600x1200x24".
//
//   bench_draw_modes [input points ...]      (default 1000 10000 100000)
//
// Every figure is a median of frames that alternate between the variants; each frame ends
// with glFinish() before the clock stops.
#include <QApplication>
#include <QImage>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench_summary.h"
#include "bench_viewer.h"
#include "bench_wires.h"
#include "memory_budget.h"
#include "styled_drawing.h"
#include "tube_buffer.h"
#include "computed_values.h"
#include "wire_model.h"
#include "wire_settings.h"

namespace {

struct Mode {
  const char* name;
  ViewStyle style;
  double target;  // largest ratio to the plain draw(); 0: measured only
};

std::vector<Mode> modes() {
  const auto with = [](auto change) {
    ViewStyle style;
    change(style);
    return style;
  };
  return {
      {"color by curve", with([](ViewStyle& s) { s.coloring = CurveColoring::curve; }), 1.2},
      {"color by direction", with([](ViewStyle& s) { s.coloring = CurveColoring::direction; }), 1.2},
      {"depth cue", with([](ViewStyle& s) { s.depthCue = true; }), 1.2},
      {"control points", with([](ViewStyle& s) { s.controlPoints = true; }), 0},
      {"labels", with([](ViewStyle& s) { s.labels = true; }), 0},
      {"tubes", with([](ViewStyle& s) { s.tubes = true; }), 0},
      // Colour by value: the samples' own values on the colour scale (its range resolved
      // below), the colour bar drawn.
      {"color by value (arc length)", with([](ViewStyle& s) {
         s.coloring = CurveColoring::value;
         s.scale.value = "arc-length";
         s.scale.colorBar = true;
       }), 1.2},
      {"color by value (distance)", with([](ViewStyle& s) {
         s.coloring = CurveColoring::value;
         s.scale.value = "distance:other";
         s.scale.colorBar = true;
       }), 1.2},
      {"color by value (curvature), tubes", with([](ViewStyle& s) {
         s.coloring = CurveColoring::value;
         s.scale.value = "curvature";
         s.tubes = true;
       }), 0},
  };
}

// The limit of drawing the tube strips from memory on the device: every strip's 98 vertices in
// one array buffer, in drawWire's order, a normal and a position each, one glDrawArrays per strip.
class StripArrays {
 public:
  explicit StripArrays(const WireModel& wire) {
    QOpenGLFunctions* gl = QOpenGLContext::currentContext()->functions();
    std::size_t vertices = 0;
    for (const TubeMesh& tube : wire.tubes)
      for (std::size_t k = 0; k + 1 < tube.contours.size(); ++k) vertices += 2 * tube.contours[k + 1].size();
    gl->glGenBuffers(1, &buffer_);
    gl->glBindBuffer(GL_ARRAY_BUFFER, buffer_);
    while (glGetError() != GL_NO_ERROR) {
    }
    gl->glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices * 6 * sizeof(GLfloat)), nullptr, GL_STATIC_DRAW);
    // llvmpipe refuses a buffer of 4 GiB or more; the limit is then not measured.
    refused_ = glGetError() != GL_NO_ERROR;
    // Tube by tube, so that no second copy of all strips is held in the process.
    std::vector<GLfloat> data;
    std::size_t at = 0;
    for (const TubeMesh& tube : wire.tubes) {
      data.clear();
      for (std::size_t k = 0; k + 1 < tube.contours.size(); ++k) {
        firsts_.push_back(static_cast<GLint>(at + data.size() / 6));
        counts_.push_back(static_cast<GLsizei>(2 * tube.contours[k + 1].size()));
        for (std::size_t j = 0; j < tube.contours[k + 1].size(); ++j) {
          for (const std::size_t ring : {k + 1, k}) {
            const Vec3f& n = tube.normals[ring][j];
            const Vec3f& p = tube.contours[ring][j];
            data.insert(data.end(), {n.x, n.y, n.z, p.x, p.y, p.z});
          }
        }
      }
      gl->glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(at * 6 * sizeof(GLfloat)),
                          static_cast<GLsizeiptr>(data.size() * sizeof(GLfloat)), data.data());
      at += data.size() / 6;
    }
    gl->glBindBuffer(GL_ARRAY_BUFFER, 0);
  }
  bool refused() const { return refused_; }
  ~StripArrays() { QOpenGLContext::currentContext()->functions()->glDeleteBuffers(1, &buffer_); }

  void draw() const {
    QOpenGLFunctions* gl = QOpenGLContext::currentContext()->functions();
    glColor3d(kTubeColor.red, kTubeColor.green, kTubeColor.blue);
    gl->glBindBuffer(GL_ARRAY_BUFFER, buffer_);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_VERTEX_ARRAY);
    glNormalPointer(GL_FLOAT, 6 * sizeof(GLfloat), nullptr);
    glVertexPointer(3, GL_FLOAT, 6 * sizeof(GLfloat), reinterpret_cast<const void*>(3 * sizeof(GLfloat)));
    for (std::size_t s = 0; s < firsts_.size(); ++s) glDrawArrays(GL_TRIANGLE_STRIP, firsts_[s], counts_[s]);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    gl->glBindBuffer(GL_ARRAY_BUFFER, 0);
  }

 private:
  GLuint buffer_ = 0;
  bool refused_ = false;
  std::vector<GLint> firsts_;
  std::vector<GLsizei> counts_;
};

class ModeViewer : public bench::TimedViewer {
 public:
  double timeStyled(const ViewStyle& s) {
    style = s;
    const double seconds = timeDraw();
    style = ViewStyle{};
    return seconds;
  }

  // The tube mode's frame with its strips drawn by `strips`: drawWire's tube pass or the buffer.
  double timeTubeFrame(const std::function<void()>& strips) {
    makeCurrent();
    glFinish();
    const auto start = std::chrono::steady_clock::now();
    frameWith(strips);
    glFinish();
    return bench::secondsSince(start);
  }

  QImage tubePixels(const std::function<void()>& strips) {
    makeCurrent();
    frameWith(strips);
    glFinish();
    QImage image(width(), height(), QImage::Format_RGBA8888);
    glReadPixels(0, 0, width(), height(), GL_RGBA, GL_UNSIGNED_BYTE, image.bits());
    return image;
  }

 private:
  // The state drawStyledWire sets for tubes, around `strips`.
  void frameWith(const std::function<void()>& strips) {
    glEnable(GL_MULTISAMPLE);
    glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_POLYGON_SMOOTH);
    glShadeModel(GL_SMOOTH);
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    glEnable(GL_COLOR_MATERIAL);
    glEnable(GL_LIGHT0);
    glEnable(GL_LIGHTING);
    strips();
    glDisable(GL_LIGHTING);
    glDisable(GL_POLYGON_SMOOTH);
    glDisable(GL_MULTISAMPLE);
  }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const std::vector<std::size_t> sizes = bench::inputSizes(argc, argv);
  const std::vector<Mode> list = modes();

  std::printf("One draw() of a loaded SubViewer (800 x 600) in each view mode beside the plain draw() of the same wire, same context, median of N frames\n\n");
  std::printf("| input points | samples | mode | frames | mode ms | plain ms | mode / plain | target |\n");
  std::printf("|---:|---:|---|---:|---:|---:|---:|---|\n");
  std::fflush(stdout);

  bench::Summary summary;
  std::vector<std::string> tubeRows;
  std::vector<std::string> valueTubeRows;
  for (const std::size_t points : sizes) {
    // The model with its tubes, and two buffers of its tube strips beside it (each about twice
    // the tubes' rings and normals).
    const double need = bench::kModelBytesPerPoint * static_cast<double>(points) * 5.0 + 512.0 * 1024 * 1024;
    if (!bench::fitsOrSkip(points, "the wire and its tube buffer need", need, static_cast<double>(availableMemoryBytes()), 8))
      continue;
    auto viewer = std::make_unique<ModeViewer>();
    viewer->setWire(WireModel(bench::makeWire(points, 1), {}, kSamplesPerSegment, kWireParameter));
    viewer->sourcePath = QStringLiteral("bench.cve");
    const std::size_t samples = bench::sampleCount(viewer->wire);
    // The values of the value modes: 4 bytes a sample each, worked out before the frames.
    for (const char* key : {"arc-length", "curvature"})
      viewer->setValues(measureValues(key, viewer->wire.polylines, kSamplesPerSegment, ""));
    viewer->setValues(distanceValues(viewer->wire.polylines, bench::makeWire(points, 2), kSamplesPerSegment, "other",
                                     "other", ""));
    viewer->resize(800, 600);
    viewer->show();
    if (!QTest::qWaitForWindowExposed(viewer.get())) {
      std::fprintf(stderr, "bench_draw_modes: the viewer window was never exposed (no X server?)\n");
      return 1;
    }
    viewer->repaint();
    QCoreApplication::processEvents();

    for (Mode mode : list) {
      if (const NamedValues* values = viewer->valuesFor(mode.style.scale.value))
        automaticRange(values->samples.values, mode.style.scale.low, mode.style.scale.high);
      const double first = viewer->timeDraw() + viewer->timeStyled(mode.style);
      const int frames = mode.style.tubes ? 3 : bench::framesFor(first / 2, 1.5, 5, 101);
      std::vector<double> plain, styled;
      for (int f = 0; f < frames; ++f) {
        if (f % 2 == 0) {
          plain.push_back(viewer->timeDraw());
          styled.push_back(viewer->timeStyled(mode.style));
        } else {
          styled.push_back(viewer->timeStyled(mode.style));
          plain.push_back(viewer->timeDraw());
        }
      }
      const double p = bench::median(plain), m = bench::median(styled), ratio = m / p;
      char target[64] = "measured";
      if (mode.target > 0) std::snprintf(target, sizeof target, "<= %.1f: %s", mode.target, ratio <= mode.target ? "met" : "not met");
      std::printf("| %zu | %zu | %s | %d | %.2f | %.2f | %.3f | %s |\n", points, samples, mode.name, frames, m * 1e3, p * 1e3,
                  ratio, target);
      std::fflush(stdout);
      summary.add(std::string(mode.name) + " draw()", points, ratio, "plain draw()",
                  mode.target > 0 ? bench::atMost(mode.target) : bench::Target{});
    }

    // Tubes coloured by value beside tube mode's own frame, alternating, the tube buffers
    // kept between them (the first frames build them and their colours).
    {
      Mode tubes = list[0];
      Mode valued = list[0];
      for (const Mode& mode : list) {
        if (std::string(mode.name) == "tubes") tubes = mode;
        if (std::string(mode.name) == "color by value (curvature), tubes") valued = mode;
      }
      if (const NamedValues* values = viewer->valuesFor(valued.style.scale.value))
        automaticRange(values->samples.values, valued.style.scale.low, valued.style.scale.high);
      const auto frame = [&viewer](const ViewStyle& s) {
        viewer->style = s;
        return viewer->timeDraw();
      };
      frame(tubes.style);
      frame(valued.style);
      std::vector<double> plainTubes, valuedTubes;
      for (int f = 0; f < 5; ++f) {
        if (f % 2 == 0) {
          plainTubes.push_back(frame(tubes.style));
          valuedTubes.push_back(frame(valued.style));
        } else {
          valuedTubes.push_back(frame(valued.style));
          plainTubes.push_back(frame(tubes.style));
        }
      }
      viewer->style = ViewStyle{};
      const double t = bench::median(plainTubes), v = bench::median(valuedTubes);
      char row[256];
      std::snprintf(row, sizeof row, "| %zu | %.1f | %.1f | %.3f | %s |", points, v * 1e3, t * 1e3, v / t,
                    v / t <= 1.2 ? "met" : "not met");
      valueTubeRows.push_back(row);
      summary.add("color by value tubes", points, v / t, "tube mode", bench::atMost(1.2));
    }

    // Tube pass: immediate mode against the same strips from buffers, same state.
    viewer->makeCurrent();
    TubeBuffer buffer;
    if (!buffer.build(viewer->wire)) {
      std::fprintf(stderr, "bench_draw_modes: no tube buffer for %zu points\n", points);
      continue;
    }
    const WireModel& wire = viewer->wire;
    std::vector<double> im, tb, sa;
    bool samePixels = false;
    bool limitRefused = false;
    {
      const StripArrays arrays(wire);
      limitRefused = arrays.refused();
      const auto immediate = [&wire] { wire.drawWire(false, true, false, -1, -1, QColor(0, 0, 0)); };
      const auto buffered = [&buffer] { buffer.draw(); };
      const auto limit = [&arrays] {
        if (!arrays.refused()) arrays.draw();
      };
      const QImage reference = viewer->tubePixels(immediate);
      samePixels = reference == viewer->tubePixels(buffered) && (limitRefused || reference == viewer->tubePixels(limit));
      for (int f = 0; f < 5; ++f) {
        if (f % 2 == 0) {
          im.push_back(viewer->timeTubeFrame(immediate));
          tb.push_back(viewer->timeTubeFrame(buffered));
          sa.push_back(viewer->timeTubeFrame(limit));
        } else {
          sa.push_back(viewer->timeTubeFrame(limit));
          tb.push_back(viewer->timeTubeFrame(buffered));
          im.push_back(viewer->timeTubeFrame(immediate));
        }
      }
    }
    const double i = bench::median(im), b = bench::median(tb), a = bench::median(sa);
    char row[256];
    if (limitRefused) {
      std::snprintf(row, sizeof row, "| %zu | %.1f | refused by the driver | %.1f | | | %s |", points, i * 1e3, b * 1e3,
                    samePixels ? "yes" : "no");
    } else {
      std::snprintf(row, sizeof row, "| %zu | %.1f | %.1f | %.1f | %.3f | %.3f | %s |", points, i * 1e3, a * 1e3, b * 1e3, i / a,
                    b / a, samePixels ? "yes" : "no");
    }
    tubeRows.push_back(row);
    if (!limitRefused) {
      // Above the target the tube pass is worth drawing from buffers, which tube mode does.
      summary.add("tube pass, immediate mode", points, i / a, "strips from a vertex buffer", bench::atMost(1.5));
      summary.add("tube mode's buffers", points, b / a, "strips from a vertex buffer");
    }
    summary.add("tube pass, immediate mode", points, i / b, "tube mode's buffers");
    buffer.release();
  }

  std::printf("\nTube pass of drawWire (immediate mode) and tube mode's buffers (TubeBuffer, 256 MiB each) beside the same strips from one\n"
              "vertex buffer (98 vertices per strip, one glDrawArrays each), same lit state, median of 5 frames\n\n");
  std::printf("| input points | immediate ms | strip buffer ms | TubeBuffer ms | immediate / strip buffer (target <= 1.5) | TubeBuffer / strip buffer | same pixels |\n");
  std::printf("|---:|---:|---:|---:|---:|---:|---|\n");
  for (const std::string& row : tubeRows) std::printf("%s\n", row.c_str());
  std::printf("\nTubes coloured by value (curvature) beside tube mode, both from the tube buffers kept between frames, median of 5 frames each, alternating\n\n");
  std::printf("| input points | value tubes ms | tubes ms | value tubes / tubes | target <= 1.2 |\n");
  std::printf("|---:|---:|---:|---:|---|\n");
  for (const std::string& row : valueTubeRows) std::printf("%s\n", row.c_str());
  summary.print();
  return 0;
}

// Time of one draw() of a loaded SubViewer, per vertex, beside the bare immediate-mode loop over
// the same vertices in the same OpenGL context, at 1k, 10k and 100k input points. Needs an X
// server: run under xvfb-run -a -s "-screen 0 1600x1200x24".
//
//   bench_draw [input points ...]      (default 1000 10000 100000)
//
// Each figure is the median of several frames; draw() and the bare loop alternate so that any
// drift hits both alike. Every frame ends with glFinish() before the clock stops.
#include <QApplication>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

#include "bench_summary.h"
#include "bench_viewer.h"
#include "bench_wires.h"
#include "memory_budget.h"
#include "wire_model.h"
#include "wire_settings.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const std::vector<std::size_t> sizes = bench::inputSizes(argc, argv);

  std::printf("One draw() of a loaded SubViewer (800 x 600) beside the bare glBegin/glVertex3d/glEnd loop, same context, median of N frames\n");
  std::fflush(stdout);

  std::vector<double> perVertex, counts, drawTimes;
  bench::Summary summary;
  for (const std::size_t points : sizes) {
    // Skip a size whose model does not fit, and say so.
    const double need = bench::kModelBytesPerPoint * static_cast<double>(points) * 1.1 + 256.0 * 1024 * 1024;
    if (!bench::fitsOrSkip(points, "the wire needs", need, static_cast<double>(availableMemoryBytes()), 13)) continue;
    auto viewer = std::make_unique<bench::TimedViewer>();
    viewer->setWire(WireModel(bench::makeWire(points, 1), {}, kSamplesPerSegment, kWireParameter));
    const std::size_t vertices = bench::sampleCount(viewer->wire);
    viewer->resize(800, 600);
    viewer->show();
    if (!QTest::qWaitForWindowExposed(viewer.get())) {
      std::fprintf(stderr, "bench_draw: the viewer window was never exposed (no X server?)\n");
      return 1;
    }
    // The first paint runs init() and loads the camera matrices that draw() then uses.
    viewer->repaint();
    QCoreApplication::processEvents();
    if (points == sizes.front()) {
      viewer->finish();
      std::printf("OpenGL: %s, %s\n\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)),
                  reinterpret_cast<const char*>(glGetString(GL_VERSION)));
      std::printf("| input points | vertices | frames | draw() ms | bare ms | bare, colour in strip ms | bare, no smoothing ms | repaint() ms | draw() ns/vertex | bare ns/vertex | draw / bare (target <= 1.2) | draw / bare colour in strip | draw / bare no smoothing |\n");
      std::printf("|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    }

    const double first = viewer->timeDraw() + viewer->timeBare(bench::TimedViewer::Bare::SameState);
    const int frames = bench::framesFor(first / 2, 1.0, 7, 200);
    std::vector<double> draw, bare, colour, plain, repaint;
    for (int f = 0; f < frames; ++f) {
      // Every other frame runs the four in reverse order, so no variant always follows another.
      const auto drawFrame = [&] { draw.push_back(viewer->timeDraw()); };
      const auto bareFrame = [&] { bare.push_back(viewer->timeBare(bench::TimedViewer::Bare::SameState)); };
      const auto colourFrame = [&] { colour.push_back(viewer->timeBare(bench::TimedViewer::Bare::ColourEach)); };
      const auto plainFrame = [&] { plain.push_back(viewer->timeBare(bench::TimedViewer::Bare::Plain)); };
      if (f % 2 == 0) {
        drawFrame();
        bareFrame();
        colourFrame();
        plainFrame();
      } else {
        plainFrame();
        colourFrame();
        bareFrame();
        drawFrame();
      }
      if (f < 3) repaint.push_back(viewer->timeRepaint());
    }
    const double d = bench::median(draw), b = bench::median(bare), c = bench::median(colour), p = bench::median(plain);
    const double n = static_cast<double>(vertices);
    perVertex.push_back(d / n);
    counts.push_back(n);
    drawTimes.push_back(d);
    std::printf("| %zu | %zu | %d | %.2f | %.2f | %.2f | %.2f | %.2f | %.1f | %.1f | %.3f | %.3f | %.3f |\n", points, vertices,
                frames, d * 1e3, b * 1e3, c * 1e3, p * 1e3, bench::median(repaint) * 1e3, d / n * 1e9, b / n * 1e9, d / b,
                d / c, d / p);
    std::fflush(stdout);
    summary.add("draw()", points, d / b, "bare loop", bench::atMost(1.2));
    summary.add("draw()", points, d / c, "bare loop, colour in strip");
    summary.add("draw()", points, d / p, "bare loop, no smoothing");
  }

  std::printf("\nThe bare loop sets the state draw() sets (multisampling, blending, point/line/polygon smoothing),\n"
              "clears the same way and sends the same samples with one glColor3d before all strips; \"colour in\n"
              "strip\" sets the colour inside every strip as drawWire does; \"no smoothing\" draws them with blending and\n"
              "smoothing off, which shows what the picture's smoothing costs in the rasteriser. repaint() is a\n"
              "whole frame through the toolkit (camera set-up, draw(), composition into the window).\n");
  if (perVertex.size() >= 2) {
    std::printf("Scaling: draw() %.1f ns/vertex at the smallest size, %.1f at the largest (%.2fx).\n", perVertex.front() * 1e9,
                perVertex.back() * 1e9, perVertex.back() / perVertex.front());
    for (std::size_t i = 1; i < counts.size(); ++i) {
      std::printf("Scaling: each further vertex from %.0f to %.0f vertices costs %.1f ns (the rest is the frame's fixed cost).\n",
                  counts[i - 1], counts[i], (drawTimes[i] - drawTimes[i - 1]) / (counts[i] - counts[i - 1]) * 1e9);
    }
  }
  summary.print();
  return 0;
}

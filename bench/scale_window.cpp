// The window side of the scaling benchmark: the program's own main window, started fresh, loads
// a file as the command line does (one viewer, or the same file four times: a 2 x 2 grid of
// coupled viewers) and is driven with real mouse events. bench_scale runs it once per size and
// setting and reads its report; alone it needs an X server (xvfb-run).
//
//   scale_window --report PATH [--frame-log PATH] [--grid] [--effects] [--region] [--start NS] [--moves N] FILE
//
// --start is the steady-clock time (CLOCK_MONOTONIC, ns) at which the caller started this
// process, so the first picture counts the program's start too. The report holds one
// "key value" line per figure, times in seconds:
//   first_picture    end of the first frame that showed curves, from the start (a resize's
//                    placeholder shows none)
//   first_share, first_vertices   the share of the curves and the vertices that frame drew
//   on_its_own       1 if that frame came without any input, 0 if it took a click
//   settled          end of the first paint after which every viewer shows its full picture
//                    (every curve at full detail: a wire model's every frame, the rasteriser's
//                    once refinement is done); settled_reached_detail 0 if that never came
//   move_median, move_max, moves   one mouse move with the left button held in viewer 0
//                    until every viewer has drawn a frame after it
//   moving_frame_median, moving_vertices, moving_share   the frames the moves drew, as the
//                    viewers record them: their own time (s), vertices and share of the curves
//   stop_to_detail   from the button's release until every viewer shows full detail again;
//                    the last move's time when nothing was drawn after the release
//   full_vertices, full_curves, slices, settled_log_ms   with --frame-log: the refinement after
//                    the drag, per viewer (its slices' vertices and curves added up: the full
//                    picture) and the viewers' own time from the camera stopping to full detail
//                    (the longest); the log itself is the viewers' WIREVIEWER_FRAME_LOG output
//   update_median    update() in every viewer until all have drawn (the camera unchanged)
//   frame_max        the longest single paint of any viewer
//   framed_picture   after the framing key, the slowest paint of every viewer, added up
//   slow             1 when that took so long that the drag was left out
//   curves, points   what the viewers hold (all of them together)
//   compact_stores   how many viewers hold their set in a compact store (the large-set path)
//   model_samples    the samples of the viewers' wire models: the vertices each of their frames
//                    draws (0 for a large set drawn from its store)
//   rss, hwm, rss_file, rss_anon   /proc/self/status after all that, bytes
//   effects_on, effects_stop_to_detail, effects_moving_frame_median, effects_move_median
//                    with --effects, after all that: View's Smooth Lines, Halos, Transparency
//                    and Ambient Occlusion turned on, from then until every viewer shows its
//                    figure; then the same drag again, until every viewer shows the figure of
//                    its new view after the release
//   region_*         with --region, instead of the camera's drag: Dissection's Include Sphere
//                    added through its QAction, then dragged in viewer 0 as a person drags a
//                    region (the pointer moved onto it, which makes it grab the mouse, then a
//                    left drag), N moves, each until viewer 0 drew after it:
//     region_grabbed            1 if the region took the mouse before the press
//     region_moved              the moves after which the region's middle was elsewhere
//     region_move_median, region_move_max   from the move event until the frame was drawn
//     region_handler_median     the move event's own handling (the filter runs in it)
//     region_frame_median, region_frame_max  the frames' own time (the viewer's record)
//     region_paint_median       the paints' time, their OpenGL work finished
//     region_vertices, region_share, region_shown_median   what the frames drew and the curves
//                    the dissection shows after each move
//     region_outline_frames     the share of the moves' frames whose pixels show the outline
//     region_ring_median, region_control_median   the share of the sphere's projected circle
//                    (72 points) where a pixel within 2 of it has the include outline's colour,
//                    and the same on a circle 1.5 times as large (no outline there: what the
//                    curves alone give)
//     region_settle     from the release until viewer 0 shows full detail again
// With SCALE_WINDOW_PAINTS set, every paint (viewer, size, curves, begin and end) goes to
// standard error as well.
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <QGLViewer/camera.h>

#include "bench_viewer.h"
#include "dissection_drawing.h"
#include "region_frame.h"
#include "group_viewer.h"
#include "sub_viewer.h"

namespace {

using Clock = std::chrono::steady_clock;
// Pictures of more than this many seconds (all viewers together) make a drag take many
// minutes: then only the load is measured.
constexpr double kSlowFrame = 20.0;
// A picture is a paint of a viewer at least this many pixels wide and high.
constexpr int kPictureSide = 64;

// Every paint of a SubViewer, timed: the filter runs the paint itself, then waits for the
// viewer's OpenGL work to finish.
class PaintLog : public QObject {
 public:
  struct Paint {
    SubViewer* viewer;
    Clock::time_point begin, end;
    std::size_t curves;
    QSize size;
    SubViewer::FrameRecord frame;  // what the viewer says its frame drew
    bool fullDetail;               // the picture on screen holds every curve at full detail
    double ring = -1, control = -1;  // the outline probe's figures (-1 when not probed)
  };
  std::vector<Paint> paints;
  // Reads the outline's pixels of this viewer's first region in each of its paints.
  SubViewer* probed = nullptr;

  // The paints after index `from` that came from `viewer` (any viewer when null).
  std::size_t countSince(std::size_t from, const SubViewer* viewer = nullptr) const {
    std::size_t n = 0;
    for (std::size_t i = from; i < paints.size(); ++i) n += viewer == nullptr || paints[i].viewer == viewer;
    return n;
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Paint) return false;
    auto* viewer = qobject_cast<SubViewer*>(watched);
    if (viewer == nullptr || inside_) return false;
    inside_ = true;
    const Clock::time_point begin = Clock::now();
    static_cast<QObject*>(viewer)->event(event);
    viewer->makeCurrent();
    glFinish();
    const bool full = !viewer->drawsWithRaster() || viewer->fullDetailShown();
    paints.push_back({viewer, begin, Clock::now(), viewer->curveCount(), viewer->size(), viewer->lastFrame(), full});
    if (viewer == probed) probeOutline(*viewer, paints.back());
    inside_ = false;
    return true;
  }

 private:
  bool inside_ = false;

  // The share of the first region's silhouette (a sphere's circle as the camera sees it) whose
  // pixels have the include outline's colour, and the same on a larger circle, read back from
  // the frame the paint just drew.
  static void probeOutline(SubViewer& viewer, Paint& paint) {
    const std::vector<Region>& regions = viewer.dissection().regions;
    if (regions.empty() || regions.front().shape != Region::Shape::sphere) return;
    const Region& r = regions.front();
    const qglviewer::Camera& camera = *viewer.camera();
    const qglviewer::Vec right = camera.rightVector(), up = camera.upVector();
    const double ratio = viewer.devicePixelRatioF();
    const int width = static_cast<int>(viewer.width() * ratio), height = static_cast<int>(viewer.height() * ratio);
    std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * 4);
    // makeCurrent() bound the viewer's own framebuffer, which holds the frame just drawn.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    while (glGetError() != GL_NO_ERROR) {
    }
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    if (glGetError() != GL_NO_ERROR) return;
    // The outline drawn strong (the region under the mouse) over whatever lies below: at most
    // a tenth of the colour below shows through.
    const int want[3] = {static_cast<int>(kIncludeColour.red * 255 + 0.5), static_cast<int>(kIncludeColour.green * 255 + 0.5),
                         static_cast<int>(kIncludeColour.blue * 255 + 0.5)};
    auto outlineAt = [&](int x, int y) {
      for (int dy = -2; dy <= 2; ++dy) {
        for (int dx = -2; dx <= 2; ++dx) {
          const int px = x + dx, py = height - 1 - (y + dy);
          if (px < 0 || py < 0 || px >= width || py >= height) continue;
          const unsigned char* p = &pixels[(static_cast<std::size_t>(py) * width + px) * 4];
          if (std::abs(p[0] - want[0]) <= 30 && std::abs(p[1] - want[1]) <= 30 && std::abs(p[2] - want[2]) <= 30) return true;
        }
      }
      return false;
    };
    auto share = [&](double scale) {
      int on = 0, seen = 0;
      const double pi = std::acos(-1.0);
      for (int j = 0; j < 72; ++j) {
        const double b = pi * j / 36, u = scale * r.radius * std::cos(b), v = scale * r.radius * std::sin(b);
        const qglviewer::Vec at(r.centre.x + u * right.x + v * up.x, r.centre.y + u * right.y + v * up.y,
                                r.centre.z + u * right.z + v * up.z);
        const qglviewer::Vec s = camera.projectedCoordinatesOf(at);
        const int x = static_cast<int>(std::lround(s.x * ratio)), y = static_cast<int>(std::lround(s.y * ratio));
        if (x < 0 || y < 0 || x >= width || y >= height) continue;
        ++seen;
        on += outlineAt(x, y) ? 1 : 0;
      }
      return seen == 0 ? -1.0 : static_cast<double>(on) / seen;
    };
    paint.ring = share(1.0);
    paint.control = share(1.5);
  }
};

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Runs the event loop for `spell` or until `done` holds; true if it held.
template <class F>
bool runUntil(F done, double limit) {
  const Clock::time_point end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(limit));
  while (!done()) {
    if (Clock::now() > end) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

// Runs the event loop until no viewer has painted for `quiet` seconds (or `limit` passed);
// the end of the last paint, or `since` if none came.
Clock::time_point settle(PaintLog& log, Clock::time_point since, double quiet, double limit) {
  const Clock::time_point end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(limit));
  for (;;) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const Clock::time_point last = log.paints.empty() ? since : std::max(since, log.paints.back().end);
    const Clock::time_point now = Clock::now();
    if (seconds(now - last) >= quiet || now > end) return last;
  }
}

// Runs the event loop until every viewer's last paint since `from` showed its full picture (or
// `limit` passed, or nothing painted for `quiet` seconds with refinement done, as a wire model's
// frames are always full); the end of the paint that completed it, or of the last paint.
Clock::time_point untilFullDetail(PaintLog& log, std::size_t from, const std::vector<SubViewer*>& viewers, Clock::time_point since,
                                  double limit, bool* reached) {
  const Clock::time_point end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(limit));
  for (;;) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    Clock::time_point last = since;
    bool all = true;
    for (const SubViewer* v : viewers) {
      const PaintLog::Paint* mine = nullptr;
      for (std::size_t i = log.paints.size(); i-- > from;) {
        if (log.paints[i].viewer == v) {
          mine = &log.paints[i];
          break;
        }
      }
      if (mine == nullptr || !mine->fullDetail) {
        all = false;
        break;
      }
      last = std::max(last, mine->end);
    }
    // Full detail stays: a short look that nothing else is drawn makes sure.
    if (all && seconds(Clock::now() - last) >= 0.3) {
      *reached = true;
      return last;
    }
    if (Clock::now() > end) {
      *reached = false;
      return log.paints.empty() ? since : std::max(since, log.paints.back().end);
    }
  }
}

bool allPaintedSince(const PaintLog& log, std::size_t from, const std::vector<SubViewer*>& viewers) {
  for (const SubViewer* v : viewers) {
    if (log.countSince(from, v) == 0) return false;
  }
  return true;
}

void send(QWidget* target, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
  QMouseEvent event(type, QPointF(at), QPointF(target->mapToGlobal(at)), button, held, Qt::NoModifier);
  QApplication::sendEvent(target, &event);
}

std::map<std::string, double> memoryStatus() {
  std::map<std::string, double> m;
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    for (const char* key : {"VmRSS", "VmHWM", "RssFile", "RssAnon"}) {
      const std::size_t n = std::strlen(key);
      if (line.compare(0, n, key) == 0 && line.size() > n && line[n] == ':') {
        m[key] = std::atof(line.c_str() + n + 1) * 1024.0;
      }
    }
  }
  return m;
}

// A drag in viewer 0: press, moves, release; each move until all viewers drew after it, then
// until all show full detail again. Its figures go into `out` under names starting `prefix`.
void drag(PaintLog& log, const std::vector<SubViewer*>& viewers, int moves, const std::string& prefix,
          std::map<std::string, double>& out) {
  SubViewer* sender = viewers.front();
  QPoint at(sender->width() / 2, sender->height() / 2);
  send(sender, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
  settle(log, Clock::now(), 0.5, 3600);
  std::vector<double> moveTimes;
  const std::size_t dragFrom = log.paints.size();
  const Clock::time_point dragStart = Clock::now();
  for (int e = 0; e < moves; ++e) {
    at += QPoint(e % 2 == 0 ? 6 : -4, 3);
    const std::size_t from = log.paints.size();
    const Clock::time_point t = Clock::now();
    send(sender, QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton);
    if (!runUntil([&] { return allPaintedSince(log, from, viewers); }, 3600)) break;
    moveTimes.push_back(seconds(Clock::now() - t));
    // A long drag of slow frames is cut short: two moves tell the frame time well enough.
    if (e >= 1 && seconds(Clock::now() - dragStart) > 20) break;
  }
  const Clock::time_point release = Clock::now();
  const std::size_t beforeRelease = log.paints.size();
  send(sender, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
  bool reached = false;
  const Clock::time_point detail = untilFullDetail(log, dragFrom, viewers, release, 3600, &reached);
  // Nothing drawn after the release: the last move's frame was already full detail.
  out[prefix + "stop_to_detail"] = log.paints.size() > beforeRelease || moveTimes.empty() ? seconds(detail - release) : moveTimes.back();
  out[prefix + "stop_reached_detail"] = reached ? 1 : 0;
  // What the moves' own frames drew and cost (the viewers' frame records, one per paint).
  std::vector<double> frameMs, vertices, shares;
  for (std::size_t i = dragFrom; i < beforeRelease; ++i) {
    const SubViewer::FrameRecord& f = log.paints[i].frame;
    if (std::strcmp(f.kind, "moving") != 0 && std::strcmp(f.kind, "wire") != 0) continue;
    frameMs.push_back(f.frameMs * 1e-3);
    vertices.push_back(static_cast<double>(f.vertices));
    shares.push_back(f.share);
  }
  out[prefix + "moving_frame_median"] = bench::median(frameMs);
  out[prefix + "moving_vertices"] = bench::median(vertices);
  out[prefix + "moving_share"] = bench::median(shares);
  out[prefix + "move_median"] = bench::median(moveTimes);
  out[prefix + "move_max"] = moveTimes.empty() ? 0 : *std::max_element(moveTimes.begin(), moveTimes.end());
  out[prefix + "moves"] = static_cast<double>(moveTimes.size());
}

// Dissection's Include Sphere through its QAction, then the region dragged in viewer 0: the
// pointer onto its middle (the region grabs the mouse), a left press, `moves` moves, the release.
void regionDrag(PaintLog& log, const std::vector<SubViewer*>& viewers, QAction* includeSphere, int moves,
                std::map<std::string, double>& out) {
  SubViewer* v = viewers.front();
  const std::size_t added = log.paints.size();
  includeSphere->trigger();
  bool reached = false;
  untilFullDetail(log, added, viewers, Clock::now(), 3600, &reached);
  const std::vector<Region>& regions = v->dissection().regions;
  out["region_count"] = static_cast<double>(regions.size());
  if (regions.empty() || v->regionFrame(0) == nullptr) return;
  auto middle = [&] {
    const Vec3d c = v->dissection().regions.front().middle();
    const qglviewer::Vec s = v->camera()->projectedCoordinatesOf(qglviewer::Vec(c.x, c.y, c.z));
    return QPoint(static_cast<int>(std::lround(s.x)), static_cast<int>(std::lround(s.y)));
  };
  QPoint at = middle();
  send(v, QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
  settle(log, Clock::now(), 0.5, 3600);
  out["region_grabbed"] = v->mouseGrabber() == static_cast<qglviewer::MouseGrabber*>(v->regionFrame(0)) ? 1 : 0;
  log.probed = v;
  send(v, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
  settle(log, Clock::now(), 0.5, 3600);
  std::vector<double> moveTimes, handlerTimes, frameTimes, paintTimes, vertices, shares, shown, rings, controls;
  double moved = 0, outlined = 0, probedFrames = 0;
  const Clock::time_point dragStart = Clock::now();
  for (int e = 0; e < moves; ++e) {
    // Across the view and a little up and down: the sphere sweeps through the curves.
    at += QPoint(4, e % 2 == 0 ? 2 : -2);
    const Vec3d before = v->dissection().regions.front().middle();
    const std::size_t from = log.paints.size();
    const Clock::time_point t = Clock::now();
    send(v, QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton);
    handlerTimes.push_back(seconds(Clock::now() - t));
    if (!runUntil([&] { return log.countSince(from, v) > 0; }, 3600)) break;
    moveTimes.push_back(seconds(Clock::now() - t));
    const Vec3d after = v->dissection().regions.front().middle();
    moved += before.x != after.x || before.y != after.y || before.z != after.z ? 1 : 0;
    shown.push_back(static_cast<double>(v->shownCurveCount()));
    for (std::size_t i = from; i < log.paints.size(); ++i) {
      const PaintLog::Paint& p = log.paints[i];
      if (p.viewer != v) continue;
      frameTimes.push_back(p.frame.frameMs * 1e-3);
      paintTimes.push_back(seconds(p.end - p.begin));
      vertices.push_back(static_cast<double>(p.frame.vertices));
      shares.push_back(p.frame.share);
      if (p.ring >= 0) {
        ++probedFrames;
        rings.push_back(p.ring);
        controls.push_back(p.control);
        outlined += p.ring >= 0.9 ? 1 : 0;
      }
      break;
    }
    if (e >= 1 && seconds(Clock::now() - dragStart) > 60) break;
  }
  const Clock::time_point release = Clock::now();
  const std::size_t beforeRelease = log.paints.size();
  send(v, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
  const Clock::time_point detail = untilFullDetail(log, beforeRelease, {v}, release, 3600, &reached);
  log.probed = nullptr;
  out["region_settle"] = log.paints.size() > beforeRelease ? seconds(detail - release) : 0;
  out["region_settle_reached_detail"] = reached ? 1 : 0;
  auto maxOf = [](const std::vector<double>& x) { return x.empty() ? 0 : *std::max_element(x.begin(), x.end()); };
  out["region_moves"] = static_cast<double>(moveTimes.size());
  out["region_moved"] = moved;
  out["region_move_median"] = bench::median(moveTimes);
  out["region_move_max"] = maxOf(moveTimes);
  out["region_handler_median"] = bench::median(handlerTimes);
  out["region_frame_median"] = bench::median(frameTimes);
  out["region_frame_max"] = maxOf(frameTimes);
  out["region_paint_median"] = bench::median(paintTimes);
  out["region_vertices"] = bench::median(vertices);
  out["region_share"] = bench::median(shares);
  out["region_shown_median"] = bench::median(shown);
  out["region_outline_frames"] = probedFrames > 0 ? outlined / probedFrames : -1;
  out["region_ring_median"] = bench::median(rings);
  out["region_control_median"] = bench::median(controls);
}

// update() in every viewer (the camera unchanged), then a drag in viewer 0: press, moves and
// release, each move until every viewer drew after it, and the wait for full detail.
void measureFrames(PaintLog& log, const std::vector<SubViewer*>& viewers, int moves, double frameSeconds,
                   std::map<std::string, double>& out) {
  std::vector<double> updates;
  // Three rounds, or one where frames take seconds.
  const int rounds = frameSeconds > 1 ? 1 : 3;
  for (int r = 0; r < rounds; ++r) {
    const std::size_t from = log.paints.size();
    const Clock::time_point t = Clock::now();
    for (SubViewer* v : viewers) v->update();
    if (!runUntil([&] { return allPaintedSince(log, from, viewers); }, 3600)) break;
    updates.push_back(seconds(Clock::now() - t));
    settle(log, Clock::now(), 0.5, 3600);
  }
  out["update_median"] = bench::median(updates);

  drag(log, viewers, moves, "", out);
}

// The last refinement of the frame log (WIREVIEWER_FRAME_LOG): the slices after the last frame
// drawn on a budget make the full picture, and each viewer's "settled" line says when it came.
struct FrameLogFigures {
  double fullVertices = -1, fullCurves = -1, settledMs = -1, slices = 0;
};

FrameLogFigures readFrameLog(const std::string& path, std::size_t viewers) {
  FrameLogFigures f;
  std::ifstream in(path);
  std::string line;
  double vertices = 0, curves = 0, slices = 0, settled = -1;
  auto field = [&](const char* key) {
    const std::size_t at = line.find(key);
    return at == std::string::npos ? 0.0 : std::atof(line.c_str() + at + std::strlen(key));
  };
  while (std::getline(in, line)) {
    if (line.rfind("frame ", 0) == 0 && (line.find(" moving ") != std::string::npos || line.find(" whole ") != std::string::npos)) {
      vertices = curves = slices = 0;
      settled = -1;
    } else if (line.rfind("frame ", 0) == 0 && line.find(" slice ") != std::string::npos) {
      vertices += field(" vertices=");
      curves += field(" curves=");
      ++slices;
    } else if (line.rfind("settled ", 0) == 0) {
      settled = std::max(settled, field(" ms="));
    }
  }
  if (slices > 0 && viewers > 0) {
    f.fullVertices = vertices / static_cast<double>(viewers);
    f.fullCurves = curves / static_cast<double>(viewers);
  }
  f.settledMs = settled;
  f.slices = slices;
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  std::string report, file, frameLog;
  bool grid = false;
  bool effects = false;
  bool region = false;
  int moves = 12;
  Clock::time_point start = Clock::now();
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--report" && i + 1 < argc) {
      report = argv[++i];
    } else if (a == "--frame-log" && i + 1 < argc) {
      frameLog = argv[++i];
    } else if (a == "--effects") {
      effects = true;
    } else if (a == "--region") {
      region = true;
    } else if (a == "--grid") {
      grid = true;
    } else if (a == "--moves" && i + 1 < argc) {
      moves = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--start" && i + 1 < argc) {
      start = Clock::time_point(std::chrono::nanoseconds(std::strtoll(argv[++i], nullptr, 10)));
    } else {
      file = a;
    }
  }
  if (report.empty() || file.empty()) {
    std::fprintf(stderr, "usage: scale_window --report PATH [--frame-log PATH] [--grid] [--effects] [--region] [--start NS] [--moves N] FILE\n");
    return 2;
  }

  // The viewers' own log of every frame and refinement slice, read back at the end.
  if (!frameLog.empty()) {
    qputenv("WIREVIEWER_FRAME_LOG", "1");
    if (std::freopen(frameLog.c_str(), "w", stderr) == nullptr) return 1;
  }
  int toolkitArgc = 1;
  char* toolkitArgv[] = {argv[0], nullptr};
  QApplication app(toolkitArgc, toolkitArgv);
  PaintLog log;
  app.installEventFilter(&log);
  groupViewer window;
  window.show();
  const QString path = QString::fromLocal8Bit(file.c_str());
  const QStringList paths = grid ? QStringList{path, path, path, path} : QStringList{path};
  // As main() does: the window is up first, the files load from the event loop.
  bool loaded = false;
  QTimer::singleShot(0, &window, [&] {
    window.loadFiles(paths);
    loaded = true;
  });
  std::map<std::string, double> out;
  auto firstPictureIndex = [&]() -> long {
    for (std::size_t i = 0; i < log.paints.size(); ++i) {
      const PaintLog::Paint& p = log.paints[i];
      // A viewer the layout has not given its place yet paints too, a few pixels large.
      // A resize's placeholder shows the background only; a frame that shows the last picture
      // again follows one that drew curves.
      const bool drew = p.frame.curves > 0 || std::strcmp(p.frame.kind, "shown") == 0;
      if (p.curves > 0 && drew && p.size.width() >= kPictureSide && p.size.height() >= kPictureSide) return static_cast<long>(i);
    }
    return -1;
  };
  if (!runUntil([&] { return loaded; }, 3600) || window.viewers.empty()) {
    std::fprintf(stderr, "scale_window: the load gave no viewer within the hour\n");
    return 1;
  }
  const std::vector<SubViewer*> viewers = window.viewers;
  // The first picture must come on its own; after a minute without one, a click in viewer 0
  // asks for it.
  const bool onItsOwn = runUntil([&] { return firstPictureIndex() >= 0; }, 60);
  if (!onItsOwn) {
    SubViewer* v = viewers.front();
    const QPoint at(v->width() / 2, v->height() / 2);
    send(v, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    send(v, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    runUntil([&] { return firstPictureIndex() >= 0; }, 3600);
  }
  const long first = firstPictureIndex();
  out["first_picture"] = first >= 0 ? seconds(log.paints[static_cast<std::size_t>(first)].end - start) : -1;
  out["on_its_own"] = onItsOwn ? 1 : 0;
  if (first >= 0) {
    const PaintLog::Paint& p = log.paints[static_cast<std::size_t>(first)];
    out["first_share"] = p.frame.share;
    out["first_vertices"] = static_cast<double>(p.frame.vertices);
  }
  bool reached = false;
  out["settled"] = seconds(untilFullDetail(log, 0, viewers, Clock::now(), 3600, &reached) - start);
  out["settled_reached_detail"] = reached ? 1 : 0;
  // The first picture's paints, added up: when they alone were slow, so is every picture after.
  double firstPicture = 0;
  for (long i = 0; i <= first; ++i) {
    const PaintLog::Paint& p = log.paints[static_cast<std::size_t>(i)];
    if (p.curves > 0) firstPicture += seconds(p.end - p.begin);
  }
  out["slow"] = first < 0 || firstPicture > kSlowFrame ? 1 : 0;
  out["framed_picture"] = firstPicture;
  if (out["slow"] == 0) {
    // The whole set in view, as the peers show it: the framing key in viewer 0 (all follow).
    const std::size_t from = log.paints.size();
    QKeyEvent press(QEvent::KeyPress, SubViewer::kFitKey, Qt::NoModifier);
    QApplication::sendEvent(viewers.front(), &press);
    QKeyEvent release(QEvent::KeyRelease, SubViewer::kFitKey, Qt::NoModifier);
    QApplication::sendEvent(viewers.front(), &release);
    bool framed = false;
    untilFullDetail(log, from, viewers, Clock::now(), 3600, &framed);
    // What one framed picture of every viewer costs: the slowest paint of each, added up.
    std::map<const SubViewer*, double> slowest;
    for (std::size_t i = from; i < log.paints.size(); ++i) {
      double& s = slowest[log.paints[i].viewer];
      s = std::max(s, seconds(log.paints[i].end - log.paints[i].begin));
    }
    double picture = 0;
    for (const auto& entry : slowest) picture += entry.second;
    out["framed_picture"] = picture;
    out["slow"] = picture > kSlowFrame ? 1 : 0;
    if (picture <= kSlowFrame && region) {
      regionDrag(log, viewers, window.includeSphereAction, moves, out);
    } else if (picture <= kSlowFrame) {
      measureFrames(log, viewers, moves, picture, out);
    }
    if (picture <= kSlowFrame && effects && !region) {
      const std::size_t before = log.paints.size();
      const Clock::time_point on = Clock::now();
      for (QAction* effect : {window.smoothLinesAction, window.halosAction, window.transparencyAction,
                              window.ambientOcclusionAction})
        effect->trigger();
      bool shown = false;
      out["effects_on"] = seconds(untilFullDetail(log, before, viewers, on, 3600, &shown) - on);
      drag(log, viewers, moves, "effects_", out);
    }
  }

  double frameMax = 0, curves = 0, points = 0, samples = 0, stores = 0;
  for (const PaintLog::Paint& p : log.paints) frameMax = std::max(frameMax, seconds(p.end - p.begin));
  for (const SubViewer* v : viewers) {
    curves += static_cast<double>(v->curveCount());
    if (!v->showsModel()) ++stores;
    points += static_cast<double>(v->store()->pointCount());
    for (const std::vector<Vec3d>& c : v->wire.samples) samples += static_cast<double>(c.size());
  }
  out["frame_max"] = frameMax;
  out["curves"] = curves;
  out["points"] = points;
  out["model_samples"] = samples;
  out["compact_stores"] = stores;
  const std::map<std::string, double> memory = memoryStatus();
  out["rss"] = memory.count("VmRSS") ? memory.at("VmRSS") : 0;
  out["hwm"] = memory.count("VmHWM") ? memory.at("VmHWM") : 0;
  out["rss_file"] = memory.count("RssFile") ? memory.at("RssFile") : 0;
  out["rss_anon"] = memory.count("RssAnon") ? memory.at("RssAnon") : 0;

  if (std::getenv("SCALE_WINDOW_PAINTS") != nullptr) {
    for (const PaintLog::Paint& p : log.paints) {
      std::fprintf(stderr, "paint %p %dx%d curves %zu %s%s from %.3f to %.3f s\n", static_cast<void*>(p.viewer), p.size.width(),
                   p.size.height(), p.curves, p.frame.kind, p.fullDetail ? " full" : "", seconds(p.begin - start),
                   seconds(p.end - start));
    }
  }
  if (!frameLog.empty()) {
    std::fflush(stderr);
    const FrameLogFigures f = readFrameLog(frameLog, viewers.size());
    out["full_vertices"] = f.fullVertices;
    out["full_curves"] = f.fullCurves;
    out["settled_log_ms"] = f.settledMs;
    out["slices"] = f.slices;
  }
  std::ofstream to(report);
  for (const auto& [key, value] : out) to << key << ' ' << value << '\n';
  to.close();
  std::fflush(nullptr);
  // Tearing a large window down is not part of any figure.
  std::_Exit(to ? 0 : 1);
}

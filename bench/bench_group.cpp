// A coupled group of four SubViewers, as a curve group load leaves it: four wires of the same
// size in a 2 x 2 grid of an 800 x 600 window, every viewer's Viewer_Frame connected to every
// other viewer's updateFrame (n x (n - 1) = 12 string-based connections). Measured: the time
// from one mouse-move event with the left button held in viewer 0 until the group shows the new
// camera: the three receivers' repaints from updateFrame and the sender's own redraw, each
// finished with glFinish in its context. Beside it: four bare immediate-mode draws of the same
// wires in the same contexts, and the four viewers' draw() alone. At 1k, 10k and 100k input
// points per wire. Then the program's window opening a curve group of 1,000 small files
// (17 input points each, 17,000 in all): until its first page has drawn, beside the same
// window once every viewer has made its GL context and frame and drawn (what a group cost
// when every viewer held them, shown or not; measured on 100 viewers and counted for all). Last,
// that group, and one of 100 files of 10,000 points (1 M input points), opened with the first
// page read and drawn first and the other files read after it, beside every file read before the
// first page: the time to the first picture, to every file read, and the peak resident memory of
// the load. Needs an X server: run under
// xvfb-run -a -s "-screen 0 1600x1200x24".
//
//   bench_group [input points per wire ...]      (default 1000 10000 100000)
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QGridLayout>
#include <QMouseEvent>
#include <QProcess>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "bench_summary.h"
#include "bench_viewer.h"
#include "bench_wires.h"
#include "group_viewer.h"
#include "sub_viewer.h"
#include "memory_budget.h"
#include "wire_model.h"
#include "wire_settings.h"

namespace {

constexpr int kViewers = 4;

// Counts the paint events of the viewers it watches.
class PaintCounter : public QObject {
 public:
  void watch(QWidget* w) {
    w->installEventFilter(this);
    painted_[w] = false;
  }
  void reset() {
    for (auto& p : painted_) p.second = false;
  }
  bool painted(QWidget* w) const { return painted_.at(w); }
  // Runs the event loop until every watched viewer has painted since reset().
  bool waitForAll(std::chrono::steady_clock::duration limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
      bool all = true;
      for (const auto& p : painted_) all = all && p.second;
      if (all) return true;
      if (std::chrono::steady_clock::now() > end) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      const auto it = painted_.find(static_cast<QWidget*>(watched));
      if (it != painted_.end()) it->second = true;
    }
    return false;
  }

 private:
  std::map<QWidget*, bool> painted_;
};

void send(QWidget* target, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
  QMouseEvent event(type, QPointF(at), QPointF(target->mapToGlobal(at)), button, held, Qt::NoModifier);
  QApplication::sendEvent(target, &event);
}

// Resident bytes of this process now.
double residentBytes() {
  QFile statm(QStringLiteral("/proc/self/statm"));
  if (!statm.open(QIODevice::ReadOnly)) return 0;
  const QList<QByteArray> fields = statm.readAll().split(' ');
  return fields.size() > 1 ? fields[1].toDouble() * 4096.0 : 0;
}

// A group of `members` files of one curve of `points` points each, in `dir`; its path.
std::string writeGroup(const QString& dir, int members, int points) {
  QByteArray names;
  for (int f = 0; f < members; ++f) {
    QByteArray text = "1\n" + QByteArray::number(points) + "\n";
    for (int i = 0; i < points; ++i) {
      text += QByteArray::number(0.1 * i + 0.01 * f) + ' ' + QByteArray::number(std::sin(0.3 * i + f)) + ' ' +
              QByteArray::number(std::cos(0.2 * i)) + '\n';
    }
    const QByteArray name = "w" + QByteArray::number(f) + ".cve";
    QFile file(dir + '/' + QString::fromLatin1(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) return std::string();
    names += name + '\n';
  }
  QFile group(dir + QStringLiteral("/all.grp"));
  if (!group.open(QIODevice::WriteOnly) || group.write(names) != names.size()) return std::string();
  return QFile::encodeName(group.fileName()).toStdString();
}

// The peak resident bytes of this process (VmHWM).
double peakResidentBytes() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').front().toDouble() * 1024.0;
  return 0;
}

// The group of `members` files of one curve of `points` points, in `dir`; empty, with a line
// on standard error, when it cannot be written.
constexpr int kMembers = 1000, kPoints = 17;
std::string groupIn(const QTemporaryDir& dir, int members = kMembers, int points = kPoints) {
  const std::string group = dir.isValid() ? writeGroup(dir.path(), members, points) : std::string();
  if (group.empty()) std::fprintf(stderr, "bench_group: cannot write the group's files\n");
  return group;
}

// Runs the event loop until every viewer shown has drawn once.
bool pageDrawn(const groupViewer& window) {
  return QTest::qWaitFor(
      [&window] {
        for (SubViewer* v : window.viewers)
          if (!v->isHidden() && (!v->isVisible() || !v->wireColor.isValid() || v->context() == nullptr)) return false;
        return true;
      },
      120000);
}

// The window opening a group of 1,000 small files: its first page drawn, then every viewer.
void largeGroup(bench::Summary& summary) {
  QTemporaryDir dir;
  const std::string group = groupIn(dir);
  if (group.empty()) return;
  groupViewer window;
  window.readMembersLater = false;  // every viewer's file read before the first page, as this case began
  window.show();
  if (!QTest::qWaitForWindowExposed(&window)) return;
  std::fflush(stdout);
  const double resident0 = residentBytes(), mapped0 = static_cast<double>(mappedBytes());
  auto start = std::chrono::steady_clock::now();
  window.loadFilePaths({group});
  const bool first = pageDrawn(window);
  const double firstPage = bench::secondsSince(start);
  const double resident1 = residentBytes(), mapped1 = static_cast<double>(mappedBytes());
  std::size_t shown = 0;
  for (SubViewer* v : window.viewers) shown += v->isHidden() ? 0 : 1;
  // What each viewer cost when all of them held a context and a frame: each drawn once at the
  // size of a page's cell. Measured on the first kHeld (all of them would take many GB of a
  // shared machine) and counted for every viewer.
  constexpr int kHeld = 100;
  const QSize cell = window.viewers.front()->size();
  start = std::chrono::steady_clock::now();
  for (int i = 0; i < kHeld; ++i) {
    SubViewer* v = window.viewers[static_cast<std::size_t>(i)];
    if (v->isHidden()) v->resize(cell);
    v->grabFramebuffer();
  }
  const double scale = static_cast<double>(kMembers) / kHeld;
  const double everyViewer = firstPage + bench::secondsSince(start) * scale;
  const double resident2 = resident1 + (residentBytes() - resident1) * scale;
  const double mapped2 = mapped1 + (static_cast<double>(mappedBytes()) - mapped1) * scale;
  const double mib = 1024.0 * 1024.0;
  std::printf("\nA curve group of %d files of one curve of %d points (%d input points) opened in the window (800 x 600),\n"
              "%zu viewers a page\n\n",
              kMembers, kPoints, kMembers * kPoints, shown);
  std::printf("| until | s | resident MiB added | address space MiB added | resident bytes per input point |\n");
  std::printf("|---|---:|---:|---:|---:|\n");
  std::printf("| the first page drawn%s | %.2f | %.0f | %.0f | %.0f |\n", first ? "" : " (never drawn)", firstPage,
              (resident1 - resident0) / mib, (mapped1 - mapped0) / mib, (resident1 - resident0) / (kMembers * kPoints));
  std::printf("| every viewer drawn once, each with its context and frame (%d measured, x%.0f) | %.2f | %.0f | %.0f | %.0f |\n", kHeld, scale, everyViewer,
              (resident2 - resident0) / mib, (mapped2 - mapped0) / mib, (resident2 - resident0) / (kMembers * kPoints));
  std::printf("\nEvery viewer drawn / first page: %.1fx the time, %.1fx the resident memory added.\n",
              everyViewer / firstPage, (resident2 - resident0) / std::max(1.0, resident1 - resident0));
  std::fflush(stdout);
  summary.add("1,000-file group, every viewer with a context / first page only (time)", kMembers * kPoints,
              everyViewer / firstPage, "first page drawn");
  summary.add("1,000-file group, every viewer with a context / first page only (resident memory)", kMembers * kPoints,
              (resident2 - resident0) / std::max(1.0, resident1 - resident0), "first page drawn");
}

// What one window took to open the group: until its first page was drawn, until every file was
// read, and the peak resident bytes of its process above those before the load.
struct GroupOpening {
  double firstPicture = 0;
  double everyFile = 0;
  double peakAdded = 0;
  double atFirstPicture = 0;  // resident bytes added when the first page was drawn
  bool drawn = false;
};

// Opens `group` in a fresh window of this process and prints one line, "opened DRAWN FIRST EVERY
// PEAK AT_FIRST": what the child process (--open-group) tells its parent.
int openGroupHere(const std::string& group, bool later) {
  GroupOpening opening;
  groupViewer window;
  window.readMembersLater = later;
  window.show();
  if (!QTest::qWaitForWindowExposed(&window)) return 1;
  QCoreApplication::processEvents();
  const double resident0 = residentBytes();
  const auto start = std::chrono::steady_clock::now();
  window.loadFilePaths({group});
  opening.drawn = pageDrawn(window);
  opening.firstPicture = bench::secondsSince(start);
  opening.atFirstPicture = residentBytes() - resident0;
  if (!QTest::qWaitFor([&window] { return !window.readingMembers(); }, 600000)) opening.drawn = false;
  opening.everyFile = bench::secondsSince(start);
  opening.peakAdded = peakResidentBytes() - resident0;
  std::fflush(stdout);
  std::fprintf(stderr, "opened %d %.6f %.6f %.0f %.0f\n", opening.drawn ? 1 : 0, opening.firstPicture, opening.everyFile,
               opening.peakAdded, opening.atFirstPicture);
  return 0;
}

// The same in a process of its own, so its peak is its own load's.
GroupOpening openGroup(const QString& program, const std::string& group, bool later) {
  GroupOpening opening;
  QProcess child;
  child.setStandardOutputFile(QProcess::nullDevice());
  child.start(program, {QStringLiteral("--open-group"), QFile::decodeName(QByteArray::fromStdString(group)),
                        later ? QStringLiteral("later") : QStringLiteral("first")});
  if (!child.waitForFinished(600000)) return opening;
  for (const QByteArray& line : child.readAllStandardError().split('\n')) {
    const QList<QByteArray> f = line.split(' ');
    if (f.size() != 6 || f[0] != "opened") continue;
    opening.drawn = f[1] == "1";
    opening.firstPicture = f[2].toDouble();
    opening.everyFile = f[3].toDouble();
    opening.peakAdded = f[4].toDouble();
    opening.atFirstPicture = f[5].toDouble();
  }
  return opening;
}

// The window opening a group of `members` files of one curve of `points` points as it does now
// (the first page read and drawn, the other files read after it on a thread of their own)
// beside the same window reading every file before it shows any, as it did before: time to the
// first picture, to every file read, and the peak resident memory of the load, in one run.
void lazyBesideEager(bench::Summary& summary, const QString& program, int members, int points) {
  QTemporaryDir dir;
  const std::string group = groupIn(dir, members, points);
  if (group.empty()) return;
  // Each opened twice, alternately, each time by a process of its own; the second of each
  // counted (the files in the page cache).
  GroupOpening eager, lazy;
  for (int round = 0; round < 2; ++round) {
    eager = openGroup(program, group, false);
    lazy = openGroup(program, group, true);
  }
  const double mib = 1024.0 * 1024.0, inputPoints = double(members) * points;
  std::printf("\n%d files of one curve of %d points (%.0f input points) opened in the window (800 x 600): every file\n"
              "read before the first page, beside the first page read and drawn first and the other files read\n"
              "after it (second of two openings each, each by a process of its own)\n\n",
              members, points, inputPoints);
  std::printf("| files read | first picture s | every file read s | resident MiB added at the first picture | peak resident MiB added | peak bytes per input point |\n");
  std::printf("|---|---:|---:|---:|---:|---:|\n");
  const auto row = [&](const char* name, const GroupOpening& o) {
    std::printf("| %s%s | %.3f | %.3f | %.0f | %.0f | %.0f |\n", name, o.drawn ? "" : " (never drawn)", o.firstPicture,
                o.everyFile, o.atFirstPicture / mib, o.peakAdded / mib, o.peakAdded / inputPoints);
  };
  row("all before the first page", eager);
  row("the first page first, the others after", lazy);
  std::printf("\nFirst picture: %.1fx sooner, with %.2fx the resident memory; every file read: %.2fx the time; peak\n"
              "resident memory: %.2fx.\n",
              eager.firstPicture / lazy.firstPicture, lazy.atFirstPicture / std::max(1.0, eager.atFirstPicture),
              lazy.everyFile / eager.everyFile, lazy.peakAdded / std::max(1.0, eager.peakAdded));
  std::fflush(stdout);
  const std::string what = std::to_string(members) + "-file group, ";
  const auto size = static_cast<std::size_t>(inputPoints);
  summary.add(what + "first picture: every file first / the first page first", size, eager.firstPicture / lazy.firstPicture,
              "the first page first");
  summary.add(what + "every file read: the first page first / every file first", size, lazy.everyFile / eager.everyFile,
              "every file first");
  summary.add(what + "peak resident memory: the first page first / every file first", size,
              lazy.peakAdded / std::max(1.0, eager.peakAdded), "every file first");
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // A child of lazyBesideEager: one group opened.
  if (argc == 4 && std::string(argv[1]) == "--open-group") return openGroupHere(argv[2], std::string(argv[3]) == "later");
  const std::vector<std::size_t> sizes = bench::inputSizes(argc, argv);

  std::printf("Coupled group of four viewers (800 x 600 window): one mouse move in viewer 0 until all four show the new camera, beside bare draws, median of N events\n\n");
  std::printf("| input points per wire | vertices, 4 wires | events | move to all repainted ms | inside the event ms | 4 draw() ms | 4 bare draws ms | receivers repainted inside the event | move / 4 bare draws | move / 4 draw() |\n");
  std::printf("|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
  std::fflush(stdout);

  // About what a model takes per input point; measured again on every size built.
  double bytesPerPoint = bench::kModelBytesPerPoint;
  std::vector<double> perVertex;
  bench::Summary summary;
  for (const std::size_t points : sizes) {
    // Four models at once: make sure they fit, or say so and skip the size.
    const double need = bytesPerPoint * static_cast<double>(points) * kViewers * 1.1 + 512.0 * 1024 * 1024;
    if (!bench::fitsOrSkip(points, "four wires need", need, static_cast<double>(availableMemoryBytes()), 10)) continue;

    QWidget window;
    auto* grid = new QGridLayout(&window);
    std::vector<bench::TimedViewer*> viewers;
    std::size_t vertices = 0;
    for (int i = 0; i < kViewers; ++i) {
      auto* viewer = new bench::TimedViewer();
      viewer->setWire(WireModel(bench::makeWire(points, static_cast<std::uint64_t>(i) + 1), {}, kSamplesPerSegment, kWireParameter));
      vertices += bench::sampleCount(viewer->wire);
      if (i == 0) {
        bytesPerPoint = static_cast<double>(bench::modelBytes(viewer->wire).blocks) / static_cast<double>(points);
      }
      grid->addWidget(viewer, i / 2, i % 2);
      viewers.push_back(viewer);
    }
    for (int i = 0; i < kViewers; ++i) {
      for (int j = 0; j < kViewers; ++j) {
        if (i == j) continue;
        QObject::connect(viewers[i], SIGNAL(Viewer_Frame(qglviewer::ManipulatedCameraFrame*)), viewers[j],
                         SLOT(updateFrame(qglviewer::ManipulatedCameraFrame*)));
      }
    }
    window.resize(800, 600);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
      std::fprintf(stderr, "bench_group: the window was never exposed (no X server?)\n");
      return 1;
    }
    for (bench::TimedViewer* v : viewers) v->repaint();
    QCoreApplication::processEvents();

    PaintCounter counter;
    for (bench::TimedViewer* v : viewers) counter.watch(v);
    bench::TimedViewer* const sender = viewers[0];
    QPoint at(sender->width() / 2, sender->height() / 2);
    // The press alone already sends the frame (and repaints the others); it is not timed.
    send(sender, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    QCoreApplication::processEvents();

    const double oneDraw = viewers[1]->timeDraw();
    // Each event costs about eight draws with the bare draws beside it; about 2 s per size.
    const int events = std::max(5, std::min(40, static_cast<int>(2.0 / std::max(oneDraw * 8, 1e-6))));
    std::vector<double> inEvent, allFour, draws4, bare4;
    int paintedInside = 0, late = 0;
    for (int e = 0; e < events; ++e) {
      for (bench::TimedViewer* v : viewers) v->finish();
      at += QPoint(e % 2 == 0 ? 6 : -4, 3);
      counter.reset();
      const auto start = std::chrono::steady_clock::now();
      send(sender, QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton);
      for (int i = 1; i < kViewers; ++i) viewers[i]->finish();
      inEvent.push_back(bench::secondsSince(start));
      for (int i = 1; i < kViewers; ++i) paintedInside += counter.painted(viewers[i]) ? 1 : 0;
      // Whatever the toolkit put off (the sender's own update(), and any repaint it deferred)
      // runs from the event loop; the clock runs until every viewer has painted.
      if (!counter.waitForAll(std::chrono::seconds(10))) ++late;
      for (bench::TimedViewer* v : viewers) v->finish();
      allFour.push_back(bench::secondsSince(start));

      double d4 = 0, b4 = 0;
      for (bench::TimedViewer* v : viewers) {
        b4 += v->timeBare(bench::TimedViewer::Bare::SameState);
        d4 += v->timeDraw();
      }
      bare4.push_back(b4);
      draws4.push_back(d4);
    }
    send(sender, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    QCoreApplication::processEvents();

    const double inside = bench::median(inEvent), all = bench::median(allFour), d = bench::median(draws4),
                 b = bench::median(bare4);
    perVertex.push_back(all / static_cast<double>(vertices));
    std::printf("| %zu | %zu | %d | %.2f | %.2f | %.2f | %.2f | %.1f of 3 | %.3f | %.3f |%s\n", points, vertices, events, all * 1e3,
                inside * 1e3, d * 1e3, b * 1e3, static_cast<double>(paintedInside) / events, all / b, all / d,
                late > 0 ? " (some viewer never repainted)" : "");
    std::fflush(stdout);
    summary.add("mouse move until all four repainted", points, all / b, "4 bare draws");
    summary.add("mouse move until all four repainted", points, all / d, "4 draw()");
  }

  std::printf("\nThe clock runs from sending the move to viewer 0 until every viewer of the group has painted\n"
              "(glFinish in each context): the three receivers repaint from updateFrame, the sender from its own\n"
              "update(). \"Inside the event\" stops when the event returns; the toolkit may put off a receiver's\n"
              "repaint() while the window's previous frame is still being presented, and then that viewer paints\n"
              "from the event loop right after. Bare draws are the clear and the glBegin(GL_LINE_STRIP)/glVertex3d/\n"
              "glEnd loop in the state draw() sets, in each viewer's context. Every repaint also has the toolkit\n"
              "compose the window's four viewers and present it, a cost per repaint that no bare draw has.\n");
  if (perVertex.size() >= 2) {
    std::printf("Scaling: a mouse move costs %.1f ns per vertex of the group (all four wires) at the smallest size, %.1f at the largest.\n",
                perVertex.front() * 1e9, perVertex.back() * 1e9);
  }
  largeGroup(summary);
  const QString self = QCoreApplication::applicationFilePath();
  lazyBesideEager(summary, self, kMembers, kPoints);
  lazyBesideEager(summary, self, 100, 10000);
  summary.print();
  return 0;
}

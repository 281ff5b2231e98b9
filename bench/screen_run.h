#pragma once
// A program's pictures as its user sees them: the program is started as a fresh process, the X
// screen is read every few tens of milliseconds while it runs, and its first picture, the time
// its picture stops changing, and its redraw after a mouse drag or a key are told from those
// looks alone, the same way for every program (this viewer, mrview, ...).
//
// Every look (screen_watch.h) reads only the top-level windows mapped on the screen and keeps
// two figures: the pixels of the picture's kind inside them and a hash of every pixel there,
// which tells a changed picture from the same one.
//
// - First picture: the first look with at least `threshold` pixels of the kind (the program's
//   own count with a tiny file, plus a margin).
// - Complete: the first look of the picture that then stays unchanged for `quiet` seconds.
// - Redraw: after the input (xdotool, through the X test extension, as a mouse or a keyboard
//   does it), the first look that differs from the picture before it (the response; waited for
//   up to twice the first picture's time) and the first look of the picture that then stays
//   unchanged (complete).
// Times are from the program's start (the fork) or from the input, each to within one look's
// interval plus one read of the screen.

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "screen_watch.h"

namespace bench {

// Reads the screen on a thread of its own and keeps every look.
class ScreenLooks {
 public:
  ScreenLooks(PictureKind kind, std::chrono::steady_clock::time_point start,
              std::chrono::milliseconds interval = std::chrono::milliseconds(25))
      : kind_(kind), start_(start) {
    // A server busy with a program's start may refuse a moment: a few tries.
    for (int attempt = 0; attempt < 20; ++attempt) {
      connection_ = xcb_connect(nullptr, nullptr);
      const int error = xcb_connection_has_error(connection_);
      if (error == 0) break;
      if (attempt == 19) {
        std::fprintf(stderr, "screen watch: cannot connect to the X display (xcb error %d)\n", error);
        return;
      }
      xcb_disconnect(connection_);
      connection_ = nullptr;
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    thread_ = std::thread([this, interval] {
      while (!stop_) {
        ScreenLook look = lookAtWindows(connection_, root_, kind_);
        look.at = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        if (std::getenv("SCREEN_RUN_LOOKS") != nullptr) {
          std::fprintf(stderr, "look %.3f s: %d,%d %dx%d, %ld pixels, hash %016llx\n", look.at, look.x, look.y, look.width,
                       look.height, look.pixels, static_cast<unsigned long long>(look.hash));
        }
        {
          const std::lock_guard<std::mutex> lock(mutex_);
          looks_.push_back(look);
        }
        std::this_thread::sleep_for(interval);
      }
    });
  }
  ~ScreenLooks() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (connection_ != nullptr) xcb_disconnect(connection_);
  }
  ScreenLooks(const ScreenLooks&) = delete;
  ScreenLooks& operator=(const ScreenLooks&) = delete;

  bool connected() const { return thread_.joinable(); }
  std::vector<ScreenLook> looks() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return looks_;
  }
  double now() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count(); }

 private:
  PictureKind kind_;
  std::chrono::steady_clock::time_point start_;
  xcb_connection_t* connection_ = nullptr;
  xcb_window_t root_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::vector<ScreenLook> looks_;
};

// The look from which the picture stayed as the last look shows it, when it has stayed so for
// `quiet` seconds by `now`; -1 otherwise. Looks before `from` are not considered.
inline int settledLook(const std::vector<ScreenLook>& looks, double from, double now, double quiet) {
  if (looks.empty() || looks.back().hash == 0) return -1;
  int first = static_cast<int>(looks.size()) - 1;
  while (first > 0 && looks[first - 1].hash == looks.back().hash && looks[first - 1].at >= from) --first;
  if (looks[first].at < from || now - looks[first].at < quiet) return -1;
  return first;
}

// An input through the X test extension, at a point of the windows' box (fractions of it).
struct ScreenInput {
  enum Kind { drag, key, click } kind = drag;
  double fx = 0.5, fy = 0.5;  // where the pointer is
  int dx = 40, dy = 12;       // a drag's move
  std::string keyName;        // a key's X name ("bracketright")
  std::string modifier;       // a key held through a drag ("ctrl": mrview turns its view so)
};

inline bool sendInput(const ScreenInput& input, const ScreenLook& box) {
  const int x = box.x + static_cast<int>(input.fx * box.width), y = box.y + static_cast<int>(input.fy * box.height);
  char command[384];
  if (input.kind == ScreenInput::drag) {
    const std::string down = input.modifier.empty() ? "" : "keydown " + input.modifier + " ";
    const std::string up = input.modifier.empty() ? "" : " keyup " + input.modifier;
    std::snprintf(command, sizeof command,
                  "xdotool mousemove %d %d %smousedown 1 mousemove %d %d mousemove %d %d mouseup 1%s >/dev/null 2>&1", x, y,
                  down.c_str(), x + input.dx / 2, y + input.dy / 2, x + input.dx, y + input.dy, up.c_str());
  } else if (input.kind == ScreenInput::key) {
    std::snprintf(command, sizeof command, "xdotool mousemove %d %d key %s >/dev/null 2>&1", x, y, input.keyName.c_str());
  } else {
    std::snprintf(command, sizeof command, "xdotool mousemove %d %d click 1 >/dev/null 2>&1", x, y);
  }
  return std::system(command) == 0;
}

struct ScreenRunOptions {
  PictureKind kind = PictureKind::dark;
  long threshold = 0;         // pixels of the kind that make a picture
  double quiet = 3;           // seconds unchanged that make a picture complete
  double timeLimit = 900;     // seconds for the whole run
  std::vector<ScreenInput> inputs;  // sent one after another once the picture is complete
  bool clickFirst = false;  // a click at the first input's point before them (keys go to the
                            // widget clicked last), the picture complete again after it
  std::vector<std::pair<std::string, std::string>> environment;
};

struct ScreenRedraw {
  double response = -1;  // from the input to the first changed look
  double complete = -1;  // from the input to the first look of the picture that stayed
};

struct ScreenRun {
  double first = -1;      // seconds from the start to the first picture
  double complete = -1;   // to the first look of the picture that stayed
  long peakPixels = 0;    // the most pixels of the kind any look found
  std::vector<ScreenRedraw> redraws;
  double peakBytes = 0;   // the process's peak resident set (ru_maxrss)
  bool timedOut = false;
  bool watched = false;   // the screen could be read
  int looks = 0;
};

// Starts argv as a fresh process (its own process group, standard output and error to
// /dev/null), watches it as above, then ends it.
inline ScreenRun runOnScreen(const std::vector<std::string>& argv, const ScreenRunOptions& options) {
  ScreenRun run;
  std::fflush(nullptr);
  const auto start = std::chrono::steady_clock::now();
  ScreenLooks watch(options.kind, start);
  run.watched = watch.connected();
  if (!run.watched) return run;
  const pid_t pid = fork();
  if (pid < 0) return run;
  if (pid == 0) {
    setpgid(0, 0);
    for (const auto& [name, value] : options.environment) setenv(name.c_str(), value.c_str(), 1);
    // SCREEN_RUN_LOG names a file for the program's chatter.
    const char* log = std::getenv("SCREEN_RUN_LOG");
    if (std::freopen("/dev/null", "w", stdout) == nullptr ||
        std::freopen(log != nullptr ? log : "/dev/null", "a", stderr) == nullptr) {
      _exit(127);
    }
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  auto exited = [pid] {
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
  };
  // Waits until the picture has stayed unchanged for `quiet` seconds since `from`; the index of
  // its first look, or -1 at the time limit or when the program ended.
  auto waitSettled = [&](double from) {
    for (;;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      const double now = watch.now();
      const std::vector<ScreenLook> looks = watch.looks();
      const int settled = settledLook(looks, from, now, options.quiet);
      bool pictured = false;
      for (const ScreenLook& l : looks) pictured = pictured || l.pixels >= options.threshold;
      if (settled >= 0 && pictured) return settled;
      if (now > options.timeLimit) {
        run.timedOut = true;
        return -1;
      }
      if (exited()) return -1;
    }
  };
  const int settled = waitSettled(0);
  std::vector<ScreenLook> looks = watch.looks();
  if (settled >= 0) {
    run.complete = looks[settled].at;
    bool ready = true;
    if (options.clickFirst && !options.inputs.empty()) {
      ScreenInput click = options.inputs.front();
      click.kind = ScreenInput::click;
      const double sent = watch.now();
      ready = sendInput(click, watch.looks().back()) && waitSettled(sent) >= 0;
    }
    for (const ScreenInput& input : options.inputs) {
      if (!ready) break;
      const std::uint64_t before = watch.looks().back().hash;
      const ScreenLook box = watch.looks().back();
      const double sent = watch.now();
      if (!sendInput(input, box)) break;
      // A slow program shows nothing new for a while: the first change is waited for (up to
      // twice its first picture's time, 10 s at least), then the picture's rest.
      const double changeLimit = sent + std::max(10.0, 2 * looks[settled].at);
      for (;;) {
        const std::vector<ScreenLook> now = watch.looks();
        if (now.back().hash != before || watch.now() > changeLimit || exited()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      const int after = waitSettled(sent);
      if (after < 0) break;
      looks = watch.looks();
      ScreenRedraw redraw;
      for (std::size_t i = 0; i < looks.size(); ++i) {
        if (looks[i].at >= sent && looks[i].hash != before) {
          redraw.response = looks[i].at - sent;
          break;
        }
      }
      // An input that changed nothing has no redraw.
      if (redraw.response >= 0) redraw.complete = looks[after].at - sent;
      run.redraws.push_back(redraw);
    }
  }
  looks = watch.looks();
  run.looks = static_cast<int>(looks.size());
  for (const ScreenLook& l : looks) {
    run.peakPixels = std::max(run.peakPixels, l.pixels);
    if (run.first < 0 && l.pixels >= options.threshold) run.first = l.at;
  }
  kill(-pid, SIGTERM);
  for (int i = 0; i < 100 && !exited(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  kill(-pid, SIGKILL);
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) == pid) run.peakBytes = static_cast<double>(usage.ru_maxrss) * 1024.0;
  return run;
}

// The median of the figures that were taken (not negative); -1 without any.
inline double medianOf(std::vector<double> v) {
  v.erase(std::remove_if(v.begin(), v.end(), [](double x) { return x < 0; }), v.end());
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  const std::size_t m = v.size() / 2;
  return v.size() % 2 == 1 ? v[m] : 0.5 * (v[m - 1] + v[m]);
}

// The median of the redraws' figure `field` (response or complete); -1 without any.
inline double medianRedraw(const ScreenRun& run, double ScreenRedraw::*field) {
  std::vector<double> v;
  for (const ScreenRedraw& r : run.redraws) v.push_back(r.*field);
  return medianOf(v);
}

// The viewer program of the build tree this benchmark is in (bench/..: app/wire-viewer); empty
// when it cannot tell.
inline std::string viewerProgram() {
  char self[4096];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return {};
  self[n] = '\0';
  const std::string programDir = std::string(self).substr(0, std::string(self).rfind('/'));
  return programDir.substr(0, programDir.rfind('/')) + "/app/wire-viewer";
}

// `given`, or a fresh folder /tmp/PREFIX_XXXXXX (`made` then true); empty when none can be made.
inline std::string dataFolder(const std::string& given, const char* prefix, bool& made) {
  made = false;
  if (!given.empty()) return given;
  std::string folder = std::string("/tmp/") + prefix + "_XXXXXX";
  if (::mkdtemp(folder.data()) == nullptr) return {};
  made = true;
  return folder;
}

}  // namespace bench

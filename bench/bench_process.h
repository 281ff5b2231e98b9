#pragma once
// Measuring a piece of work in a process of its own: the clock and the kernel's accounting
// around it, and the fork that runs it away from what the parent touched, its figures coming
// back through a pipe.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

#include "model_memory.h"

namespace bench {

struct Measured {
  double wall = 0;  // seconds
  double user = 0;
  double sys = 0;
  double minorFaults = 0;
  double bytes = 0;      // what the work reported (model rows: the model's bytes)
  double hugeBytes = 0;  // anonymous memory in huge pages at the end
  double peakBytes = 0;  // the process's peak resident set at the end
  bool ok = false;
};

inline double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; }

inline double peakResidentBytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) * 1024.0;
  }
  return 0;
}

// Runs `work` between two clock and rusage readings; what it returns goes to `bytes`.
inline Measured timed(const std::function<std::size_t()>& work) {
  rusage r0{};
  rusage r1{};
  getrusage(RUSAGE_SELF, &r0);
  const auto t0 = std::chrono::steady_clock::now();
  const std::size_t reported = work();
  const auto t1 = std::chrono::steady_clock::now();
  getrusage(RUSAGE_SELF, &r1);
  Measured m;
  m.wall = std::chrono::duration<double>(t1 - t0).count();
  m.user = seconds(r1.ru_utime) - seconds(r0.ru_utime);
  m.sys = seconds(r1.ru_stime) - seconds(r0.ru_stime);
  m.minorFaults = static_cast<double>(r1.ru_minflt - r0.ru_minflt);
  m.bytes = static_cast<double>(reported);
  m.hugeBytes = static_cast<double>(anonymousHugePageBytes());
  m.peakBytes = peakResidentBytes();
  m.ok = true;
  return m;
}

// What a finished child wrote and how it ended.
struct ChildRun {
  std::string output;
  bool succeeded = false;  // exited with code 0
  rusage usage{};
};

// Forks a child that runs `child` with the write end of a pipe and exits with its return value;
// gathers everything it wrote there.
inline ChildRun runChild(const std::function<int(int fd)>& child) {
  ChildRun run;
  int fds[2];
  if (pipe(fds) != 0) return run;
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return run;
  }
  if (pid == 0) {
    close(fds[0]);
    _exit(child(fds[1]));
  }
  close(fds[1]);
  char buffer[4096];
  ssize_t n = 0;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0) run.output.append(buffer, static_cast<std::size_t>(n));
  close(fds[0]);
  int status = 0;
  if (wait4(pid, &status, 0, &run.usage) == pid) run.succeeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

// The `count` Measured a child wrote, in order; false if it wrote other than that or failed.
inline bool measuredFrom(const ChildRun& run, Measured* out, std::size_t count) {
  if (!run.succeeded || run.output.size() != count * sizeof(Measured)) return false;
  std::memcpy(out, run.output.data(), run.output.size());
  return true;
}

// Writes `count` Measured to `fd`; the child's exit code.
inline int sendMeasured(int fd, const Measured* m, std::size_t count) {
  const std::size_t size = count * sizeof(Measured);
  return write(fd, m, size) == static_cast<ssize_t>(size) ? 0 : 1;
}

// Forks a child that runs `child` with the write end of a pipe and reads back the Measured it
// writes there; a failed Measured if it wrote none or failed.
inline Measured fromChild(const std::function<int(int fd)>& child) {
  Measured m;
  if (!measuredFrom(runChild(child), &m, 1)) return {};
  return m;
}

// Runs `work` in a forked child and brings its Measured back.
inline Measured inChild(const std::function<Measured()>& work) {
  return fromChild([&work](int fd) {
    const Measured m = work();
    return sendMeasured(fd, &m, 1);
  });
}

}  // namespace bench

#pragma once
// Measuring a piece of work in a process of its own: the clock and the kernel's accounting
// around it, and the fork that runs it away from what the parent touched, its figures coming
// back through a pipe.

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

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
// Forks with a pipe from the child to the parent: in the parent the child's pid, in the child
// 0; `fd` is the parent's read end or the child's write end. -1 when the pipe or the fork failed.
inline pid_t forkWithPipe(int& fd) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return -1;
  }
  close(fds[pid == 0 ? 0 : 1]);
  fd = fds[pid == 0 ? 1 : 0];
  return pid;
}

inline ChildRun runChild(const std::function<int(int fd)>& child) {
  ChildRun run;
  int fd = -1;
  const pid_t pid = forkWithPipe(fd);
  if (pid < 0) return run;
  if (pid == 0) _exit(child(fd));
  char buffer[4096];
  ssize_t n = 0;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) run.output.append(buffer, static_cast<std::size_t>(n));
  close(fd);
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

// A program run as a whole process, as a person starts it: what it printed, its wall time from
// just before the fork and its peak resident set (the kernel's ru_maxrss, mapped file pages
// included).
struct ProgramRun {
  std::string output;    // standard output (standard error goes where the caller's goes)
  int exitCode = -1;     // -1: killed by a signal, or it could not be started
  bool timedOut = false; // killed after the time limit
  double wall = 0;       // seconds
  double peakBytes = 0;
  std::chrono::steady_clock::time_point started;
};

struct ProgramOptions {
  std::vector<std::pair<std::string, std::string>> environment;  // set in the child only
  int cores = 0;           // > 0: pinned to cores 0 .. cores-1, as taskset does
  double timeLimit = 600;  // seconds, then the whole process group is killed
  bool quiet = false;      // standard error to /dev/null (a peer's chatter)
};

// Runs argv[0] (looked up in PATH) with the given arguments and waits for it to end.
inline ProgramRun runProgram(const std::vector<std::string>& argv, const ProgramOptions& options = {}) {
  ProgramRun run;
  if (argv.empty()) return run;
  run.started = std::chrono::steady_clock::now();
  int fd = -1;
  const pid_t pid = forkWithPipe(fd);
  if (pid < 0) return run;
  if (pid == 0) {
    setpgid(0, 0);
    dup2(fd, STDOUT_FILENO);
    close(fd);
    if (options.quiet) {
      const int null = open("/dev/null", O_WRONLY);
      if (null >= 0) dup2(null, STDERR_FILENO);
    }
    for (const auto& [name, value] : options.environment) setenv(name.c_str(), value.c_str(), 1);
    if (options.cores > 0) {
      cpu_set_t set;
      CPU_ZERO(&set);
      for (int c = 0; c < options.cores; ++c) CPU_SET(c, &set);
      sched_setaffinity(0, sizeof set, &set);
    }
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    std::fprintf(stderr, "cannot start %s: %s\n", args[0], std::strerror(errno));
    _exit(127);
  }
  const auto deadline = run.started + std::chrono::duration<double>(options.timeLimit);
  char buffer[4096];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    const auto left = std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) {
      run.timedOut = true;
      kill(-pid, SIGKILL);
      break;
    }
    if (poll(&p, 1, static_cast<int>(std::min(left, 1.0) * 1000) + 1) <= 0) continue;
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    run.output.append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) == pid) {
    run.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - run.started).count();
    run.peakBytes = static_cast<double>(usage.ru_maxrss) * 1024.0;
    if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  }
  // Whatever the program left behind in its group (a helper it started) goes with it.
  kill(-pid, SIGKILL);
  return run;
}

}  // namespace bench

#pragma once

// Runs a program whose standard output is a pipe filled to the brim before it starts: its
// first write there blocks until the test reads, so the test acts at that exact point of the
// run (a file changed between two steps of the program), whatever the machine's speed. The
// program is held until it is seen blocked in that write, then `meanwhile` runs, then the
// pipe is drained and the program waited for.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

struct HeldRun {
  bool held = false;    // the program was seen blocked in its first write to standard output
  bool exited = false;  // and exited normally, with `exitCode`
  int exitCode = -1;
  QByteArray out;  // what it wrote to standard output
  QByteArray err;
};

// Whether process `pid` is in write(1, ...) now, as its /proc/PID/syscall tells.
inline bool blockedWritingStdout(pid_t pid) {
  QFile syscall(QStringLiteral("/proc/%1/syscall").arg(pid));
  if (!syscall.open(QIODevice::ReadOnly)) return false;
  return syscall.readAll().startsWith("1 0x1 ");
}

inline HeldRun runHeldAtFirstOutput(const QString& program, const QStringList& arguments,
                                    const QProcessEnvironment& environment, const std::function<void()>& meanwhile,
                                    int timeoutMs = 120000) {
  HeldRun run;
  int out[2];
  if (::pipe(out) != 0) return run;
  // Filled without blocking, then made blocking again for the program (the flag belongs to
  // the pipe's end, which the program shares).
  const int flags = ::fcntl(out[1], F_GETFL);
  ::fcntl(out[1], F_SETFL, flags | O_NONBLOCK);
  std::size_t filled = 0;
  const std::vector<char> chunk(4096, 'x');
  for (ssize_t n; (n = ::write(out[1], chunk.data(), chunk.size())) > 0;) filled += static_cast<std::size_t>(n);
  for (ssize_t n; (n = ::write(out[1], chunk.data(), 1)) > 0;) filled += static_cast<std::size_t>(n);
  ::fcntl(out[1], F_SETFL, flags);
  QTemporaryFile err;
  if (!err.open()) return run;

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err.handle(), 2);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::vector<std::string> texts{program.toStdString()};
  for (const QString& a : arguments) texts.push_back(a.toStdString());
  std::vector<char*> argv;
  for (std::string& t : texts) argv.push_back(t.data());
  argv.push_back(nullptr);
  std::vector<std::string> variables;
  for (const QString& v : environment.toStringList()) variables.push_back(v.toStdString());
  std::vector<char*> envp;
  for (std::string& v : variables) envp.push_back(v.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, texts[0].c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (spawned != 0) {
    ::close(out[0]);
    return run;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!(run.held = blockedWritingStdout(pid)) && std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      pid = -1;  // ended before it wrote a line
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (run.held) meanwhile();
  QByteArray all;
  char buffer[65536];
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) all.append(buffer, static_cast<int>(n));
  ::close(out[0]);
  run.out = all.mid(static_cast<int>(filled));
  int status = 0;
  if (pid > 0 && ::waitpid(pid, &status, 0) == pid) {
    run.exited = WIFEXITED(status);
    run.exitCode = run.exited ? WEXITSTATUS(status) : -1;
  }
  QFile errors(err.fileName());
  if (errors.open(QIODevice::ReadOnly)) run.err = errors.readAll();
  return run;
}

}  // namespace testing_support

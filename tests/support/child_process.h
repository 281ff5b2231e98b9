#pragma once

// Runs a piece of a test in a forked child process, for what may end a process (a signal, a
// memory limit) or changes it for good (a signal handler): the test asserts on how the child
// ended and on what it said.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

namespace testing_support {

struct ChildEnd {
  bool exited = false;  // by _exit, with `code`
  int code = -1;
  int signal = 0;       // the signal that ended it, when it did not exit
  std::string said;     // what the body wrote to `said`
};

// Forks; the child runs body(said) and exits with its result, having written `said` back.
inline ChildEnd runInChild(const std::function<int(std::string& said)>& body) {
  ChildEnd end;
  int fds[2];
  if (::pipe(fds) != 0) return end;
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    std::string said;
    const int code = body(said);
    std::size_t done = 0;
    while (done < said.size()) {
      const ssize_t n = ::write(fds[1], said.data() + done, said.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ::_exit(code);
  }
  ::close(fds[1]);
  char buffer[4096];
  ssize_t n = 0;
  while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) end.said.append(buffer, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return end;
  end.exited = WIFEXITED(status);
  end.code = end.exited ? WEXITSTATUS(status) : -1;
  end.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return end;
}

}  // namespace testing_support

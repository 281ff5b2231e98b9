#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// One run of a program of the project, as a person runs it.
struct ProgramRun {
  int exitCode = -1;
  bool crashed = true;  // also when it did not start or finish in time
  QByteArray out;
  QByteArray err;
};

// Runs `program` in `directory` and waits for it, at most `limitMs` per run. In sanitized builds the leak checker of
// GCC 12 can die at exit on its own ("LeakSanitizer has encountered a fatal error") when its
// __tls_get_addr interceptor misreads a thread-local block; the test command turns that
// interceptor off (intercept_tls_get_addr=0), and a run by hand without it is repeated here.
// That crash says nothing about the program.
inline ProgramRun runProgram(const QString& program, const QStringList& arguments, const QString& directory,
                             const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
                             int limitMs = 120000) {
  ProgramRun result;
  for (int attempt = 0; attempt < 4; ++attempt) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(directory);
    process.start(program, arguments);
    result = ProgramRun();
    if (!process.waitForStarted(10000) || !process.waitForFinished(limitMs)) {
      process.kill();
      process.waitForFinished();
      return result;
    }
    result.crashed = process.exitStatus() != QProcess::NormalExit;
    result.exitCode = process.exitCode();
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    if (!result.err.contains("LeakSanitizer has encountered a fatal error")) break;
  }
  return result;
}

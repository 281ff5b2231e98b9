// The private runtime folder both programs make when XDG_RUNTIME_DIR is not set, run as
// processes in a temporary folder of the test's own: gone after SIGTERM, SIGINT and SIGHUP
// (the program still ends by the signal), and the folders of processes that no longer run
// removed when a program starts, while a running process's, another program's and other
// names are left alone.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QtTest>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "gui_test_main.h"
#include "test_support.h"

using namespace testing_support;

namespace {

// A process id that no process has now: a child that has ended and been waited for.
// A process number no process has: above the largest Linux gives (PID_MAX_LIMIT, 2^22), so
// it stays without a process whatever the machine runs meanwhile. (An ended child's number
// can go to another process within seconds on a busy machine.)
long endedPid(int n = 0) { return (long{1} << 22) + 1 + n; }

QProcessEnvironment withoutRuntimeFolder(const QString& temporary) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
  environment.insert(QStringLiteral("TMPDIR"), temporary);
  return environment;
}

QStringList entries(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

bool makeFolderWithFile(const QString& path) {
  return QDir().mkpath(path) && writeFile(path + QStringLiteral("/socket-like"), "x");
}

// The program as a person starts it from a terminal: the terminating signals at their
// default, whatever the test runner inherited (a job started in the background of a script
// ignores SIGINT).
class TerminalProcess : public QProcess {
 protected:
  void setupChildProcess() override {
    for (const int s : {SIGTERM, SIGINT, SIGHUP}) ::signal(s, SIG_DFL);
  }
};

}  // namespace

class RuntimeDirTest : public QObject {
  Q_OBJECT

 private slots:
  void goneAfterASignal_data();
  void goneAfterASignal();
  void foldersOfEndedProcessesGoAtStart_data();
  void foldersOfEndedProcessesGoAtStart();
};

void RuntimeDirTest::goneAfterASignal_data() {
  QTest::addColumn<int>("signal");
  QTest::newRow("SIGTERM") << SIGTERM;
  QTest::newRow("SIGINT") << SIGINT;
  QTest::newRow("SIGHUP") << SIGHUP;
}

// The window stays open until it is told to go, so the signal comes while the folder exists.
void RuntimeDirTest::goneAfterASignal() {
  QFETCH(int, signal);
  QTemporaryDir temporary;
  QVERIFY(temporary.isValid());
  TerminalProcess viewer;
  viewer.setProcessEnvironment(withoutRuntimeFolder(temporary.path()));
  viewer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  viewer.start(QStringLiteral(WIRE_VIEWER_PROGRAM), QStringList());
  QVERIFY(viewer.waitForStarted(60000));
  const QString own = QStringLiteral("wire-viewer-runtime-%1-").arg(viewer.processId());
  QVERIFY2(QTest::qWaitFor([&] { return entries(temporary.path()).size() == 1 || viewer.state() != QProcess::Running; },
                           60000),
           "the runtime folder never came");
  QCOMPARE(viewer.state(), QProcess::Running);
  const QStringList made = entries(temporary.path());
  QCOMPARE(made.size(), 1);
  QVERIFY2(made.front().startsWith(own), qPrintable(made.front()));
  struct stat status {};
  QCOMPARE(::stat(QFile::encodeName(temporary.filePath(made.front())).constData(), &status), 0);
  QCOMPARE(status.st_mode & 0777, mode_t{0700});
  // Something of Qt's inside, as a socket would be.
  QVERIFY(writeFile(temporary.filePath(made.front()) + QStringLiteral("/inside"), "x"));

  QCOMPARE(::kill(static_cast<pid_t>(viewer.processId()), signal), 0);
  QVERIFY(viewer.waitForFinished(60000));
  QCOMPARE(viewer.exitStatus(), QProcess::CrashExit);
  QCOMPARE(viewer.exitCode(), signal);
  QCOMPARE(entries(temporary.path()), QStringList());
}

void RuntimeDirTest::foldersOfEndedProcessesGoAtStart_data() {
  QTest::addColumn<QString>("program");
  QTest::addColumn<QString>("name");
  QTest::newRow("wire-viewer") << QStringLiteral(WIRE_VIEWER_PROGRAM) << QStringLiteral("wire-viewer");
  QTest::newRow("wire-snapshot") << QStringLiteral(WIRE_SNAPSHOT_PROGRAM) << QStringLiteral("wire-snapshot");
}

void RuntimeDirTest::foldersOfEndedProcessesGoAtStart() {
  QFETCH(QString, program);
  QFETCH(QString, name);
  const QString other = name == QLatin1String("wire-viewer") ? QStringLiteral("wire-snapshot") : QStringLiteral("wire-viewer");
  QTemporaryDir temporary;
  QVERIFY(temporary.isValid());
  const long ended = endedPid();
  const QString running = QString::number(::getpid());
  const QStringList stale = {name + QStringLiteral("-runtime-%1-Ab3dE6").arg(ended),
                             name + QStringLiteral("-runtime-%1-zzzzzz").arg(endedPid(1))};
  const QStringList kept = {
      name + QStringLiteral("-runtime-") + running + QStringLiteral("-Ab3dE6"),  // its process runs
      other + QStringLiteral("-runtime-%1-Ab3dE6").arg(ended),                     // another program's
      name + QStringLiteral("-runtime-Ab3dE6"),                                   // no process named
      name + QStringLiteral("-runtime-%1-Ab3dE6-more").arg(ended),                // not this pattern
      QStringLiteral("x") + name + QStringLiteral("-runtime-%1-Ab3dE6").arg(ended),
  };
  for (const QString& folder : stale + kept) QVERIFY(makeFolderWithFile(temporary.filePath(folder)));
  // A link of that name is never followed, nor removed.
  QVERIFY(QFile::link(temporary.filePath(kept.front()), temporary.filePath(name + QStringLiteral("-runtime-%1-Lnk123").arg(ended))));
  QVERIFY(writeFile(temporary.filePath(QStringLiteral("w.cve")), "1\n3\n0 0 0\n1 0 0\n1 1 0\n"));

  QProcess run;
  run.setProcessEnvironment(withoutRuntimeFolder(temporary.path()));
  run.setWorkingDirectory(temporary.path());
  QStringList arguments;
  if (name == QLatin1String("wire-snapshot")) arguments << QStringLiteral("w.cve");
  run.start(program, arguments);
  QVERIFY(run.waitForStarted(60000));
  if (name == QLatin1String("wire-viewer")) {
    // The window stays until it is closed: its own folder shows it has started.
    const QString own = QStringLiteral("wire-viewer-runtime-%1-").arg(run.processId());
    QVERIFY(QTest::qWaitFor(
        [&] {
          for (const QString& entry : entries(temporary.path()))
            if (entry.startsWith(own)) return true;
          return run.state() != QProcess::Running;
        },
        60000));
    QCOMPARE(run.state(), QProcess::Running);
    run.terminate();
  }
  QVERIFY(run.waitForFinished(60000));
  QStringList left = kept;
  left << name + QStringLiteral("-runtime-%1-Lnk123").arg(ended);
  if (name == QLatin1String("wire-snapshot")) {
    QCOMPARE(run.exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.exitCode(), 0);
    left << QStringLiteral("w.cve") << QStringLiteral("w.png");
  } else {
    left << QStringLiteral("w.cve");
  }
  left.sort();
  QCOMPARE(entries(temporary.path()), left);
  for (const QString& folder : kept) QVERIFY(QFile::exists(temporary.filePath(folder) + QStringLiteral("/socket-like")));
}

WIREVIEWER_GUI_TEST_MAIN(RuntimeDirTest)
#include "tst_runtime_dir.moc"

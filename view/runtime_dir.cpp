#include "runtime_dir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtGlobal>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace {

// The folder a terminating signal removes, and the process it belongs to (a forked child
// inherits the handler but not the folder).
char folderToRemove[PATH_MAX];
volatile sig_atomic_t folderOwner = 0;

// Linux's directory entry as getdents64 returns it.
struct DirectoryEntry {
  unsigned long long inode;
  long long offset;
  unsigned short length;
  unsigned char type;
  char name[1];
};

bool isDotOrDotDot(const char* name) { return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')); }

// Removes `path` and the entries in it (Qt leaves sockets and files there, no folders, but an
// empty one goes too), with async-signal-safe calls only.
void removeFolderFromSignal(const char* path) {
  const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    alignas(8) char buffer[4096];
    long read = 0;
    while ((read = ::syscall(SYS_getdents64, fd, buffer, sizeof buffer)) > 0) {
      for (long at = 0; at < read;) {
        const auto* entry = reinterpret_cast<const DirectoryEntry*>(buffer + at);
        if (!isDotOrDotDot(entry->name) && ::unlinkat(fd, entry->name, 0) != 0)
          ::unlinkat(fd, entry->name, AT_REMOVEDIR);
        at += entry->length;
      }
    }
    ::close(fd);
  }
  ::rmdir(path);
}

void onTerminatingSignal(int signal) {
  const int savedErrno = errno;
  if (folderOwner != 0 && folderOwner == ::getpid()) removeFolderFromSignal(folderToRemove);
  // Ends the process as the signal would have, with its status.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(signal, &fallback, nullptr);
  ::raise(signal);
  errno = savedErrno;
}

void removeOnTerminatingSignals(const QString& path) {
  const QByteArray encoded = QFile::encodeName(path);
  if (encoded.size() >= int(sizeof folderToRemove)) return;
  std::memcpy(folderToRemove, encoded.constData(), std::size_t(encoded.size()) + 1);
  folderOwner = ::getpid();
  const int terminating[] = {SIGTERM, SIGINT, SIGHUP};
  struct sigaction action {};
  action.sa_handler = onTerminatingSignal;
  sigemptyset(&action.sa_mask);
  for (const int s : terminating) sigaddset(&action.sa_mask, s);
  for (const int s : terminating) {
    struct sigaction current {};
    // A signal ignored (nohup) or handled by someone else keeps that.
    if (::sigaction(s, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_DFL)
      ::sigaction(s, &action, nullptr);
  }
}

bool processRuns(long pid) {
  if (::kill(static_cast<pid_t>(pid), 0) == 0) return true;
  return errno != ESRCH;  // EPERM: it runs, as another user's
}

}  // namespace

int removeStaleRuntimeDirs(const QString& folder, const char* programName) {
  const QString prefix = QLatin1String(programName) + QStringLiteral("-runtime-");
  const QRegularExpression pattern(QStringLiteral("^") + QRegularExpression::escape(prefix) +
                                   QStringLiteral("([1-9][0-9]{0,9})-[A-Za-z0-9]{6}$"));
  int removed = 0;
  const QFileInfoList entries =
      QDir(folder).entryInfoList({prefix + QLatin1Char('*')}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
  for (const QFileInfo& entry : entries) {
    const QRegularExpressionMatch match = pattern.match(entry.fileName());
    if (!match.hasMatch() || entry.isSymLink() || entry.ownerId() != ::getuid()) continue;
    const long pid = match.captured(1).toLong();
    if (pid == ::getpid() || processRuns(pid)) continue;
    if (QDir(entry.absoluteFilePath()).removeRecursively()) ++removed;
  }
  return removed;
}

std::unique_ptr<QTemporaryDir> providePrivateRuntimeDir(const char* programName) {
  if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) return nullptr;
  const QString temporary = QDir::tempPath();
  removeStaleRuntimeDirs(temporary, programName);
  // QTemporaryDir makes the folder with the usual mode and narrows it to the owner afterwards;
  // with the owner's mask it is never open to others, not even for that moment (the program
  // is still on one thread here).
  // A terminating signal that comes once the folder exists waits until its removal on that
  // signal is in place, so that no signal leaves the folder behind.
  sigset_t terminating;
  sigset_t before;
  sigemptyset(&terminating);
  for (const int s : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&terminating, s);
  pthread_sigmask(SIG_BLOCK, &terminating, &before);
  const mode_t mask = ::umask(077);
  auto dir = std::make_unique<QTemporaryDir>(temporary + QLatin1Char('/') + QLatin1String(programName) +
                                             QStringLiteral("-runtime-%1-XXXXXX").arg(::getpid()));
  ::umask(mask);
  if (dir->isValid()) {
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir->path()));
    removeOnTerminatingSignals(dir->path());
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (!dir->isValid()) return nullptr;
  return dir;
}

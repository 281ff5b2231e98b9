#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <utility>

namespace testing_support {

// Redirects file descriptor 1 or 2 to a temporary file for its lifetime. Qt's messages are
// held back meanwhile, since the test logger writes them to standard output.
class FdCapture {
 public:
  explicit FdCapture(int fd) : fd_(fd) {
    flushAll();
    char name[] = "/tmp/wire-viewer-capture-XXXXXX";
    file_ = mkstemp(name);
    if (file_ >= 0) unlink(name);
    saved_ = dup(fd_);
    if (file_ >= 0 && saved_ >= 0) dup2(file_, fd_);
    previous_ = qInstallMessageHandler(&FdCapture::holdMessage);
  }
  ~FdCapture() { finish(); }

  // Restores the descriptor and returns everything written to it.
  QByteArray finish() {
    if (saved_ >= 0) {
      flushAll();
      dup2(saved_, fd_);
      close(saved_);
      saved_ = -1;
      if (file_ >= 0) {
        lseek(file_, 0, SEEK_SET);
        char buffer[4096];
        ssize_t n;
        while ((n = read(file_, buffer, sizeof buffer)) > 0) text_.append(buffer, int(n));
        close(file_);
        file_ = -1;
      }
      qInstallMessageHandler(previous_);
      // Taken out first: with nested captures the previous handler holds them again.
      const QList<std::pair<QtMsgType, QString>> held = std::exchange(heldMessages(), {});
      for (const auto& message : held) previous_(message.first, QMessageLogContext(), message.second);
    }
    return text_;
  }

 private:
  static void flushAll() {
    std::cout.flush();
    std::cerr.flush();
    std::fflush(stdout);
    std::fflush(stderr);
  }
  static QList<std::pair<QtMsgType, QString>>& heldMessages() {
    static QList<std::pair<QtMsgType, QString>> messages;
    return messages;
  }
  static void holdMessage(QtMsgType type, const QMessageLogContext&, const QString& text) {
    heldMessages().append({type, text});
  }

  int fd_;
  int file_ = -1;
  int saved_ = -1;
  QtMessageHandler previous_ = nullptr;
  QByteArray text_;
};

}  // namespace testing_support

#pragma once

// Helpers shared by the main-window tests: a driver for the real modal dialogs, capture of
// the process's standard output and error, and small file fixtures.

#include <QApplication>
#include <QByteArray>
#include <QColorDialog>
#include <QDialog>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <QtGlobal>
#include <QtTest>

#include "gl_driver_pin.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>
#include <map>
#include <utility>

namespace testing_support {

// What a driven dialog looked like when it came up.
struct SeenDialog {
  bool seen = false;
  QString className;
  QString title;
  QString directory;        // file dialogs: the directory it opened in
  QStringList nameFilters;  // file dialogs
  QColor initialColour;     // colour dialogs
  bool showsAlpha = false;  // colour dialogs
  bool hasParent = false;
};

// Waits from a timer for the next modal dialog, records what it shows and hands it to
// `act`, which fills it in and accepts or rejects it. Start it right before the call that
// opens the dialog.
class ModalDriver {
 public:
  using Action = std::function<void(QDialog*)>;

  explicit ModalDriver(Action act) : act_(std::move(act)) {
    clock_.start();
    QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
    timer_.start(10);
  }
  const SeenDialog& seen() const { return seen_; }

 private:
  void poll() {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dialog || !dialog->isVisible()) {
      if (clock_.elapsed() > 20000) timer_.stop();  // the test then reports the missing dialog
      return;
    }
    timer_.stop();
    seen_.seen = true;
    seen_.className = QString::fromLatin1(dialog->metaObject()->className());
    seen_.title = dialog->windowTitle();
    seen_.hasParent = dialog->parentWidget() != nullptr;
    if (auto* files = qobject_cast<QFileDialog*>(dialog)) {
      seen_.directory = files->directory().absolutePath();
      seen_.nameFilters = files->nameFilters();
    }
    if (auto* colours = qobject_cast<QColorDialog*>(dialog)) {
      seen_.initialColour = colours->currentColor();
      seen_.showsAlpha = colours->testOption(QColorDialog::ShowAlphaChannel);
    }
    act_(dialog);
  }

  Action act_;
  QTimer timer_;
  QElapsedTimer clock_;
  SeenDialog seen_;
};

// Types `path` into the file dialog's name field and accepts, as a user would.
inline ModalDriver::Action chooseFile(const QString& path) {
  return [path](QDialog* dialog) {
    if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
      edit->setText(path);
    }
    dialog->accept();
  };
}

inline ModalDriver::Action chooseColour(const QColor& colour) {
  return [colour](QDialog* dialog) {
    if (auto* colours = qobject_cast<QColorDialog*>(dialog)) colours->setCurrentColor(colour);
    dialog->accept();
  };
}

inline ModalDriver::Action cancel() {
  return [](QDialog* dialog) { dialog->reject(); };
}

// Counts the paint events that reach each watched widget.
class PaintCounter : public QObject {
 public:
  void watch(QWidget* widget) {
    widget->installEventFilter(this);
    counts_[widget] = 0;
  }
  int count(QWidget* widget) const { return counts_.at(widget); }
  void reset() {
    for (auto& entry : counts_) entry.second = 0;
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++counts_[watched];
    return false;
  }

 private:
  std::map<QObject*, int> counts_;
};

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

inline bool writeFile(const QString& path, const QByteArray& content) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  return file.write(content) == content.size();
}

// A curve file with one curve per entry of `pointCounts`, points along a slanted line.
inline QByteArray curveText(const QList<int>& pointCounts) {
  QByteArray text = QByteArray::number(pointCounts.size()) + "\n";
  int k = 0;
  for (const int n : pointCounts) {
    text += QByteArray::number(n) + "\n";
    for (int i = 0; i < n; ++i, ++k) {
      text += QByteArray::number(0.1 * k) + " " + QByteArray::number(0.05 * i * i) + " " +
              QByteArray::number(-0.02 * k) + "\n";
    }
  }
  return text;
}

// Shows a main window (any type with a `viewers` list) and waits until every viewer has
// drawn once (its init has run).
template <typename Window>
bool showAndSettle(Window& window) {
  window.move(0, 0);
  window.show();
  if (!QTest::qWaitForWindowExposed(&window)) return false;
  for (auto* viewer : window.viewers) {
    if (!QTest::qWaitFor([viewer] { return viewer->wireColor.isValid(); }, 5000)) return false;
  }
  QTest::qWait(100);
  return true;
}

}  // namespace testing_support

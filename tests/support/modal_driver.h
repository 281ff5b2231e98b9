#pragma once

// Drives Qt's own modal dialogs from a timer, the way a person fills them in.

#include <QApplication>
#include <QColor>
#include <QColorDialog>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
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

}  // namespace testing_support

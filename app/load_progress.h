#pragma once

#include <QCoreApplication>
#include <QString>

#include <chrono>
#include <cstddef>
#include <memory>

#include "wire_loading.h"

class QProgressDialog;
class QWidget;

// The progress dialog of one file's load. It comes up once the load has run for about half a
// second, names the file and shows the share of its curves built; Cancel stops the build, and
// the load keeps the curves built so far. Until it is up, the window takes no input, so no
// other load can start inside this one.
class LoadProgress {
  Q_DECLARE_TR_FUNCTIONS(LoadProgress)

 public:
  LoadProgress(QWidget* parent, const QString& fileName);
  ~LoadProgress();
  LoadProgress(const LoadProgress&) = delete;
  LoadProgress& operator=(const LoadProgress&) = delete;

  // loadWire's default options, with a progress callback (run on the loading thread) that
  // drives this dialog and lets the window repaint.
  LoadOptions options();

  // How long a load runs before the dialog comes up; 500 ms unless a test shortens it.
  static void setMinimumDuration(std::chrono::milliseconds duration);

 private:
  bool update(std::size_t built, std::size_t total);

  std::unique_ptr<QProgressDialog> dialog_;
  QString fileName_;
};

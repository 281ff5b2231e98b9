#pragma once

#include <QCoreApplication>
#include <QString>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

#include "segment_index.h"

class QProgressDialog;
class QWidget;

// The progress dialog of values worked out on the curves (a distance, an arc length). It comes
// up once the work has run for about half a second, says what is worked out for which file
// and how many of its curves are done; Cancel stops the work, which then gives no values. The
// work runs on the worker threads; the window's thread only watches it and keeps the window
// painted. Until the dialog is up, the window takes no input.
class ValueProgress {
  Q_DECLARE_TR_FUNCTIONS(ValueProgress)

 public:
  ValueProgress(QWidget* parent, const QString& what);
  ~ValueProgress();
  ValueProgress(const ValueProgress&) = delete;
  ValueProgress& operator=(const ValueProgress&) = delete;

  // A run that drives this dialog, for the values of `fileName`.
  ValueRun run(const QString& fileName);
  bool wasCanceled() const;

  // How long the work runs before the dialog comes up; 500 ms unless a test shortens it.
  static void setMinimumDuration(std::chrono::milliseconds duration);
  // For tests: called on the working thread before each curve (ValueRun::beforeCurve).
  static void setBeforeCurve(std::function<void(std::size_t curve)> hook);

 private:
  bool update(const QString& fileName, std::size_t done, std::size_t total);

  std::unique_ptr<QProgressDialog> dialog_;
  QString what_;
};

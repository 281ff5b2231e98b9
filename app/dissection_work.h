#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "dissection.h"

class DissectionFilter;
class QProgressDialog;
class QWidget;

// Brings the filters of some viewers up to date with one dissection on a worker thread
// (DissectionFilter::prepare, each filter in turn, every core within it), while the window goes
// on drawing and taking events. A window-modal progress dialog, up once the work has run for a
// moment, and the status line say how many regions are looked up; its Cancel stops the work
// before the next step. finished() comes on the GUI thread: true once every filter is ready
// (setDissection then takes it at once), false when cancelled or failed, the filters then as
// they were, with the reason in failure().
class DissectionWork : public QObject {
  Q_OBJECT

 public:
  DissectionWork(QWidget* window, std::vector<std::shared_ptr<DissectionFilter>> filters, const Dissection& dissection,
                 std::function<void(const QString&)> showStatus);
  ~DissectionWork() override;  // stops the work and waits for the worker

  // What the dialog and the status line say while it runs, for work that looks up no regions.
  void setLabel(const QString& label);
  void start();
  // Stops the work before its next step (the progress dialog's Cancel does the same).
  void cancel();
  bool cancelled() const { return cancelled_.load(); }
  // Why it did not finish: empty when cancelled.
  const QString& failure() const { return failure_; }

  // Called on the worker before each step of each filter with the regions looked up so far and
  // in all, before it asks whether to go on; for tests, which hold the work at a step this way.
  static std::function<void(std::size_t done, std::size_t total)>& beforeEachStep();
  // Called on the worker before each filter's work; for tests, as beforeEachStep().
  static std::function<void()>& beforeEachFilter();

 signals:
  void finished(bool ready);

 private:
  void run();
  void showProgress(std::size_t done, std::size_t total);
  void endWork(bool ready, const QString& failure);

  std::vector<std::shared_ptr<DissectionFilter>> filters_;
  Dissection dissection_;
  std::function<void(const QString&)> showStatus_;
  std::unique_ptr<QProgressDialog> dialog_;
  std::atomic<bool> cancelled_{false};
  std::size_t regions_ = 0;  // to look up in all the filters, as told before the start
  QString failure_;
  int showingProgress_ = 0;  // calls of the dialog's setValue under way (it takes events)
  std::thread worker_;
};

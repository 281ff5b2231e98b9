/*
 * Drives a cancellable progress dialog from a ValueRun, whose callback moves the bar, lets the
 * event loop run and returns false once Cancel was pressed. The callback captures this object, so
 * a run must not outlive it.
 */
#include "value_progress.h"

#include <QEventLoop>
#include <QProgressDialog>
#include <QWidget>

#include <climits>

namespace {

std::chrono::milliseconds minimumDuration{500};
std::function<void(std::size_t)> beforeCurve;

}  // namespace

void ValueProgress::setMinimumDuration(std::chrono::milliseconds duration) { minimumDuration = duration; }
void ValueProgress::setBeforeCurve(std::function<void(std::size_t)> hook) { beforeCurve = std::move(hook); }

ValueProgress::ValueProgress(QWidget* parent, const QString& what)
    : dialog_(std::make_unique<QProgressDialog>(parent)), what_(what) {
  dialog_->setWindowTitle(tr("Values"));
  dialog_->setLabelText(tr("Working out %1").arg(what_));
  dialog_->setWindowModality(Qt::WindowModal);
  // One dialog serves several files in turn, so reaching the maximum for the first must neither
  // reset nor close it.
  dialog_->setAutoReset(false);
  dialog_->setAutoClose(false);
  dialog_->setMinimumDuration(static_cast<int>(minimumDuration.count()));
  dialog_->setRange(0, 1);
  dialog_->setValue(0);  // the clock starts with the work
}

ValueProgress::~ValueProgress() = default;

bool ValueProgress::wasCanceled() const { return dialog_->wasCanceled(); }

ValueRun ValueProgress::run(const QString& fileName) {
  ValueRun run;
  run.progress = [this, fileName](std::size_t done, std::size_t total) { return update(fileName, done, total); };
  run.beforeCurve = beforeCurve;
  return run;
}

bool ValueProgress::update(const QString& fileName, std::size_t done, std::size_t total) {
  if (dialog_->wasCanceled()) return false;
  // The bar counts in ints; a larger count of curves is shown to scale.
  const int maximum = total > INT_MAX ? INT_MAX : static_cast<int>(total);
  // Beyond INT_MAX both ends are scaled: 3 billion of 6 billion curves puts the bar at half of
  // INT_MAX.
  const int value = total > INT_MAX ? static_cast<int>(static_cast<double>(done) / static_cast<double>(total) * INT_MAX)
                                    : static_cast<int>(done);
  if (dialog_->maximum() != maximum) dialog_->setMaximum(maximum);
  dialog_->setLabelText(tr("Working out %1 for %2: %3 of %4 curves").arg(what_, fileName).arg(done).arg(total));
  // A value at the minimum would restart the dialog's clock.
  if (value > dialog_->minimum()) dialog_->setValue(value);
  // Before the dialog is visible, input is held back so that no menu action starts in the middle
  // of the work. Afterwards it must pass, or Cancel could not be clicked.
  QCoreApplication::processEvents(dialog_->isVisible() ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
  return !dialog_->wasCanceled();
}

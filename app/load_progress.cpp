#include "load_progress.h"

#include <QEventLoop>
#include <QProgressDialog>
#include <QWidget>

#include <climits>

namespace {

std::chrono::milliseconds minimumDuration{500};

}  // namespace

void LoadProgress::setMinimumDuration(std::chrono::milliseconds duration) { minimumDuration = duration; }

LoadProgress::LoadProgress(QWidget* parent, const QString& fileName)
    : dialog_(std::make_unique<QProgressDialog>(parent)), fileName_(fileName) {
  dialog_->setWindowTitle(tr("Loading"));
  dialog_->setLabelText(tr("Loading %1").arg(fileName_));
  dialog_->setWindowModality(Qt::WindowModal);
  // The dialog goes with this object; at the last curve it must not reset or close itself early.
  dialog_->setAutoReset(false);
  dialog_->setAutoClose(false);
  dialog_->setMinimumDuration(static_cast<int>(minimumDuration.count()));
  dialog_->setRange(0, 1);
  dialog_->setValue(0);  // the clock starts with the load, reading included
}

LoadProgress::~LoadProgress() = default;

LoadOptions LoadProgress::options() {
  LoadOptions options;
  options.progress = [this](std::size_t built, std::size_t total) { return update(built, total); };
  return options;
}

bool LoadProgress::update(std::size_t built, std::size_t total) {
  if (dialog_->wasCanceled()) return false;
  // The bar counts in ints; a larger count of curves is shown to scale.
  const int maximum = total > INT_MAX ? INT_MAX : static_cast<int>(total);
  const int value = total > INT_MAX ? static_cast<int>(static_cast<double>(built) / static_cast<double>(total) * INT_MAX)
                                    : static_cast<int>(built);
  if (dialog_->maximum() != maximum) dialog_->setMaximum(maximum);
  dialog_->setLabelText(tr("Loading %1: %2 of %3 curves built").arg(fileName_).arg(built).arg(total));
  // A value at the minimum would restart the dialog's clock; until a curve is built, the
  // dialog's own timer brings it up.
  if (value > dialog_->minimum()) dialog_->setValue(value);
  QCoreApplication::processEvents(dialog_->isVisible() ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
  return !dialog_->wasCanceled();
}

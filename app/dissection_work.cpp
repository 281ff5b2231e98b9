#include "dissection_work.h"

#include <QMetaObject>
#include <QProgressDialog>
#include <QWidget>

#include <algorithm>
#include <climits>
#include <exception>
#include <new>
#include <system_error>
#include <utility>

#include "dissection_filter.h"

namespace {

// Work this short ends before the dialog comes up: nothing flashes.
constexpr int kDialogAfterMs = 300;

int barValue(std::size_t n) { return n > INT_MAX ? INT_MAX : static_cast<int>(n); }

}  // namespace

std::function<void(std::size_t, std::size_t)>& DissectionWork::beforeEachStep() {
  static std::function<void(std::size_t, std::size_t)> hook;
  return hook;
}

std::function<void()>& DissectionWork::beforeEachFilter() {
  static std::function<void()> hook;
  return hook;
}

void DissectionWork::setLabel(const QString& label) { dialog_->setLabelText(label); }

DissectionWork::DissectionWork(QWidget* window, std::vector<std::shared_ptr<DissectionFilter>> filters,
                               const Dissection& dissection, std::function<void(const QString&)> showStatus)
    : filters_(std::move(filters)), dissection_(dissection), showStatus_(std::move(showStatus)) {
  for (const auto& filter : filters_) regions_ += filter->pendingWork(dissection_).regions;
  dialog_ = std::make_unique<QProgressDialog>(window);
  dialog_->setObjectName(QStringLiteral("dissectionProgress"));
  dialog_->setWindowTitle(tr("Dissection"));
  dialog_->setLabelText(tr("Applying the dissection: %1 regions to look up").arg(regions_));
  dialog_->setWindowModality(Qt::WindowModal);
  dialog_->setAutoReset(false);
  dialog_->setAutoClose(false);
  dialog_->setMinimumDuration(kDialogAfterMs);
  dialog_->setRange(0, std::max(1, barValue(regions_)));
  dialog_->setValue(0);  // the dialog's clock starts with the work
  connect(dialog_.get(), &QProgressDialog::canceled, this, &DissectionWork::cancel);
}

DissectionWork::~DissectionWork() {
  cancelled_.store(true);
  if (worker_.joinable()) worker_.join();
}

void DissectionWork::start() {
  if (showStatus_) showStatus_(dialog_->labelText());
  try {
    worker_ = std::thread([this] { run(); });
  } catch (const std::system_error&) {
    run();  // no thread to be had: the work runs here, and still ends through the event loop
  }
}

void DissectionWork::cancel() { cancelled_.store(true); }

void DissectionWork::run() {
  std::size_t before = 0;  // regions of the filters done already
  bool ready = true;
  QString failure;
  try {
    for (const auto& filter : filters_) {
      if (beforeEachFilter()) beforeEachFilter()();
      std::size_t ofThis = 0;
      ready = filter->prepare(dissection_, [&](std::size_t done, std::size_t total) {
        ofThis = total;
        const std::size_t n = std::min(regions_, before + done);
        if (beforeEachStep()) beforeEachStep()(n, regions_);
        QMetaObject::invokeMethod(this, [this, n] { showProgress(n, regions_); }, Qt::QueuedConnection);
        return !cancelled_.load();
      });
      if (!ready) break;
      before += ofThis;
    }
  } catch (const std::bad_alloc&) {
    ready = false;
    failure = tr("not enough memory");
  } catch (const std::exception& e) {
    ready = false;
    failure = QString::fromLocal8Bit(e.what());
  }
  QMetaObject::invokeMethod(this, [this, ready, failure] { endWork(ready, failure); }, Qt::QueuedConnection);
}

void DissectionWork::showProgress(std::size_t done, std::size_t total) {
  if (cancelled_.load() || dialog_ == nullptr) return;
  const QString text = tr("Applying the dissection: %1 of %2 regions looked up").arg(done).arg(total);
  dialog_->setLabelText(text);
  // A value at the minimum would restart the dialog's clock. A modal dialog's setValue takes
  // events, later progress and the work's end among them: that end waits until every setValue
  // has returned.
  ++showingProgress_;
  if (barValue(done) > dialog_->minimum()) dialog_->setValue(barValue(done));
  --showingProgress_;
  if (showStatus_) showStatus_(text);
}

void DissectionWork::endWork(bool ready, const QString& failure) {
  if (showingProgress_ > 0) {
    QMetaObject::invokeMethod(this, [this, ready, failure] { endWork(ready, failure); }, Qt::QueuedConnection);
    return;
  }
  if (worker_.joinable()) worker_.join();  // its last act was to post this
  failure_ = failure;
  // Gone with the work: its own timer would bring it up again, after the work, if it were kept.
  dialog_.reset();
  emit finished(ready && !cancelled_.load());
}

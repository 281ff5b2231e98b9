/*
 * Edits a length window: a shortest length, a longest one that may be unlimited, and the way
 * lengths are measured. The constructor spreads the given window over the widgets, and window()
 * puts a new one together from them. Changing the measure asks the lengthsPresent_ callback again
 * for the range of lengths to show beside the fields.
 */
#include "length_window_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>

#include <cmath>
#include <limits>
#include <utility>

namespace {

constexpr double kLargestLength = 1e12;

QDoubleSpinBox* lengthField(const char* name, double value) {
  auto* field = new QDoubleSpinBox;
  field->setObjectName(QString::fromLatin1(name));
  // Lengths start at zero, and the range is set before the value, which would otherwise be clamped
  // to the default maximum of 99.99.
  field->setRange(0.0, kLargestLength);
  field->setDecimals(4);
  field->setValue(value);
  return field;
}

}  // namespace

LengthWindowDialog::LengthWindowDialog(const LengthWindow& window, QWidget* parent, const QString& unit,
                                       LengthsPresent present)
    : QDialog(parent), lengthsPresent_(std::move(present)), unit_(unit) {
  setWindowTitle(tr("Length Window"));
  // An infinite maximum means no upper limit. A spin box cannot hold infinity, so the check box
  // carries that state while the field shows 0 and is disabled.
  const bool open = !std::isfinite(window.max);
  minimum_ = lengthField("minimum", window.min);
  maximum_ = lengthField("maximum", open ? 0.0 : window.max);
  noMaximum_ = new QCheckBox(tr("No upper limit"));
  noMaximum_->setObjectName(QStringLiteral("noMaximum"));
  noMaximum_->setChecked(open);
  maximum_->setEnabled(!open);
  measure_ = new QComboBox;
  measure_->setObjectName(QStringLiteral("measure"));
  measure_->addItem(tr("Smooth curve (as drawn)"));
  measure_->addItem(tr("Polyline (input points, as tckedit)"));
  // Index 0 is the smooth curve and 1 the polyline; showLengthsPresent() and window() decode the
  // index the same way, so the order of the items above must match all three.
  measure_->setCurrentIndex(window.measure == LengthMeasure::polyline ? 1 : 0);
  connect(noMaximum_, &QCheckBox::toggled, maximum_, [this](bool on) { maximum_->setEnabled(!on); });
  if (!unit_.isEmpty()) {
    minimum_->setSuffix(QStringLiteral(" ") + unit_);
    maximum_->setSuffix(QStringLiteral(" ") + unit_);
  }
  present_ = new QLabel;
  present_->setObjectName(QStringLiteral("lengthsPresent"));
  connect(measure_, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { showLengthsPresent(); });
  // The index was set before the signal was connected, so the label needs this first fill.
  showLengthsPresent();

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* form = new QFormLayout(this);
  const QString shownUnit = unit_.isEmpty() ? tr("scene units") : unit_;
  form->addRow(tr("Shortest (%1)").arg(shownUnit), minimum_);
  form->addRow(tr("Longest (%1)").arg(shownUnit), maximum_);
  form->addRow(QString(), noMaximum_);
  form->addRow(tr("Length of"), measure_);
  form->addRow(tr("Lengths present"), present_);
  form->addRow(buttons);
}

void LengthWindowDialog::showLengthsPresent() {
  double shortest = 0.0;
  double longest = 0.0;
  const LengthMeasure measure = measure_->currentIndex() == 1 ? LengthMeasure::polyline : LengthMeasure::smoothCurve;
  // An empty callback is tested first, since calling an empty std::function throws. A false result
  // reads as no curves, and the two zeros are then not shown.
  if (!lengthsPresent_ || !lengthsPresent_(measure, shortest, longest)) {
    present_->setText(tr("no curves"));
    return;
  }
  const QString unit = unit_.isEmpty() ? QString() : QStringLiteral(" ") + unit_;
  present_->setText(tr("%1 to %2%3").arg(QString::number(shortest, 'g', 6), QString::number(longest, 'g', 6), unit));
}

LengthWindow LengthWindowDialog::window() const {
  LengthWindow w;
  w.min = minimum_->value();
  // The maximum is raised to the minimum when it is lower, so the window never runs backwards: 50
  // and 20 give 50 to 50.
  w.max = noMaximum_->isChecked() ? std::numeric_limits<double>::infinity() : std::max(w.min, maximum_->value());
  w.measure = measure_->currentIndex() == 1 ? LengthMeasure::polyline : LengthMeasure::smoothCurve;
  return w;
}

/*
 * Turns a length window into form fields and the fields back into a length window. The constructor
 * fills the widgets, and window() reads them afresh at each call, so they alone hold the edited
 * state. A spin box cannot show an infinite upper limit, so a check box stands for it in both
 * directions.
 */
#include "length_window_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>

#include <cmath>
#include <limits>

namespace {

constexpr double kLargestLength = 1e12;

// Range and decimals come before the value, because a spin box clamps and rounds a value to the
// settings it has at that moment; its defaults stop at 99.99 with two decimals.
QDoubleSpinBox* lengthField(const char* name, double value) {
  auto* field = new QDoubleSpinBox;
  field->setObjectName(QString::fromLatin1(name));
  field->setRange(0.0, kLargestLength);
  field->setDecimals(4);
  field->setValue(value);
  return field;
}

}  // namespace

LengthWindowDialog::LengthWindowDialog(const LengthWindow& window, QWidget* parent) : QDialog(parent) {
  setWindowTitle(tr("Length Window"));
  const bool open = !std::isfinite(window.max);
  minimum_ = lengthField("minimum", window.min);
  maximum_ = lengthField("maximum", open ? 0.0 : window.max);
  noMaximum_ = new QCheckBox(tr("No upper limit"));
  noMaximum_->setObjectName(QStringLiteral("noMaximum"));
  noMaximum_->setChecked(open);
  // Set directly, because toggled is connected only further down, after setChecked has run.
  maximum_->setEnabled(!open);
  measure_ = new QComboBox;
  measure_->setObjectName(QStringLiteral("measure"));
  measure_->addItem(tr("Smooth curve (as drawn)"));
  measure_->addItem(tr("Polyline (input points, as tckedit)"));
  measure_->setCurrentIndex(window.measure == LengthMeasure::polyline ? 1 : 0);
  connect(noMaximum_, &QCheckBox::toggled, maximum_, [this](bool on) { maximum_->setEnabled(!on); });

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* form = new QFormLayout(this);
  form->addRow(tr("Shortest (scene units)"), minimum_);
  form->addRow(tr("Longest (scene units)"), maximum_);
  form->addRow(QString(), noMaximum_);
  form->addRow(tr("Length of"), measure_);
  form->addRow(buttons);
}

LengthWindow LengthWindowDialog::window() const {
  LengthWindow w;
  w.min = minimum_->value();
  // If the box is unticked and the field still holds 0, a minimum of 40 gives the window 40 to 40.
  w.max = noMaximum_->isChecked() ? std::numeric_limits<double>::infinity() : std::max(w.min, maximum_->value());
  w.measure = measure_->currentIndex() == 1 ? LengthMeasure::polyline : LengthMeasure::smoothCurve;
  return w;
}

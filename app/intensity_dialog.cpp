/*
 * Builds a form with two number fields whose values the caller reads through low() and high().
 * Typing and the Automatic button both go through the fields' valueChanged signal, which runs the
 * one check that enables OK.
 */
#include "intensity_dialog.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>

namespace {

constexpr double kLargestValue = 1e12;

QDoubleSpinBox* valueField(const char* name, double value) {
  auto* field = new QDoubleSpinBox;
  field->setObjectName(QString::fromLatin1(name));
  // Range and decimals come before the value, because a spin box clamps and rounds what it is
  // given: with the defaults of 0 to 99.99 and two decimals, 250.125 would become 99.99.
  field->setRange(-kLargestValue, kLargestValue);
  field->setDecimals(4);
  field->setValue(value);
  return field;
}

}  // namespace

IntensityDialog::IntensityDialog(double low, double high, double automaticLow, double automaticHigh, QWidget* parent)
    : QDialog(parent) {
  setWindowTitle(tr("Intensity"));
  low_ = valueField("low", low);
  high_ = valueField("high", high);
  auto* automaticRange = new QLabel(
      tr("%1 to %2 (2nd to 98th percentile)").arg(QString::number(automaticLow, 'g', 6), QString::number(automaticHigh, 'g', 6)));
  automaticRange->setObjectName(QStringLiteral("automaticRange"));
  auto* automatic = new QPushButton(tr("Automatic"));
  automatic->setObjectName(QStringLiteral("automatic"));
  // Push buttons in a dialog are auto-default, so without this Enter could press Automatic instead
  // of OK.
  automatic->setAutoDefault(false);
  connect(automatic, &QPushButton::clicked, this, [this, automaticLow, automaticHigh] {
    low_->setValue(automaticLow);
    high_->setValue(automaticHigh);
  });
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  ok_ = buttons->button(QDialogButtonBox::Ok);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  const auto check = [this] { ok_->setEnabled(low_->value() < high_->value()); };
  connect(low_, qOverload<double>(&QDoubleSpinBox::valueChanged), this, check);
  connect(high_, qOverload<double>(&QDoubleSpinBox::valueChanged), this, check);
  // The fields got their values before the connections were made, so the first state of OK has to
  // be set by hand.
  check();
  auto* form = new QFormLayout(this);
  form->addRow(tr("Low"), low_);
  form->addRow(tr("High"), high_);
  form->addRow(tr("Automatic"), automaticRange);
  form->addRow(QString(), automatic);
  form->addRow(buttons);
}

double IntensityDialog::low() const { return low_->value(); }

double IntensityDialog::high() const { return high_->value(); }

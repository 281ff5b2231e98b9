/*
 * Edits a colour scale in a form and hands the result back as a new ColorScale. The constructor
 * fills the fields from the current scale and connects the automatic box and the value list to
 * updateRangeFields, which decides whether Low and High can be typed in and what they show.
 * Nothing is written back while the form is open: scale() starts from the stored copy of the
 * current scale and replaces its settings with what the fields hold.
 */
#include "color_scale_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleValidator>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

#include <utility>

ColorScaleDialog::ColorScaleDialog(const QStringList& keys, const QStringList& names, const ColorScale& current,
                                   QWidget* parent, AutomaticRange automaticRange)
    : QDialog(parent), keys_(keys), current_(current), automaticRange_(std::move(automaticRange)) {
  setWindowTitle(tr("Color by Value"));
  auto* form = new QFormLayout;
  value_ = new QComboBox;
  value_->setObjectName(QStringLiteral("value"));
  value_->addItems(names);
  // A key that is not in the list gives -1, and the list then stays on its first entry.
  const int at = keys.indexOf(QString::fromStdString(current.value));
  if (at >= 0) value_->setCurrentIndex(at);
  colormap_ = new QComboBox;
  colormap_->setObjectName(QStringLiteral("colormap"));
  for (const Colormap map : {Colormap::viridis, Colormap::diverging, Colormap::grey})
    colormap_->addItem(QString::fromLatin1(colormapName(map)));
  // The cast picks the right row only while the list above is filled in the order of Colormap's
  // numeric values.
  colormap_->setCurrentIndex(static_cast<int>(current.map));
  automatic_ = new QCheckBox(QString::fromUtf8("Automatic (2nd\u201398th percentile)"));
  automatic_->setObjectName(QStringLiteral("automatic"));
  automatic_->setChecked(current.automatic);
  low_ = new QLineEdit(QString::number(current.low, 'g', 6));
  low_->setObjectName(QStringLiteral("low"));
  high_ = new QLineEdit(QString::number(current.high, 'g', 6));
  high_->setObjectName(QStringLiteral("high"));
  for (QLineEdit* edit : {low_, high_}) edit->setValidator(new QDoubleValidator(edit));
  colorBar_ = new QCheckBox(tr("Draw the colour bar"));
  colorBar_->setObjectName(QStringLiteral("colorBar"));
  colorBar_->setChecked(current.colorBar);
  form->addRow(tr("Value"), value_);
  form->addRow(tr("Colormap"), colormap_);
  form->addRow(tr("Range"), automatic_);
  form->addRow(tr("Low"), low_);
  form->addRow(tr("High"), high_);
  form->addRow(QString(), colorBar_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // Without any value to color by, the dialog can only be cancelled.
  buttons->button(QDialogButtonBox::Ok)->setEnabled(!keys.isEmpty());
  form->addRow(buttons);
  setLayout(form);
  connect(automatic_, &QCheckBox::toggled, this, [this] { updateRangeFields(); });
  connect(value_, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { updateRangeFields(); });
  // The box was set before its signal was connected, so the first state of the fields has to be
  // worked out here.
  updateRangeFields();
}

void ColorScaleDialog::updateRangeFields() {
  const bool automatic = automatic_->isChecked();
  low_->setEnabled(!automatic);
  high_->setEnabled(!automatic);
  if (!automatic) return;
  // What the automatic range is for the value chosen, where the viewers hold it already.
  double low = 0.0;
  double high = 0.0;
  const int at = value_->currentIndex();
  // The tests run left to right: an empty automaticRange_ would throw when called, and an index of
  // -1 or past keys_ has no key to ask for.
  const bool known = automaticRange_ && at >= 0 && at < keys_.size() && automaticRange_(keys_[at].toStdString(), low, high);
  low_->setText(known ? QString::number(low, 'g', 6) : QString());
  high_->setText(known ? QString::number(high, 'g', 6) : QString());
  const QString later = tr("worked out when applied");
  low_->setPlaceholderText(later);
  high_->setPlaceholderText(later);
}

ColorScale ColorScaleDialog::scale() const {
  ColorScale scale = current_;
  if (value_->currentIndex() >= 0 && value_->currentIndex() < keys_.size())
    scale.value = keys_[value_->currentIndex()].toStdString();
  colormapFromName(colormap_->currentText().toStdString(), scale.map);
  scale.automatic = automatic_->isChecked();
  bool lowOk = false;
  bool highOk = false;
  const double low = low_->text().toDouble(&lowOk);
  const double high = high_->text().toDouble(&highOk);
  // Typed 2 and 8 are taken; 8 and 2, two equal numbers or an empty field are not, and the range
  // of current_ stays.
  if (!scale.automatic && lowOk && highOk && low < high) {
    scale.low = low;
    scale.high = high;
  } else if (!scale.automatic && !(current_.low < current_.high)) {
    // Neither the typed range nor the one before it has low below high, so the scale falls back to
    // the automatic range.
    scale.automatic = true;
  }
  scale.colorBar = colorBar_->isChecked();
  return scale;
}

#pragma once

#include <QDialog>

class QDoubleSpinBox;
class QPushButton;

// "Intensity…": the values at the two ends of the colormap (black and white in grey), with the
// automatic window (the 2nd and the 98th percentile of the volume's values) shown and one
// button away. The fields have object names ("low", "high", "automatic", "automaticRange")
// for tests to fill and read. OK is off while LOW is not below HIGH.
class IntensityDialog : public QDialog {
 public:
  IntensityDialog(double low, double high, double automaticLow, double automaticHigh, QWidget* parent);
  double low() const;
  double high() const;

 private:
  QDoubleSpinBox* low_;
  QDoubleSpinBox* high_;
  QPushButton* ok_;
};

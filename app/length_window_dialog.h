#pragma once

#include <QDialog>

#include "dissection.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;

// "Length Window…": the shortest and the longest curve shown, and which length they measure
// (the smooth curve's, or the input polyline's as MRtrix3's tckedit measures). The fields
// have object names ("minimum", "maximum", "noMaximum", "measure") for tests to fill.
class LengthWindowDialog : public QDialog {
 public:
  LengthWindowDialog(const LengthWindow& window, QWidget* parent);
  // The window as the fields give it; a maximum below the minimum is raised to it.
  LengthWindow window() const;

 private:
  QDoubleSpinBox* minimum_;
  QDoubleSpinBox* maximum_;
  QCheckBox* noMaximum_;
  QComboBox* measure_;
};

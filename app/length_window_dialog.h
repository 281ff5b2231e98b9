#pragma once

#include <QDialog>

#include "dissection.h"

#include <functional>

class QCheckBox;
class QLabel;
class QComboBox;
class QDoubleSpinBox;

// "Length Window…": the shortest and the longest curve shown, and which length they measure
// (the smooth curve's, or the input polyline's as MRtrix3's tckedit measures), in the data's
// unit ("mm" for the streamline formats; scene units where the file tells none), with the
// range of the lengths present for the measure chosen. The fields have object names
// ("minimum", "maximum", "noMaximum", "measure", "lengthsPresent") for tests to fill and read.
class LengthWindowDialog : public QDialog {
 public:
  // `present` gives the shortest and the longest curve for a measure (false: no curve).
  using LengthsPresent = std::function<bool(LengthMeasure, double& shortest, double& longest)>;
  LengthWindowDialog(const LengthWindow& window, QWidget* parent, const QString& unit = QString(),
                     LengthsPresent present = {});
  // The window as the fields give it; a maximum below the minimum is raised to it.
  LengthWindow window() const;

 private:
  QDoubleSpinBox* minimum_;
  QDoubleSpinBox* maximum_;
  QCheckBox* noMaximum_;
  QComboBox* measure_;
  QLabel* present_;
  LengthsPresent lengthsPresent_;
  QString unit_;
  void showLengthsPresent();
};

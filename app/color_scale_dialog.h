#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>
#include <string>

#include "color_scale.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

// Chooses what Color by Value shows: the value (from the list the viewers have), the
// colormap, the range (automatic from the 2nd to the 98th percentile, or typed) and whether
// the colour bar is drawn.
class ColorScaleDialog : public QDialog {
  Q_OBJECT

 public:
  // The automatic range of a value's key from the viewers' values; false while no viewer
  // holds them yet (values worked out on the curves are worked out when the scale is applied).
  using AutomaticRange = std::function<bool(const std::string& key, double& low, double& high)>;
  // `keys` and `names` are parallel: the values' keys and how the list shows them. With
  // "Automatic" on, Low and High show the automatic range of the value chosen.
  ColorScaleDialog(const QStringList& keys, const QStringList& names, const ColorScale& current, QWidget* parent,
                   AutomaticRange automaticRange = {});

  // The scale as chosen; a typed range that is not a range keeps `current`'s.
  ColorScale scale() const;

 private:
  void updateRangeFields();

  QStringList keys_;
  ColorScale current_;
  AutomaticRange automaticRange_;
  QComboBox* value_ = nullptr;
  QComboBox* colormap_ = nullptr;
  QCheckBox* automatic_ = nullptr;
  QLineEdit* low_ = nullptr;
  QLineEdit* high_ = nullptr;
  QCheckBox* colorBar_ = nullptr;
};

#pragma once

#include <QByteArray>
#include <map>

#include "qt_property.h"

// The map from a curve-parameter panel's property handles to their parameter ids
// ("Curve.LineColor", ...). Handles are only compared, never dereferenced.
class PropertyIdHolder {
 public:
  // Adds or replaces the id of `prop`.
  void setPropertyId(QtProperty* prop, const QByteArray& id);
  // The id held for `prop`, or an empty id when there is none; the map is left untouched.
  QByteArray propertyId(QtProperty* prop) const;
  const std::map<QtProperty*, QByteArray>& ids() const { return ids_; }

 private:
  std::map<QtProperty*, QByteArray> ids_;
};

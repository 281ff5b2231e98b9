#include "property_id_holder.h"

void PropertyIdHolder::setPropertyId(QtProperty* prop, const QByteArray& id) { ids_[prop] = id; }

QByteArray PropertyIdHolder::propertyId(QtProperty* prop) const {
  // find, not operator[]: a lookup of an unknown handle must not add an entry.
  const auto it = ids_.find(prop);
  return it == ids_.end() ? QByteArray() : it->second;
}

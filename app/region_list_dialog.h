#pragma once

#include <QDialog>
#include <QString>

#include <vector>

#include "dissection.h"

class QTableWidget;

// "Regions…": the dissection's regions in a table, one row each: include or exclude, sphere
// or box, the centre's x, y and z, and the size (a sphere's radius; a box's half sides, "a,
// b, c"), in the data's unit. Every number can be typed; Delete removes the selected rows.
// The table and the button have object names ("regions", "delete") for tests to fill.
class RegionListDialog : public QDialog {
 public:
  RegionListDialog(const std::vector<Region>& regions, const QString& unit, QWidget* parent);

  // The regions as the table gives them. A row whose numbers are no region keeps the region
  // it showed at first, and `problem` names it (empty when every row reads).
  std::vector<Region> regions(QString& problem) const;

 private:
  void deleteSelected();

  QTableWidget* table_;
  // The region each row showed at first, in the rows' order.
  std::vector<Region> original_;
};

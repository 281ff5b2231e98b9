/*
 * Fills a table with one row for each region and turns the rows back into regions on request. The
 * constructor writes the cells, deleteSelected drops rows, and regions() parses what the cells
 * hold by then. original_ backs that parsing: it gives a row its shape, the exact numbers behind
 * the rounded text, and the region to fall back on. Row i and original_[i] must stay the same
 * region, so code that removes or reorders rows has to change both.
 */
#include "region_list_dialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <set>

namespace {

// The columns from left to right; kColumns is their count and has to stay last.
enum Column { kKind = 0, kShape, kX, kY, kZ, kSize, kColumns };

// finiteNumber compares cells with this very text, so the table's numbers must be written through
// this function to be recognised as untouched.
QString number(double v) { return QString::number(v, 'g', 8); }

// A cell's number; false for text that is none, or a number that is not finite. A cell that
// still shows `shown` as the table first wrote it keeps that number to the last bit (the
// table shows 8 digits).
bool finiteNumber(const QString& text, double& value, double shown) {
  // One third shows as 0.33333333; left alone, the cell reads back as the full double, not as the
  // eight digits.
  if (text.trimmed() == number(shown)) {
    value = shown;
    return true;
  }
  bool ok = false;
  value = text.trimmed().toDouble(&ok);
  return ok && std::isfinite(value);
}

QTableWidgetItem* item(const QString& text, bool editable = true) {
  auto* cell = new QTableWidgetItem(text);
  if (!editable) cell->setFlags(cell->flags() & ~Qt::ItemIsEditable);
  return cell;
}

}  // namespace

RegionListDialog::RegionListDialog(const std::vector<Region>& regions, const QString& unit, QWidget* parent)
    : QDialog(parent), original_(regions) {
  setWindowTitle(tr("Regions"));
  const QString u = unit.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(unit);
  // Made without a parent: the dialog's layout adopts it when it is added below.
  table_ = new QTableWidget(static_cast<int>(regions.size()), kColumns);
  table_->setObjectName(QStringLiteral("regions"));
  table_->setHorizontalHeaderLabels(
      {tr("Kind"), tr("Shape"), QStringLiteral("x") + u, QStringLiteral("y") + u, QStringLiteral("z") + u, tr("Size") + u});
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  for (std::size_t i = 0; i < regions.size(); ++i) {
    const Region& r = regions[i];
    const int row = static_cast<int>(i);
    const Vec3d c = r.middle();
    table_->setItem(row, kKind, item(r.kind == Region::Kind::include ? QStringLiteral("include") : QStringLiteral("exclude")));
    table_->setItem(row, kShape, item(r.shape == Region::Shape::sphere ? QStringLiteral("sphere") : QStringLiteral("box"), false));
    table_->setItem(row, kX, item(number(c.x)));
    table_->setItem(row, kY, item(number(c.y)));
    table_->setItem(row, kZ, item(number(c.z)));
    // A box 10 by 4 by 6 shows as "5, 2, 3", its half sides, in the order regions() reads them.
    const QString sizes = r.shape == Region::Shape::sphere
                              ? number(r.radius)
                              : QStringLiteral("%1, %2, %3").arg(number(0.5 * (r.high.x - r.low.x)),
                                                                 number(0.5 * (r.high.y - r.low.y)),
                                                                 number(0.5 * (r.high.z - r.low.z)));
    table_->setItem(row, kSize, item(sizes));
  }
  table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  auto* remove = new QPushButton(tr("Delete"));
  remove->setObjectName(QStringLiteral("delete"));
  connect(remove, &QPushButton::clicked, this, [this] { deleteSelected(); });
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  buttons->addButton(remove, QDialogButtonBox::ActionRole);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(table_);
  layout->addWidget(new QLabel(tr("Kind: include or exclude. Size: a sphere's radius, a box's half sides a, b, c.")));
  layout->addWidget(buttons);
  resize(560, 320);
}

// Takes the selected rows, or the current row when none is selected; with neither, nothing is
// removed.
void RegionListDialog::deleteSelected() {
  std::set<int> rows;
  for (const QModelIndex& index : table_->selectionModel()->selectedRows()) rows.insert(index.row());
  if (rows.empty() && table_->currentRow() >= 0) rows.insert(table_->currentRow());
  // From the last row up: with rows 1 and 3 to go, removing 1 first would move 3 to 2, and index 3
  // would then hit another region.
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
    table_->removeRow(*it);
    original_.erase(original_.begin() + *it);
  }
}

// Gives one region for each row still in the table, in row order, whether or not the row reads.
std::vector<Region> RegionListDialog::regions(QString& problem) const {
  problem.clear();
  std::vector<Region> out;
  for (int row = 0; row < table_->rowCount(); ++row) {
    const Region& before = original_[static_cast<std::size_t>(row)];
    const QString kindText = table_->item(row, kKind)->text().trimmed().toLower();
    const Vec3d middle = before.middle();
    // The same expressions as in the constructor, so that number() yields the same text and an
    // untouched cell matches.
    const double halfBefore[3] = {before.shape == Region::Shape::sphere ? before.radius : 0.5 * (before.high.x - before.low.x),
                                  0.5 * (before.high.y - before.low.y), 0.5 * (before.high.z - before.low.z)};
    double cx = 0.0, cy = 0.0, cz = 0.0;
    bool ok = (kindText == QLatin1String("include") || kindText == QLatin1String("exclude")) &&
              finiteNumber(table_->item(row, kX)->text(), cx, middle.x) &&
              finiteNumber(table_->item(row, kY)->text(), cy, middle.y) &&
              finiteNumber(table_->item(row, kZ)->text(), cz, middle.z);
    // The comma separates the sizes, so "2,5" for a sphere counts as two numbers and is refused.
    const QStringList sizes = table_->item(row, kSize)->text().split(QLatin1Char(','));
    double half[3] = {0.0, 0.0, 0.0};
    const int wanted = before.shape == Region::Shape::sphere ? 1 : 3;
    ok = ok && sizes.size() == wanted;
    // Stops at the first bad size. For a sphere only half[0] is filled.
    for (int k = 0; ok && k < wanted; ++k) ok = finiteNumber(sizes[k], half[k], halfBefore[k]) && half[k] >= 0.0;
    // Exact comparison works here because finiteNumber hands back the very double for an untouched
    // cell.
    const bool unchanged = ok && cx == middle.x && cy == middle.y && cz == middle.z && half[0] == halfBefore[0] &&
                           half[1] == halfBefore[1] && half[2] == halfBefore[2];
    Region r = before;
    if (ok) {
      const Region::Kind k = kindText == QLatin1String("include") ? Region::Kind::include : Region::Kind::exclude;
      if (unchanged) {
        r.kind = k;  // a box's corners as they were, not again from its middle and sides
      } else {
        r = before.shape == Region::Shape::sphere
                ? Region::sphere(k, {cx, cy, cz}, half[0])
                : Region::box(k, {cx - half[0], cy - half[1], cz - half[2]}, {cx + half[0], cy + half[1], cz + half[2]});
      }
      // An unchanged row is checked as well, and a zero size, which passed above, is decided here.
      ok = r.valid();
    }
    if (!ok) {
      // Only the first bad row is named, counted from 1; later ones are kept as they were without
      // a message.
      if (problem.isEmpty()) problem = tr("region %1 is not a region; it is kept as it was").arg(row + 1);
      r = before;
    }
    out.push_back(r);
  }
  return out;
}

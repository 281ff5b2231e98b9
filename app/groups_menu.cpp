/*
 * Rebuilds the list of curve groups whenever the Dissection menu is about to open, and turns
 * clicks on it into edits of the current dissection. Each edit takes a dissection from current_,
 * changes only its groups, hands it to apply_ and then reads the choice back to set the checks.
 * groups_ and entries_ run in parallel, so refresh fills both before showChecks pairs them by
 * index.
 */
#include "groups_menu.h"

#include <QAction>
#include <QMenu>

#include <algorithm>
#include <utility>

#include "sub_viewer.h"
#include "trx_values.h"

namespace {

QString withCount(const QString& name, std::size_t curves) {
  return QStringLiteral("%1 (%2 %3)").arg(name).arg(curves).arg(curves == 1 ? QStringLiteral("curve") : QStringLiteral("curves"));
}

// "left: mean 0.5", the group's values as the first viewer whose file has any gives them;
// empty for a group without values.
QString valuesTip(const std::vector<SubViewer*>& viewers, const std::string& group) {
  for (const SubViewer* viewer : viewers) {
    if (viewer->trxArrays == nullptr) continue;
    const std::string text = trxGroupValuesText(*viewer->trxArrays, group);
    if (!text.empty()) return QString::fromStdString(group + ": " + text);
  }
  return QString();
}

}  // namespace

GroupsMenu::GroupsMenu(QMenu* dissectionMenu, std::function<Dissection()> current,
                       std::function<void(const Dissection&)> apply, const std::vector<SubViewer*>* viewers,
                       QObject* parent)
    : QObject(parent),
      dissectionMenu_(dissectionMenu),
      current_(std::move(current)),
      apply_(std::move(apply)),
      viewers_(viewers) {
  connect(dissectionMenu_, &QMenu::aboutToShow, this, [this] { refresh(); });
}

void GroupsMenu::refresh() {
  // The names of every viewer's groups; the counts of the first viewer that has each.
  groups_ = CurveGroups();
  std::size_t ungrouped = 0;
  bool any = false;
  for (const SubViewer* viewer : *viewers_) {
    const CurveGroups* g = viewer->curveGroups.get();
    if (g == nullptr) continue;
    // Only the first viewer with groups sets this count: 10 curves of which 7 are grouped leave 3,
    // whatever later viewers hold.
    if (!any) ungrouped = viewer->curveCount() - g->groupedCount(viewer->curveCount());
    any = true;
    for (std::size_t i = 0; i < g->names.size(); ++i) {
      // find gives names.size() for a name not yet listed; a name met before is skipped, so names
      // and members stay in step.
      if (groups_.find(g->names[i]) != groups_.names.size()) continue;
      groups_.names.push_back(g->names[i]);
      groups_.members.push_back(g->members[i]);
    }
  }
  if (!any) {
    if (menu_ != nullptr) menu_->menuAction()->setVisible(false);
    return;
  }
  if (menu_ == nullptr) {
    // The separator and submenu are added once and then reused, or each opening of the menu would
    // append another pair.
    dissectionMenu_->addSeparator();
    menu_ = dissectionMenu_->addMenu(tr("Groups"));
  }
  menu_->menuAction()->setVisible(true);
  // Clearing the menu deletes the actions it owns, so the pointers kept in entries_ must go with
  // them.
  menu_->clear();
  entries_.clear();
  for (const std::string& name : groups_.names) {
    const std::size_t members = groups_.members[groups_.find(name)].size();
    QAction* entry = menu_->addAction(withCount(QString::fromStdString(name), members));
    entry->setCheckable(true);
    entry->setStatusTip(valuesTip(*viewers_, name));
    // The name is captured by copy, because the next refresh replaces the strings in groups_.
    // setChecked does not emit triggered, so showChecks cannot set off another edit.
    connect(entry, &QAction::triggered, this, [this, name](bool checked) { show(&name, checked); });
    entries_.push_back(entry);
  }
  ungrouped_ = menu_->addAction(withCount(tr("Ungrouped"), ungrouped));
  ungrouped_->setCheckable(true);
  connect(ungrouped_, &QAction::triggered, this, [this](bool checked) { show(nullptr, checked); });
  menu_->addSeparator();
  QMenu* only = menu_->addMenu(tr("Show Only"));
  for (const std::string& name : groups_.names) {
    connect(only->addAction(QString::fromStdString(name)), &QAction::triggered, this, [this, name] { showOnly(&name); });
  }
  connect(only->addAction(tr("Ungrouped")), &QAction::triggered, this, [this] { showOnly(nullptr); });
  connect(menu_->addAction(tr("Show All Groups")), &QAction::triggered, this, [this] {
    Dissection d = current_();
    d.groups = GroupChoice{};
    apply_(d);
    showChecks();
  });
  showChecks();
}

void GroupsMenu::showChecks() {
  // The choice is read afresh, so the dissection decides each check, even over the toggle that the
  // click itself just made.
  const GroupChoice choice = current_().groups;
  for (std::size_t i = 0; i < entries_.size(); ++i) entries_[i]->setChecked(showsGroup(choice, groups_.names[i]));
  ungrouped_->setChecked(showsUngrouped(choice));
}

void GroupsMenu::show(const std::string* name, bool shown) {
  Dissection d = current_();
  d.groups = withGroupShown(d.groups, groups_, name, shown);
  apply_(d);
  showChecks();
}

void GroupsMenu::showOnly(const std::string* name) {
  Dissection d = current_();
  // For "left" the shown list becomes {"left"} and the last flag false; a null name leaves the
  // list empty and the flag true, which keeps just the ungrouped curves.
  d.groups = GroupChoice{true, {}, name == nullptr};
  if (name != nullptr) d.groups.shown.push_back(*name);
  apply_(d);
  showChecks();
}

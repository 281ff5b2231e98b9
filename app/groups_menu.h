#pragma once

#include <QObject>

#include <functional>
#include <vector>

#include "dissection.h"

class QAction;
class QMenu;
class SubViewer;

// The Dissection menu's "Groups" list, for curves with named groups (a TRX file's): one
// checkable entry per group with its curve count, shown or hidden; one for the curves in no
// group; "Show Only" one of them; and "Show All Groups". It edits the groups of the
// dissection the Dissection menu edits (linked across the grid like its other settings).
// A group's entry tells the group's values (a TRX file's dpg) in its status tip, "left: mean
// 0.5", which the status line shows while the pointer is on it.
// The list appears at the end of the menu once a viewer's curves have groups, and not before,
// so the menu of other files stays as it is.
class GroupsMenu : public QObject {
  Q_OBJECT

 public:
  GroupsMenu(QMenu* dissectionMenu, std::function<Dissection()> current, std::function<void(const Dissection&)> apply,
             const std::vector<SubViewer*>* viewers, QObject* parent);

  // Rebuilds the list from the viewers' groups and the current choice.
  void refresh();
  // Null until a viewer's curves have groups.
  QMenu* menu() const { return menu_; }

 private:
  void show(const std::string* name, bool shown);
  // The entries' checks as the current choice has them.
  void showChecks();
  void showOnly(const std::string* name);

  QMenu* dissectionMenu_;
  std::function<Dissection()> current_;
  std::function<void(const Dissection&)> apply_;
  const std::vector<SubViewer*>* viewers_;
  QMenu* menu_ = nullptr;
  CurveGroups groups_;  // every viewer's group names, in the order first met
  std::vector<QAction*> entries_;  // one per group, in that order
  QAction* ungrouped_ = nullptr;
};

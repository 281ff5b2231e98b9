#pragma once

// Types a key into a widget the way Qt dispatches it for the window that holds the widget,
// whether or not that window is the active one. The tests share one X server without a
// window manager, where any test's window can take the activation at any time, and Qt's own
// shortcut map only serves the active window; so the dispatch is done here, step by step:
//   1. the widget (and its parents) may claim the key with a ShortcutOverride event;
//   2. otherwise an enabled, visible action whose shortcut is the key and whose context
//      covers the widget is triggered, as the shortcut map would;
//   3. otherwise the widget gets the key press and release itself.

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QSet>
#include <QString>
#include <QWidget>
#include <QtTest>

namespace testing_support {

namespace key_typing_detail {

// Whether a shortcut of `context` on widget `owner` is live while `focus` has the focus in
// its window (Qt's rules for widgets, with `focus`'s window as the active one).
inline bool contextCovers(Qt::ShortcutContext context, const QWidget* owner, const QWidget* focus) {
  if (!owner->isVisible() || !owner->isEnabled()) return false;
  switch (context) {
    case Qt::ApplicationShortcut:
      return true;
    case Qt::WidgetShortcut:
      return owner == focus;
    case Qt::WidgetWithChildrenShortcut:
      for (const QWidget* w = focus; w != nullptr; w = w->isWindow() ? nullptr : w->parentWidget())
        if (w == owner) return true;
      return false;
    case Qt::WindowShortcut:
      return owner->window() == focus->window();
  }
  return false;
}

// An action added to a menu is live where the menu's own action is (the menu bar's window).
inline bool actionCovers(const QAction* action, Qt::ShortcutContext context, const QWidget* focus, int depth = 0) {
  if (depth > 8) return false;
  for (const QWidget* owner : action->associatedWidgets()) {
    if (const auto* menu = qobject_cast<const QMenu*>(owner)) {
      if (actionCovers(menu->menuAction(), context, focus, depth + 1)) return true;
    } else if (contextCovers(context, owner, focus)) {
      return true;
    }
  }
  return false;
}

}  // namespace key_typing_detail

// The actions whose shortcut `key` would trigger with the focus in `focus`.
inline QList<QAction*> actionsForKey(const QWidget* focus, const QKeySequence& key) {
  QSet<QAction*> seen;
  QList<QAction*> found;
  for (QWidget* widget : QApplication::allWidgets()) {
    for (QAction* action : widget->actions()) {
      if (seen.contains(action)) continue;
      seen.insert(action);
      if (action->isEnabled() && action->isVisible() && action->shortcuts().contains(key) &&
          key_typing_detail::actionCovers(action, action->shortcutContext(), focus))
        found << action;
    }
  }
  return found;
}

// Types `key` with `modifiers` into `target`, as described at the top. Returns false (and
// says why) when the key is ambiguous: more than one action would take it.
inline bool typeKey(QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QKeyEvent override(QEvent::ShortcutOverride, key, modifiers);
  override.ignore();
  QApplication::sendEvent(target, &override);
  if (!override.isAccepted()) {
    const QKeySequence sequence(int(key) | int(modifiers));
    const QList<QAction*> actions = actionsForKey(target, sequence);
    if (actions.size() > 1) {
      qWarning("typeKey: %s is ambiguous: %d actions take it", qPrintable(sequence.toString()), int(actions.size()));
      return false;
    }
    if (actions.size() == 1) {
      actions.front()->trigger();
      return true;
    }
  }
  QTest::keyClick(target, key, modifiers);
  return true;
}

}  // namespace testing_support

#include "standard_view_actions.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>

#include "group_viewer.h"
#include "sub_viewer.h"

StandardViewActions::StandardViewActions(groupViewer* window) : QObject(window), window_(window) {
  const struct {
    const char* text;
    StandardView view;
  } entries[] = {{"Superior", StandardView::superior},   {"Inferior", StandardView::inferior},
                 {"Anterior", StandardView::anterior},   {"Posterior", StandardView::posterior},
                 {"Left", StandardView::left},           {"Right", StandardView::right}};
  window->viewMenu->addSeparator();
  int key = Qt::Key_1;
  for (const auto& entry : entries) {
    // Parented to the window, which adds them for their keys in whichever viewer has the focus.
    auto* action = new QAction(QString::fromLatin1(entry.text), window);
    action->setShortcut(QKeySequence(Qt::CTRL | key++));
    window->viewMenu->addAction(action);
    window->addAction(action);
    const StandardView view = entry.view;
    connect(action, &QAction::triggered, this, [this, view] { show(view); });
    actions_.push_back(action);
  }
}

void StandardViewActions::show(StandardView view) {
  for (SubViewer* viewer : window_->viewers) orientToStandardView(*viewer->camera(), view);
  // Fit View frames them all by one ratio, so coupled viewers stay together.
  window_->fitViewAction->trigger();
}

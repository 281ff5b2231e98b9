/*
 * Keeps five checkable entries and the numbers behind three of them in step with a ViewStyle. A
 * toggled entry emits styleChanged, and whoever listens calls addEffects to have the checked
 * entries written into its style. setEntries goes the other way, from a style to the entries, and
 * emits nothing.
 */
#include "figure_menu.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>

#include <utility>
#include <vector>

FigureMenu::FigureMenu(MenuHost host, QMenu* viewMenu) : QObject(host.window), host_(std::move(host)) {
  const auto toggle = [this, viewMenu](const char* text) {
    auto* action = new QAction(QString::fromLatin1(text), this);
    action->setCheckable(true);
    viewMenu->addAction(action);
    connect(action, &QAction::toggled, this, &FigureMenu::styleChanged);
    return action;
  };
  viewMenu->addSeparator();
  actions_.smoothLines = toggle("Smooth Lines");
  actions_.halos = toggle("Halos");
  actions_.transparency = toggle("Transparency");
  actions_.ambientOcclusion = toggle("Ambient Occlusion");
  actions_.shinyTubes = toggle("Shiny Tubes");
}

std::vector<QAction*> FigureMenu::entries() const {
  return {actions_.smoothLines, actions_.halos, actions_.transparency, actions_.ambientOcclusion, actions_.shinyTubes};
}

void FigureMenu::addEffects(ViewStyle& style) const {
  // The values for an unchecked entry, 1, 0.0 and 1.0, are the ones setEntries reads as off, so a
  // style survives the round trip.
  style.antialias = actions_.smoothLines->isChecked() ? antialias_ : 1;
  style.halos = actions_.halos->isChecked() ? halos_ : 0.0;
  style.opacity = actions_.transparency->isChecked() ? opacity_ : 1.0;
  style.ambientOcclusion = actions_.ambientOcclusion->isChecked();
  style.shinyTubes = actions_.shinyTubes->isChecked();
}

void FigureMenu::setEntries(const ViewStyle& style) {
  // What the entries switch on: a view's own numbers, or the defaults.
  if (style.antialias > 1) antialias_ = style.antialias;
  if (style.halos > 0.0) halos_ = style.halos;
  // An opacity of 1.0 leaves opacity_ alone, so checking Transparency later still has a number
  // below 1.0 to switch on.
  if (style.opacity < 1.0) opacity_ = style.opacity;
  // Without this, each setChecked that changes an entry would emit styleChanged with the others
  // half set.
  for (QAction* action : entries()) action->blockSignals(true);
  actions_.smoothLines->setChecked(style.antialias > 1);
  actions_.halos->setChecked(style.halos > 0.0);
  actions_.transparency->setChecked(style.opacity < 1.0);
  actions_.ambientOcclusion->setChecked(style.ambientOcclusion);
  actions_.shinyTubes->setChecked(style.shinyTubes);
  for (QAction* action : entries()) action->blockSignals(false);
}

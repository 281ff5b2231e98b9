// The View menu's figure effects, after its other entries: Smooth Lines, Halos, Transparency,
// Ambient Occlusion and Shiny Tubes, for every viewer of the window. The rasteriser draws them in settled
// frames (smooth lines and transparency) and in every frame (halos and occlusion).
#include <QAction>
#include <QMenu>

#include "group_viewer.h"

void groupViewer::addFigureToggles() {
  const auto toggle = [this](const char* text) {
    auto* action = new QAction(text);
    action->setCheckable(true);
    viewMenu->addAction(action);
    connect(action, SIGNAL(toggled(bool)), this, SLOT(callViewStyle()));
    return action;
  };
  viewMenu->addSeparator();
  smoothLinesAction = toggle("Smooth Lines");
  halosAction = toggle("Halos");
  transparencyAction = toggle("Transparency");
  ambientOcclusionAction = toggle("Ambient Occlusion");
  shinyTubesAction = toggle("Shiny Tubes");
}

std::vector<QAction*> groupViewer::figureToggles() const {
  return {smoothLinesAction, halosAction, transparencyAction, ambientOcclusionAction, shinyTubesAction};
}

void groupViewer::addFigureEffects(ViewStyle& style) const {
  style.antialias = smoothLinesAction->isChecked() ? figure_.antialias : 1;
  style.halos = halosAction->isChecked() ? figure_.halos : 0.0;
  style.opacity = transparencyAction->isChecked() ? figure_.opacity : 1.0;
  style.ambientOcclusion = ambientOcclusionAction->isChecked();
  style.shinyTubes = shinyTubesAction->isChecked();
}

void groupViewer::setFigureToggles(const ViewStyle& style) {
  // What the entries switch on: a view's own numbers, or the defaults.
  if (style.antialias > 1) figure_.antialias = style.antialias;
  if (style.halos > 0.0) figure_.halos = style.halos;
  if (style.opacity < 1.0) figure_.opacity = style.opacity;
  for (QAction* action : figureToggles()) action->blockSignals(true);
  smoothLinesAction->setChecked(style.antialias > 1);
  halosAction->setChecked(style.halos > 0.0);
  transparencyAction->setChecked(style.opacity < 1.0);
  ambientOcclusionAction->setChecked(style.ambientOcclusion);
  shinyTubesAction->setChecked(style.shinyTubes);
  for (QAction* action : figureToggles()) action->blockSignals(false);
}

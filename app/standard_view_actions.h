#pragma once

#include <QObject>

#include <vector>

#include "standard_views.h"

class QAction;
class groupViewer;

// The View menu's standard views, after its other entries: Superior, Inferior, Anterior,
// Posterior, Left and Right (Ctrl+1 to Ctrl+6), each turning every viewer to look from that
// side of the subject (scanner space, RAS+) and framing its scene as Fit View does.
class StandardViewActions : public QObject {
  Q_OBJECT

 public:
  explicit StandardViewActions(groupViewer* window);

  // In menu order: superior, inferior, anterior, posterior, left, right.
  const std::vector<QAction*>& actions() const { return actions_; }
  // What each entry does.
  void show(StandardView view);

 private:
  groupViewer* window_;
  std::vector<QAction*> actions_;
};

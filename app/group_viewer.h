#pragma once

#include <QMainWindow>
#include <QString>
#include <QVariant>
#include <vector>

#include "qt_property.h"

class QAction;
class QGridLayout;
class QKeyEvent;
class SubViewer;
class PropertyIdHolder;

// The main window: a "&File" and a "&Color" menu over a grid of viewers, two per row.
class groupViewer : public QMainWindow {
  Q_OBJECT

 public:
  groupViewer();
  ~groupViewer() override;

  QAction* loadWireAction = nullptr;
  QAction* wireColorAction = nullptr;
  QAction* backgroundColorAction = nullptr;
  PropertyIdHolder* propertyIds = nullptr;  // set by a curve-parameter panel, if one is attached
  std::vector<SubViewer*> viewers;          // grid order: entry i at row i / 2, column i % 2
  QGridLayout* grid = nullptr;
  QString groupSnapshotName;

 private slots:
  void callLoadGroups();
  void callLoadWire();
  void callWireColor();
  void callBackgroundColor();
  void curveParamsChanged(QtProperty* prop, const QVariant& value);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

#include "group_viewer.h"

#include <QAction>
#include <QColor>
#include <QColorDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMetaType>
#include <QWidget>

#include "property_id_holder.h"
#include "sub_viewer.h"

groupViewer::groupViewer() : QMainWindow(nullptr) {
  auto* box = new QHBoxLayout;
  auto* inner = new QWidget;
  grid = new QGridLayout;
  inner->setLayout(grid);
  box->addWidget(inner, 3);

  auto* central = new QWidget;
  central->setLayout(box);
  setCentralWidget(central);

  loadWireAction = new QAction("Load Wire");
  QMenu* fileMenu = menuBar()->addMenu(tr("&File"));
  fileMenu->addAction(loadWireAction);

  QMenu* colorMenu = menuBar()->addMenu(tr("&Color"));
  wireColorAction = new QAction("wire color");
  backgroundColorAction = new QAction("background color");
  colorMenu->addAction(wireColorAction);
  colorMenu->addAction(backgroundColorAction);

  connect(loadWireAction, SIGNAL(triggered()), this, SLOT(callLoadWire()));
  connect(wireColorAction, SIGNAL(triggered()), this, SLOT(callWireColor()));
  connect(backgroundColorAction, SIGNAL(triggered()), this, SLOT(callBackgroundColor()));

  resize(800, 600);
}

// The actions have no parent, so the window releases them itself.
groupViewer::~groupViewer() {
  delete loadWireAction;
  delete wireColorAction;
  delete backgroundColorAction;
}

void groupViewer::callWireColor() {
  const QColor colour = QColorDialog::getColor(Qt::red, this, tr("wire color"),
                                               QColorDialog::ShowAlphaChannel);
  // A cancelled dialog returns an invalid colour; keep the viewer's colour then.
  if (viewers.empty() || !colour.isValid()) return;
  viewers.back()->wireColor = colour;
}

void groupViewer::callBackgroundColor() {
  const QColor colour = QColorDialog::getColor(Qt::red, this, tr("background color"),
                                               QColorDialog::ShowAlphaChannel);
  if (viewers.empty() || !colour.isValid()) return;
  viewers.back()->backColor = colour;
}

void groupViewer::curveParamsChanged(QtProperty* prop, const QVariant& value) {
  if (!propertyIds) return;
  if (propertyIds->propertyId(prop) != QByteArrayLiteral("Curve.LineColor")) return;

  QColor colour;
  if (value.userType() == QMetaType::QColor) {
    colour = value.value<QColor>();
  } else {
    QVariant converted = value;
    if (converted.convert(QMetaType::QColor)) colour = converted.value<QColor>();
  }
  for (SubViewer* viewer : viewers) {
    viewer->wireColor = colour;
    viewer->update();
  }
}

void groupViewer::keyPressEvent(QKeyEvent*) {}

#include "group_viewer.h"

#include <QAction>
#include <QColor>
#include <QColorDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMenu>
#include <QMenuBar>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeySequence>
#include <QMetaType>
#include <QMimeData>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <algorithm>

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

  // Beyond the two menus above: the other ways in, after the given entries.
  loadWireAction->setShortcut(QKeySequence::Open);
  loadGroupAction = new QAction(QString::fromUtf8("Load Curve Group\u2026"));
  openFilesAction = new QAction(QString::fromUtf8("Open Files\u2026"));
  quitAction = new QAction("Quit");
  quitAction->setShortcut(QKeySequence::Quit);
  fileMenu->addAction(loadGroupAction);
  fileMenu->addAction(openFilesAction);
  fileMenu->addSeparator();
  fileMenu->addAction(quitAction);
  viewMenu = menuBar()->addMenu(tr("&View"));
  fitViewAction = new QAction("Fit View");
  viewMenu->addAction(fitViewAction);
  connect(loadGroupAction, SIGNAL(triggered()), this, SLOT(callLoadGroups()));
  connect(openFilesAction, SIGNAL(triggered()), this, SLOT(callOpenFiles()));
  connect(quitAction, SIGNAL(triggered()), this, SLOT(close()));
  connect(fitViewAction, SIGNAL(triggered()), this, SLOT(callFitView()));
  statusBar();
  setAcceptDrops(true);

  resize(800, 600);
}

// The actions have no parent, so the window releases them itself.
groupViewer::~groupViewer() {
  delete loadWireAction;
  delete wireColorAction;
  delete backgroundColorAction;
  delete loadGroupAction;
  delete openFilesAction;
  delete quitAction;
  delete fitViewAction;
}

void groupViewer::showStatus(const QString& text) { statusBar()->showMessage(text); }

void groupViewer::callWireColor() {
  const QColor colour = QColorDialog::getColor(Qt::red, this, tr("wire color"),
                                               QColorDialog::ShowAlphaChannel);
  // A cancelled dialog returns an invalid colour; keep the viewer's colour then.
  if (viewers.empty() || !colour.isValid()) return;
  viewers.back()->wireColor = colour;
  // Shown at once, not at the next camera move.
  viewers.back()->update();
}

void groupViewer::callBackgroundColor() {
  const QColor colour = QColorDialog::getColor(Qt::red, this, tr("background color"),
                                               QColorDialog::ShowAlphaChannel);
  if (viewers.empty() || !colour.isValid()) return;
  viewers.back()->backColor = colour;
  viewers.back()->update();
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

// Does nothing, on purpose: the window's given key handler, kept for callers.
void groupViewer::keyPressEvent(QKeyEvent*) {}

void groupViewer::callFitView() {
  if (viewers.empty()) return;
  // One ratio for all, the narrowest, so coupled viewers get the same camera.
  double aspect = 1.0;
  bool first = true;
  for (SubViewer* viewer : viewers) {
    if (viewer->height() <= 0) continue;
    const double ratio = double(viewer->width()) / viewer->height();
    aspect = first ? ratio : std::min(aspect, ratio);
    first = false;
  }
  for (SubViewer* viewer : viewers) {
    viewer->frameScene(aspect);
    viewer->update();
  }
}

namespace {

// The local files among dropped URLs, in their order.
QStringList droppedFiles(const QMimeData* mime) {
  QStringList paths;
  if (mime == nullptr || !mime->hasUrls()) return paths;
  for (const QUrl& url : mime->urls()) {
    if (url.isLocalFile()) paths << url.toLocalFile();
  }
  return paths;
}

}  // namespace

void groupViewer::dragEnterEvent(QDragEnterEvent* event) {
  if (!droppedFiles(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void groupViewer::dropEvent(QDropEvent* event) {
  const QStringList paths = droppedFiles(event->mimeData());
  if (paths.isEmpty()) return;
  event->acceptProposedAction();
  // Loaded once the drop has returned, so the dragging program is not kept waiting.
  QTimer::singleShot(0, this, [this, paths] { loadFiles(paths); });
}

#include "group_viewer.h"

#include <QAction>
#include <QActionGroup>
#include <QColor>
#include <QColorDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMenu>
#include <QMenuBar>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeySequence>
#include <QMetaType>
#include <QMimeData>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <algorithm>

#include "property_id_holder.h"
#include "styled_drawing.h"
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
  addViewToggles();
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
  for (QAction* toggle : viewToggles()) delete toggle;
}

// Window shortcuts, so each key works in whichever viewer has the focus.
void groupViewer::addViewToggles() {
  const auto toggle = [this](const char* text, Qt::Key key) {
    auto* action = new QAction(text);
    action->setCheckable(true);
    action->setShortcut(QKeySequence(key));
    viewMenu->addAction(action);
    addAction(action);
    return action;
  };
  viewMenu->addSeparator();
  tubesAction = toggle("Tubes", Qt::Key_T);
  controlPointsAction = toggle("Control Points", Qt::Key_P);
  depthCueAction = toggle("Depth Cue", Qt::Key_D);
  viewMenu->addSeparator();
  wireColoringAction = toggle("Single Wire Color", Qt::Key_1);
  curveColoringAction = toggle("Color by Curve", Qt::Key_2);
  directionColoringAction = toggle("Color by Direction", Qt::Key_3);
  auto* coloring = new QActionGroup(this);
  for (QAction* action : {wireColoringAction, curveColoringAction, directionColoringAction}) coloring->addAction(action);
  wireColoringAction->setChecked(true);
  viewMenu->addSeparator();
  labelsAction = toggle("File Labels", Qt::Key_L);
  for (QAction* action : viewToggles()) connect(action, SIGNAL(toggled(bool)), this, SLOT(callViewStyle()));
}

std::vector<QAction*> groupViewer::viewToggles() const {
  return {tubesAction,         controlPointsAction,     depthCueAction, wireColoringAction,
          curveColoringAction, directionColoringAction, labelsAction};
}

ViewStyle groupViewer::viewStyle() const {
  ViewStyle style;
  style.tubes = tubesAction->isChecked();
  style.controlPoints = controlPointsAction->isChecked();
  style.depthCue = depthCueAction->isChecked();
  style.labels = labelsAction->isChecked();
  if (curveColoringAction->isChecked()) style.coloring = CurveColoring::curve;
  if (directionColoringAction->isChecked()) style.coloring = CurveColoring::direction;
  return style;
}

void groupViewer::callViewStyle() {
  const ViewStyle style = viewStyle();
  QStringList withoutTubes;
  for (SubViewer* viewer : viewers) {
    viewer->style = style;
    viewer->update();
    if (style.tubes && tubesMissing(viewer->wire)) withoutTubes << QFileInfo(viewer->sourcePath).fileName();
  }
  // A wire loaded with samples only (memory was short) shows its lines instead.
  if (!withoutTubes.isEmpty()) showStatus(QStringLiteral("tubes are not available for %1").arg(withoutTubes.join(", ")));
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

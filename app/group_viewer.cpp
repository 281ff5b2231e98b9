/*
 * Puts a window together from a two-column grid of viewers, its menus and a status line, and
 * carries what the menus choose to the viewers. A toggled entry ends in callViewStyle, which reads
 * the style afresh from the entries and valueScale and gives each viewer a copy. Loading a view
 * goes the other way: the entries are set silently, then callViewStyle runs once. layOutPages
 * decides which viewers are visible, on a page change or a resize of the grid. Dissection, values,
 * figure effects and volumes have menu objects of their own, to which the window forwards.
 */
#include "group_viewer.h"

#include <QAction>
#include <QActionGroup>
#include <QColor>
#include <QColorDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QKeySequence>
#include <QLabel>
#include <QEvent>
#include <QFileDialog>
#include <QMetaType>
#include <QMimeData>
#include <QStatusBar>
#include <QTextBrowser>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <QGLViewer/camera.h>
#include <QGLViewer/config.h>
#include <QGLViewer/manipulatedCameraFrame.h>

#include <algorithm>
#include <iostream>
#include <tuple>

#include "dissection_menu.h"
#include "help_window.h"
#include "mapped_file_watch.h"
#include "menu_host.h"
#include "printable_path.h"
#include "property_id_holder.h"
#include "standard_view_actions.h"
#include "status_line.h"
#include "styled_drawing.h"
#include "sub_viewer.h"
#include "utf8_text.h"
#include "volume_menu.h"
#include "value_menu.h"
#include "view_state.h"
#include "whole_file.h"

groupViewer::groupViewer() : QMainWindow(nullptr) {
  auto* box = new QHBoxLayout;
  auto* inner = new QWidget;
  grid = new QGridLayout;
  inner->setLayout(grid);
  // The window watches this widget because its height, not the window's, decides how many rows fit
  // on a page; see eventFilter.
  inner->installEventFilter(this);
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
  viewMenu = menuBar()->addMenu(tr("&View"));
  fitViewAction = new QAction("Fit View");
  viewMenu->addAction(fitViewAction);
  connect(loadGroupAction, SIGNAL(triggered()), this, SLOT(callLoadGroups()));
  connect(openFilesAction, SIGNAL(triggered()), this, SLOT(callOpenFiles()));
  connect(quitAction, SIGNAL(triggered()), this, SLOT(close()));
  connect(fitViewAction, SIGNAL(triggered()), this, SLOT(callFitView()));
  // The order of these calls matters: addMenuClasses passes on the Help menu's action and
  // wireColoringAction and connects linkCamerasAction, so the help menu, the view toggles and Link
  // Cameras must exist before it. The order also fixes where the entries stand in the menus.
  addViewToggles();
  addPageActions();
  addHelpMenu();
  addLinkCameras();
  addMenuClasses(fileMenu);
  new StandardViewActions(this);
  addFigureMenu();
  addViewFileEntries(fileMenu);
  volumes_ = new VolumeMenu({this, &viewers, [this](const QString& text) { showStatus(text); }, {}}, fileMenu, viewMenu,
                            helpMenu->menuAction());
  // Both callbacks look when they are called, so they follow the entry and the active viewer as
  // these change. activeViewer goes through dissection_, which addMenuClasses has made by now.
  volumes_->linked = [this] { return linkCamerasAction->isChecked(); };
  volumes_->activeViewer = [this] { return activeViewer(); };
  // Quit is added last, so it stays below what the menu classes have put into the File menu.
  fileMenu->addSeparator();
  fileMenu->addAction(quitAction);
  // The status of the last load stays under passing messages (menu hints, picks).
  statusLine_ = new StatusLine;
  statusBar()->addWidget(statusLine_, 1);
  mappedFiles_ = new MappedFileWatch(this);
  connect(mappedFiles_, &MappedFileWatch::changed, this, &groupViewer::showStatus);
  pageLabel_ = new QLabel;
  pageLabel_->hide();
  statusBar()->addPermanentWidget(pageLabel_);
  setAcceptDrops(true);

  resize(800, 600);
}

// The actions have no parent, so the window releases them itself.
groupViewer::~groupViewer() {
  stopReadingMembers();
  delete loadWireAction;
  delete wireColorAction;
  delete backgroundColorAction;
  delete loadGroupAction;
  delete openFilesAction;
  delete quitAction;
  delete fitViewAction;
  // viewToggles also lists valueColoringAction, which belongs to ValueMenu; deleting it here as
  // well would free it twice. The dissection and figure entries are left to their menus for the
  // same reason.
  for (QAction* toggle : viewToggles())
    if (toggle != valueColoringAction) delete toggle;
  delete keysAndMouseAction;
  delete aboutAction;
  delete nextPageAction;
  delete previousPageAction;
  delete linkCamerasAction;
  delete saveViewAction;
  delete loadViewAction;
}

// The menus of their own own their actions; the window's members point into them.
void groupViewer::addMenuClasses(QMenu* fileMenu) {
  // The callbacks capture the window and read statusLine_ and mappedFiles_ when called. The
  // constructor makes both only after this method, so no menu may show a status or ask for a file
  // while it is being built.
  const MenuHost host{this, &viewers, [this](const QString& text) { showStatus(text); },
                      [this](const SubViewer* viewer) { return mappedFiles_->fileShownBy(viewer); }};
  dissection_ = new DissectionMenu(host, fileMenu, menuBar(), helpMenu->menuAction());
  const DissectionMenu::Actions& d = dissection_->actions();
  dissectionMenu = d.menu;
  includeSphereAction = d.includeSphere;
  includeBoxAction = d.includeBox;
  excludeSphereAction = d.excludeSphere;
  excludeBoxAction = d.excludeBox;
  slabAction = d.slab;
  slabThicknessAction = d.slabThickness;
  slabFacingCameraAction = d.slabFacingCamera;
  slabAcrossXAction = d.slabAcrossX;
  slabAcrossYAction = d.slabAcrossY;
  slabAcrossZAction = d.slabAcrossZ;
  lengthWindowAction = d.lengthWindow;
  clearDissectionAction = d.clear;
  linkDissectionAction = d.link;
  saveDissectionAction = d.save;
  loadDissectionAction = d.load;
  exportShownAction = d.exportShown;

  values_ = new ValueMenu(host, fileMenu, viewMenu, wireColoringAction, valueScale);
  openValuesAction = values_->openValuesAction();
  valueColoringAction = values_->colorByValueAction();
  // A change reported by the value menu takes the same path as one of the window's own toggles.
  connect(values_, &ValueMenu::styleChanged, this, &groupViewer::callViewStyle);
  // Linked viewers share one scale, unlinked ones have their own.
  connect(linkCamerasAction, &QAction::toggled, this, [this] {
    // The link state changes colours only through the value scale, so with another colouring there
    // is nothing to recompute.
    if (valueColoringAction->isChecked()) callViewStyle();
  });
}

void groupViewer::addFigureMenu() {
  figures_ = new FigureMenu(MenuHost{this, &viewers, [this](const QString& text) { showStatus(text); }, {}}, viewMenu);
  const FigureMenu::Actions& f = figures_->actions();
  // Copies five pointers at once, matched by position: both lists must name the entries in the
  // same order, or a member would point to another effect's entry. The types are the same, so the
  // compiler would not notice.
  std::tie(smoothLinesAction, halosAction, transparencyAction, ambientOcclusionAction, shinyTubesAction) =
      std::tie(f.smoothLines, f.halos, f.transparency, f.ambientOcclusion, f.shinyTubes);
  connect(figures_, &FigureMenu::styleChanged, this, &groupViewer::callViewStyle);
}

// This method and those below keep the window's interface while the state lives in the menu
// objects. They need dissection_ and values_, so they cannot be called before addMenuClasses has
// run.
SubViewer* groupViewer::activeViewer() const { return dissection_->activeViewer(); }

Dissection groupViewer::dissection() const { return dissection_->dissection(); }

void groupViewer::setDissection(const Dissection& dissection) { dissection_->useDissection(dissection); }

QString groupViewer::curveCountsText() const { return dissection_->curveCountsText(); }

void groupViewer::showCurveCounts() { dissection_->showCurveCounts(); }

bool groupViewer::loadDissectionFile(const QString& path) { return dissection_->loadFile(path); }

bool groupViewer::saveDissectionFile(const QString& path) { return dissection_->saveFile(path); }

bool groupViewer::exportShownCurves(const QString& path) { return dissection_->exportShownCurves(path); }

void groupViewer::adoptViewer(SubViewer* viewer) { dissection_->adoptViewer(viewer); }

void groupViewer::valueChoices(QStringList& keys, QStringList& names) const { values_->valueChoices(keys, names); }

// "Link Cameras" in the View menu, on by default.
void groupViewer::addLinkCameras() {
  viewMenu->addSeparator();
  linkCamerasAction = new QAction("Link Cameras");
  linkCamerasAction->setCheckable(true);
  linkCamerasAction->setChecked(true);
  viewMenu->addAction(linkCamerasAction);
  // Connected after setChecked(true), so the initial state does not run linkCameras. That would
  // ask dissection_ for the active viewer before the constructor has made it.
  connect(linkCamerasAction, &QAction::toggled, this, [this](bool on) { linkCameras(on); });
}

void groupViewer::linkCameras(bool on) {
  if (on) {
    coupleViewers();
    settleCameras(true, false);
    // The others take the active viewer's camera, as after a mouse event in it.
    if (SubViewer* viewer = activeViewer()) {
      // The active viewer's frame is handed over directly, so the cameras agree at once and not
      // only after the next mouse event. The viewer itself is left out, as it is the source.
      for (SubViewer* other : viewers) {
        if (other != viewer) other->updateFrame(viewer->camera()->frame());
      }
    }
    return;
  }
  // Coupling runs in both directions, so each ordered pair is cut: three viewers have six
  // connections to undo. The signal and slot are named as text here and must match the signatures
  // used when connecting, as Qt finds string connections by them.
  for (SubViewer* from : viewers) {
    for (SubViewer* to : viewers) {
      if (from == to) continue;
      disconnect(from, SIGNAL(Viewer_Frame(qglviewer::ManipulatedCameraFrame*)), to,
                 SLOT(updateFrame(qglviewer::ManipulatedCameraFrame*)));
    }
  }
  // Each camera keeps its place; its scene becomes its own wire, which Fit View then frames.
  for (SubViewer* viewer : viewers) viewer->setSceneBounds(viewer->sceneBox());
}

void groupViewer::addPageActions() {
  viewMenu->addSeparator();
  nextPageAction = new QAction("Next Page");
  previousPageAction = new QAction("Previous Page");
  nextPageAction->setShortcut(QKeySequence(Qt::Key_PageDown));
  previousPageAction->setShortcut(QKeySequence(Qt::Key_PageUp));
  for (QAction* action : {nextPageAction, previousPageAction}) {
    // Disabled until layOutPages finds a page to go to; it sets both entries again at each layout.
    action->setEnabled(false);
    viewMenu->addAction(action);
    addAction(action);  // the keys work in whichever viewer has the focus
  }
  connect(nextPageAction, SIGNAL(triggered()), this, SLOT(callNextPage()));
  connect(previousPageAction, SIGNAL(triggered()), this, SLOT(callPreviousPage()));
}

// The page asked for may lie outside the range, here and in callPreviousPage; layOutPages brings
// it back to the first or last page.
void groupViewer::callNextPage() { layOutPages(page_ + 1); }

void groupViewer::callPreviousPage() { layOutPages(page_ - 1); }

void groupViewer::showPageOf(std::size_t index) {
  // Two viewers make a row, so index / 2 is the row, and dividing by the rows of a page gives the
  // page. With three rows a page, viewer 13 is in row 6 and so on page 2, counted from 0. An index
  // past the last viewer changes nothing.
  if (index < viewers.size()) layOutPages(static_cast<int>(index / 2 / static_cast<std::size_t>(pages_.rowsPerPage)));
}

bool groupViewer::eventFilter(QObject* watched, QEvent* event) {
  // The grid's area has a new size (also when it is first laid out): its pages follow, and
  // the first viewer shown stays on the page shown.
  if (watched == grid->parentWidget() && event->type() == QEvent::Resize) {
    // Read from the old pages_, before layOutPages replaces it. Say three rows fitted and page 1
    // was shown, which starts at viewer 6: if only two rows fit now, 6 / 2 / 2 gives page 1 again,
    // which then holds viewers 4 to 7, viewer 6 among them. The minimum covers viewers that have
    // gone since the last layout.
    const std::size_t first = std::min(pages_.firstViewer(page_), viewers.size());
    const GridPages pages = pagesFor(viewers.size());
    layOutPages(static_cast<int>(first / 2 / static_cast<std::size_t>(pages.rowsPerPage)));
  }
  // The event is passed on, so the watched widget still handles its own resize.
  return QMainWindow::eventFilter(watched, event);
}

// The area's size is a guess until the window is first laid out; its resize then lays the
// pages out again.
GridPages groupViewer::pagesFor(std::size_t count) const {
  const QMargins margins = grid->contentsMargins();
  // Counts only the height that rows can use. An area of 640 pixels with margins of 9 above and
  // below leaves 622; with 6 pixels between rows, five rows of the least height need 524 and six
  // need 630, so a page gets five.
  const int height = grid->parentWidget()->contentsRect().height() - margins.top() - margins.bottom();
  return gridPages(count, height, grid->verticalSpacing());
}

std::size_t groupViewer::viewersShownAtOnce(std::size_t count) const {
  // Takes any count and leaves pages_ untouched, so it can answer for a grid that is not laid out.
  // Where three rows fit, 7 viewers give 6 and 5 viewers give 5.
  return std::min<std::size_t>(count, 2 * static_cast<std::size_t>(pagesFor(count).rowsPerPage));
}

void groupViewer::layOutPages(int page) {
  pages_ = pagesFor(viewers.size());
  // Clamped after pages_ is renewed, because fewer viewers or a higher area can leave the old page
  // past the end. pages is at least 1, so page 0 remains valid even with no viewers.
  page_ = std::max(0, std::min(page, pages_.pages - 1));
  const std::size_t first = pages_.firstViewer(page_);
  const std::size_t end = pages_.endViewer(page_, viewers.size());
  // Only the viewers shown hold a GL context and frames: a page costs its own viewers, however
  // large the grid.
  for (std::size_t i = 0; i < viewers.size(); ++i) viewers[i]->setVisible(i >= first && i < end);
  // A second pass, so that drawing is released only when the visibility of the whole grid is
  // settled.
  for (std::size_t i = 0; i < viewers.size(); ++i)
    if (i < first || i >= end) viewers[i]->releaseDrawing();
  preferShownMembers(first, end);
  nextPageAction->setEnabled(page_ + 1 < pages_.pages);
  previousPageAction->setEnabled(page_ > 0);
  pageLabel_->setVisible(pages_.pages > 1);
  // The text counts from 1. On the second page of three rows, first is 6 and end is 12, shown as
  // viewers 7 to 12: end is one past the last index, which already is the last viewer's number, so
  // only first needs the 1 added.
  pageLabel_->setText(QStringLiteral("page %1 of %2: viewers %3\u2013%4 of %5")
                          .arg(page_ + 1)
                          .arg(pages_.pages)
                          .arg(first + 1)
                          .arg(end)
                          .arg(viewers.size()));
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
  // The group is exclusive, as Qt makes it by default, so checking one colouring by hand unchecks
  // the one before.
  auto* coloring = new QActionGroup(this);
  for (QAction* action : {wireColoringAction, curveColoringAction, directionColoringAction}) coloring->addAction(action);
  // Checked before the connections below are made: callViewStyle reads the entries of figures_,
  // which the constructor makes later, so it must not run yet.
  wireColoringAction->setChecked(true);
  viewMenu->addSeparator();
  labelsAction = toggle("File Labels", Qt::Key_L);
  // valueColoringAction is not connected here, as it is not made until addMenuClasses, which
  // listens to its menu's styleChanged instead.
  for (QAction* action : viewToggles())
    if (action != valueColoringAction) connect(action, SIGNAL(toggled(bool)), this, SLOT(callViewStyle()));
}

std::vector<QAction*> groupViewer::viewToggles() const {
  // The list serves the connections, the destructor and setViewToggles. A new toggle left out of
  // it would not restyle the viewers, would not be deleted and would not be silenced while a view
  // is applied.
  return {tubesAction,         controlPointsAction,     depthCueAction, wireColoringAction,
          curveColoringAction, directionColoringAction, labelsAction,   valueColoringAction};
}

ViewStyle groupViewer::viewStyle() const {
  ViewStyle style;
  style.tubes = tubesAction->isChecked();
  style.controlPoints = controlPointsAction->isChecked();
  style.depthCue = depthCueAction->isChecked();
  style.labels = labelsAction->isChecked();
  // With none of these three checked, coloring keeps the default of ViewStyle. Should more than
  // one be checked, the last test wins.
  if (curveColoringAction->isChecked()) style.coloring = CurveColoring::curve;
  if (directionColoringAction->isChecked()) style.coloring = CurveColoring::direction;
  if (valueColoringAction->isChecked()) style.coloring = CurveColoring::value;
  style.scale = valueScale;
  figures_->addEffects(style);
  return style;
}

void groupViewer::callViewStyle() {
  // The style is built whole each time, so it does not matter which entry called; the slot takes
  // no argument for that reason.
  ViewStyle style = viewStyle();
  QStringList withoutValues;
  if (style.coloring == CurveColoring::value) {
    values_->prepareValues(withoutValues);
    // Taken again because viewStyle copied the scale before prepareValues ran.
    style.scale = valueScale;
  }
  QStringList withoutTubes;
  // Linked viewers share one scale; unlinked ones each take the automatic range of their own values.
  const bool ownRange = style.coloring == CurveColoring::value && style.scale.automatic && !linkCamerasAction->isChecked();
  for (SubViewer* viewer : viewers) {
    // Each viewer gets its own copy, so a range set for one viewer below does not carry over to
    // the next.
    viewer->style = style;
    // Null when the viewer does not take its own range or has no values of this name; it then
    // keeps the shared scale.
    const NamedValues* own = ownRange ? viewer->valuesFor(style.scale.value) : nullptr;
    if (own != nullptr) automaticRange(own->held(), viewer->style.scale.low, viewer->style.scale.high);
    viewer->update();
    // The wire's lines are still drawn in this case, so the name is only collected here and
    // reported once for the whole grid after the loop.
    if (style.tubes && tubesMissing(viewer->wire)) withoutTubes << printableName(QFileInfo(viewer->sourcePath).fileName());
  }
  // A wire loaded with samples only (memory was short) shows its lines instead.
  if (!withoutTubes.isEmpty()) showStatus(QStringLiteral("tubes are not available for %1").arg(withoutTubes.join(", ")));
  if (!withoutValues.isEmpty()) {
    showStatus(QStringLiteral("no values %1 for %2; shown in the wire colour")
                   .arg(QString::fromStdString(printableText(valueScale.value)), withoutValues.join(", ")));
  }
}

void groupViewer::showStatus(const QString& text) {
  // A new status replaces a passing message, such as the pick of a viewer that is gone.
  statusBar()->clearMessage();
  statusLine_->setMessage(text);
  // What the bar on screen cannot show whole is not lost.
  if (!text.isEmpty() && isVisible() && !statusLine_->fitsIn(statusLine_->contentsRect().width())) {
    std::cerr << "wire-viewer: " << text.toUtf8().constData() << '\n' << std::flush;
  }
}

QString groupViewer::statusText() const { return statusLine_->message(); }

void groupViewer::addHelpMenu() {
  helpMenu = menuBar()->addMenu(tr("&Help"));
  keysAndMouseAction = new QAction("Keys and Mouse");
  aboutAction = new QAction("About");
  helpMenu->addAction(keysAndMouseAction);
  helpMenu->addAction(aboutAction);
  connect(keysAndMouseAction, SIGNAL(triggered()), this, SLOT(callKeysAndMouse()));
  connect(aboutAction, SIGNAL(triggered()), this, SLOT(callAbout()));
}

void groupViewer::callKeysAndMouse() {
  // The viewer library's help window (this program's help, then every key and mouse
  // binding, without the library's About page), of the viewer the keys would reach.
  SubViewer* shown = viewers.empty() ? nullptr : viewers.front();
  // The viewer with the keyboard focus is preferred; without one, the first viewer serves.
  for (SubViewer* viewer : viewers) {
    if (viewer->hasFocus()) shown = viewer;
  }
  if (shown != nullptr) {
    shown->help();
    showAsProgramHelp(shown->helpWindow());
    return;
  }
  if (helpBrowser_ == nullptr) {
    // Made on the first call without viewers and kept for the next ones. The window is its parent
    // and so deletes it, while Qt::Window makes it a separate window despite that parent.
    helpBrowser_ = new QTextBrowser(this);
    helpBrowser_->setWindowFlags(Qt::Window);
    helpBrowser_->setWindowTitle(tr("Wire Viewer Help"));
    helpBrowser_->setHtml(SubViewer::programHelp());
    helpBrowser_->resize(600, 480);
    closeOnEscape(helpBrowser_);
  }
  helpBrowser_->show();
  // Help that is already open may lie behind other windows; show alone would not bring it forward.
  helpBrowser_->raise();
}

void groupViewer::callAbout() {
  // The first arg call fills %1 to %3 in a single pass, so text from one string is not searched
  // for place markers. It tells the Qt version built with from the one running, which can differ.
  // The viewer library packs its version into one number, a byte for each part: 0x010203 would
  // read 1.2.3.
  QMessageBox::about(this, tr("About Wire Viewer"),
                     QStringLiteral("<h3>Wire Viewer %1</h3>"
                                    "<p>Shows 3D curve files as smooth wires: every polyline becomes a C2 "
                                    "interpolating curve through all of its points, with a thin tube swept "
                                    "along it, in a grid of viewers with coupled cameras.</p>"
                                    "<p>Built with Qt %2 (running on %3) and libQGLViewer %4.%5.%6.</p>")
                         .arg(QStringLiteral(WIREVIEWER_VERSION), QStringLiteral(QT_VERSION_STR), QString::fromLatin1(qVersion()))
                         .arg(QGLVIEWER_VERSION >> 16)
                         .arg((QGLVIEWER_VERSION >> 8) & 0xff)
                         .arg(QGLVIEWER_VERSION & 0xff));
}

void groupViewer::callWireColor() {
  const QColor colour = QColorDialog::getColor(Qt::red, this, tr("wire color"),
                                               QColorDialog::ShowAlphaChannel);
  // A cancelled dialog returns an invalid colour; keep the viewer's colour then.
  if (viewers.empty() || !colour.isValid()) return;
  // Only the last viewer takes the colour. It is fetched before the colour is set, because showing
  // it can run init, which would put the default colour back.
  SubViewer* last = lastViewerReady();
  last->wireColor = colour;
  // Shown at once, not at the next camera move.
  last->update();
}

SubViewer* groupViewer::lastViewerReady() {
  // The viewer list must not be empty, as back() has no meaning then; both callers check this
  // first.
  SubViewer* last = viewers.back();
  // On a later page of a large grid: shown, so the change is seen. Shown, it makes its OpenGL
  // context and runs init at once, so init's default colours come before the chosen one, not
  // over it.
  if (last->isHidden()) showPageOf(viewers.size() - 1);
  return last;
}

void groupViewer::callBackgroundColor() {
  const QColor colour = QColorDialog::getColor(Qt::red, this, tr("background color"),
                                               QColorDialog::ShowAlphaChannel);
  if (viewers.empty() || !colour.isValid()) return;
  SubViewer* last = lastViewerReady();
  last->backColor = colour;
  last->update();
}

void groupViewer::curveParamsChanged(QtProperty* prop, const QVariant& value) {
  if (!propertyIds) return;
  // Changes of the other properties arrive here too and are ignored; the identifier tells them
  // apart, not the property's label.
  if (propertyIds->propertyId(prop) != QByteArrayLiteral("Curve.LineColor")) return;

  QColor colour;
  if (value.userType() == QMetaType::QColor) {
    colour = value.value<QColor>();
  } else {
    // convert changes the variant in place, so it works on a copy. This branch takes colours that
    // come in another form, such as a text naming one.
    QVariant converted = value;
    if (converted.convert(QMetaType::QColor)) colour = converted.value<QColor>();
  }
  // Unlike the colour dialog, which changes the last viewer, the property applies to the whole
  // grid.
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
    // A viewer not laid out yet may have no height, and the ratio would divide by zero.
    if (viewer->height() <= 0) continue;
    const double ratio = double(viewer->width()) / viewer->height();
    // The first ratio replaces the starting 1.0 instead of being compared with it: viewers of 2.0
    // and 1.6 give 1.6, where a plain minimum would give 1.0. The 1.0 stays only if no viewer has
    // a height.
    aspect = first ? ratio : std::min(aspect, ratio);
    first = false;
  }
  for (SubViewer* viewer : viewers) {
    viewer->fitView(aspect);
    viewer->update();
  }
}

namespace {

// The local files among dropped URLs, in their order.
QStringList droppedFiles(const QMimeData* mime) {
  QStringList paths;
  if (mime == nullptr || !mime->hasUrls()) return paths;
  for (const QUrl& url : mime->urls()) {
    // Links to web pages and the like have no local path and are left out, so a drop of nothing
    // else gives an empty list.
    if (url.isLocalFile()) paths << url.toLocalFile();
  }
  return paths;
}

}  // namespace

void groupViewer::dragEnterEvent(QDragEnterEvent* event) {
  // A drag without local files is not accepted, so the user sees before letting go that it cannot
  // be dropped here.
  if (!droppedFiles(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void groupViewer::dropEvent(QDropEvent* event) {
  const QStringList paths = droppedFiles(event->mimeData());
  if (paths.isEmpty()) return;
  event->acceptProposedAction();
  // NIfTI volumes go under the curves; the other files load as before, first.
  QStringList curves;
  // The lists are captured by value below, since the callback runs after this method and its
  // locals are gone.
  std::vector<std::string> volumes;
  for (const QString& path : paths) {
    // Decided by the end of the name alone, in any case: scan.NII.GZ counts as a volume, while a
    // plain .gz goes with the curves.
    const bool nifti =
        path.endsWith(QLatin1String(".nii"), Qt::CaseInsensitive) || path.endsWith(QLatin1String(".nii.gz"), Qt::CaseInsensitive);
    if (nifti)
      volumes.push_back(QFile::encodeName(path).toStdString());
    else
      curves << path;
  }
  // Loaded once the drop has returned, so the dragging program is not kept waiting.
  QTimer::singleShot(0, this, [this, curves, volumes] {
    // Curves go first, so that the volumes find the new viewers in place. The window is the
    // timer's context object, so Qt drops the call if the window is destroyed before it runs.
    if (!curves.isEmpty()) loadFiles(curves);
    for (const std::string& volume : volumes) {
      // With curves dropped beside it, under all of them; alone, as File > Open Volume… opens it.
      if (curves.isEmpty()) volumes_->openVolumeAsChosen(volume);
      else volumes_->openVolume(volume);
    }
  });
}

// In the File menu after the values: view files.
void groupViewer::addViewFileEntries(QMenu* fileMenu) {
  saveViewAction = new QAction(QString::fromUtf8("Save View\u2026"));
  loadViewAction = new QAction(QString::fromUtf8("Load View\u2026"));
  fileMenu->addSeparator();
  fileMenu->addAction(saveViewAction);
  fileMenu->addAction(loadViewAction);
  connect(saveViewAction, SIGNAL(triggered()), this, SLOT(callSaveView()));
  connect(loadViewAction, SIGNAL(triggered()), this, SLOT(callLoadView()));
}

ViewFile groupViewer::currentView() const {
  const int columns = viewers.size() > 1 ? 2 : 1;
  // Rounded up, so an odd last viewer still has its row: five viewers make three rows.
  const int rows = static_cast<int>((viewers.size() + 1) / 2);
  if (!viewers.empty()) {
    // One file holds one camera and one set of colours; the first viewer stands for the grid.
    ViewFile view = viewFileOf(*viewers.front(), columns, rows);
    view.hasGrid = true;
    return view;
  }
  // No viewer: the View menu's choices alone.
  SubViewer probe;
  // A viewer that is never shown, used only to carry the style into viewFileOf.
  probe.style = viewStyle();
  ViewFile view = viewFileOf(probe, 1, 1);
  // The probe's camera, size and colours were chosen by nobody. With these flags off they do not
  // count as part of the view.
  view.hasCamera = view.hasViewerSize = view.hasWireColor = view.hasBackgroundColor = view.hasGrid = false;
  return view;
}

void groupViewer::callSaveView() {
  const QString path = QFileDialog::getSaveFileName(this, tr("Save View"), QString(),
                                                    QStringLiteral("View files (*.view);;All files (*)"));
  // An empty path means the dialog was cancelled, which is neither reported nor an error.
  if (path.isEmpty()) return;
  QString problem;
  if (!writeViewFile(path, currentView(), problem)) {
    // The error stream gets the path as chosen, made printable; the status line has less room and
    // gets the file name alone.
    std::cerr << printablePath(utf8(path)) << ": " << utf8(problem) << '\n' << std::flush;
    showStatus(QStringLiteral("cannot write %1: %2").arg(QFileInfo(path).fileName(), problem));
    return;
  }
  showStatus(QStringLiteral("view saved to %1").arg(QFileInfo(path).fileName()));
}

void groupViewer::setViewToggles(const ViewStyle& style) {
  // Silenced so that callViewStyle does not run for each entry with the others half set. The
  // caller has to run it once afterwards, as applyView does.
  for (QAction* action : viewToggles()) action->blockSignals(true);
  tubesAction->setChecked(style.tubes);
  controlPointsAction->setChecked(style.controlPoints);
  depthCueAction->setChecked(style.depthCue);
  labelsAction->setChecked(style.labels);
  // Indexed by the value of CurveColoring, so the entries must stand in the order of its values; a
  // new colouring needs its place here too.
  QAction* coloring[] = {wireColoringAction, curveColoringAction, directionColoringAction, valueColoringAction};
  coloring[static_cast<int>(style.coloring)]->setChecked(true);
  for (QAction* action : viewToggles()) action->blockSignals(false);
  figures_->setEntries(style);
}

void groupViewer::applyView(const ViewFile& view) {
  // Starts from the current style, over which the view's settings are laid.
  const ViewStyle style = styleWithView(view, viewStyle());
  // Set before callViewStyle, which takes the scale from valueScale and not from this style.
  valueScale = style.scale;
  setViewToggles(style);
  const QColor wire = viewWireColor(view);
  const QColor background = viewBackgroundColor(view);
  for (SubViewer* viewer : viewers) {
    // An invalid colour stands for none given in the view, and the viewer then keeps its own; the
    // same holds for the background.
    if (wire.isValid()) viewer->wireColor = wire;
    if (background.isValid()) viewer->backColor = background;
    applyViewCamera(view, *viewer->camera());
  }
  volumes_->applyView(view);
  // Comes last, as the toggles were set silently: this call hands the new style to the viewers and
  // has them redrawn with the colours and camera set above.
  callViewStyle();
}

void groupViewer::callLoadView() {
  const QString path = QFileDialog::getOpenFileName(this, tr("Load View"), QString(),
                                                    QStringLiteral("View files (*.view);;All files (*)"));
  if (path.isEmpty()) return;
  std::string text;
  std::string problem;
  ViewFile view;
  // Parsing is tried only if reading succeeded, and either step leaves its reason in problem. The
  // view is filled in a local object, so a file that fails halfway changes nothing in the window.
  if (!readWholeFile(utf8(path), text, problem) || !parseViewFile(text, view, problem)) {
    std::cerr << printablePath(utf8(path)) << ": " << problem << '\n' << std::flush;
    showStatus(QFileInfo(path).fileName() + QStringLiteral(": ") + QString::fromStdString(problem));
    return;
  }
  applyView(view);
  showStatus(QStringLiteral("view %1 applied").arg(QFileInfo(path).fileName()));
}

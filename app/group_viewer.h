#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dissection.h"
#include "figure_menu.h"
#include "grid_pages.h"
#include "qt_property.h"
#include "view_file.h"
#include "view_style.h"

class QAction;
class QDragEnterEvent;
class QDropEvent;
class QGridLayout;
class QKeyEvent;
class QLabel;
class QMenu;
class SubViewer;
class PropertyIdHolder;
class QLabel;
class QEvent;
class QTextBrowser;
class StatusLine;
class MappedFileWatch;
class DissectionMenu;
class ValueMenu;
class VolumeMenu;
class GridLoad;

// The main window: a "&File", a "&Color", a "&View" and a "&Help" menu over a grid of
// viewers, two per row, and a status bar that tells what the last load brought.
// The lower-case class name is the window's given interface, kept for callers.
class groupViewer : public QMainWindow {
  Q_OBJECT

 public:
  groupViewer();
  ~groupViewer() override;

  // Public members, not accessors: the window's given interface, kept for callers.
  QAction* loadWireAction = nullptr;
  QAction* wireColorAction = nullptr;
  QAction* backgroundColorAction = nullptr;
  PropertyIdHolder* propertyIds = nullptr;  // set by a curve-parameter panel, if one is attached
  std::vector<SubViewer*> viewers;          // grid order: entry i at row i / 2, column i % 2
  QGridLayout* grid = nullptr;
  QString groupSnapshotName;

  QAction* loadGroupAction = nullptr;  // "Load Curve Group…": callLoadGroups
  QAction* openFilesAction = nullptr;  // "Open Files…": several files of any format, coupled
  QAction* quitAction = nullptr;
  QAction* fitViewAction = nullptr;    // "Fit View" in the "&View" menu
  QMenu* viewMenu = nullptr;           // "&View": Fit View first, view toggles after it
  // The View menu's toggles after Fit View; each applies to every viewer of the window.
  QAction* tubesAction = nullptr;              // "Tubes" (T)
  QAction* controlPointsAction = nullptr;      // "Control Points" (P)
  QAction* depthCueAction = nullptr;           // "Depth Cue" (D)
  QAction* wireColoringAction = nullptr;       // "Single Wire Color" (1), one of the three below
  QAction* curveColoringAction = nullptr;      // "Color by Curve" (2)
  QAction* directionColoringAction = nullptr;  // "Color by Direction" (3)
  QAction* labelsAction = nullptr;             // "File Labels" (L)
  // A grid too large for the window shows a page of rows at a time (viewers are never lower
  // than kMinViewerHeight); these turn the pages and are enabled only when there are several.
  QAction* nextPageAction = nullptr;      // "Next Page" (Page Down)
  QAction* previousPageAction = nullptr;  // "Previous Page" (Page Up)
  // "&Help", always the last menu: a menu added later goes before it
  // (menuBar()->insertMenu(helpMenu->menuAction(), menu)).
  QMenu* helpMenu = nullptr;
  QAction* keysAndMouseAction = nullptr;  // "Keys and Mouse": the viewer's help window
  QAction* aboutAction = nullptr;         // "About"
  // After them: "Color by Value…" (4), a colour mode with the three above (the ValueMenu's),
  // and the scale it colours by, which the ValueMenu edits.
  QAction* valueColoringAction = nullptr;
  ColorScale valueScale;
  // After it, the figure effects (the FigureMenu's): "Smooth Lines", "Halos", "Transparency",
  // "Ambient Occlusion" and "Shiny Tubes"; a view file loaded sets their numbers.
  QAction* smoothLinesAction = nullptr;
  QAction* halosAction = nullptr;
  QAction* transparencyAction = nullptr;
  QAction* ambientOcclusionAction = nullptr;
  QAction* shinyTubesAction = nullptr;  // "Shiny Tubes": with Tubes, round caps and a highlight
  static constexpr int kWindowSamples = FigureMenu::kWindowSamples;
  static constexpr double kWindowOpacity = FigureMenu::kWindowOpacity;
  // In the "&File" menu before Quit: values for a viewer's curves, and view files.
  QAction* openValuesAction = nullptr;  // "Open Values…": a .tsf for the viewer in focus, or the last
  QAction* saveViewAction = nullptr;    // "Save View…"
  QAction* loadViewAction = nullptr;    // "Load View…"

  // "Link Cameras" in the View menu, after File Labels, on by default: the viewers of a group
  // or of several files turn together (the Viewer_Frame / updateFrame coupling). Off, each
  // viewer keeps its own camera and scene, and Fit View frames each on its own wire.
  QAction* linkCamerasAction = nullptr;
  // "&Dissection", after "&View" and before "&Help": the DissectionMenu's menu and actions.
  QMenu* dissectionMenu = nullptr;
  QAction* includeSphereAction = nullptr;     // "Include Sphere"
  QAction* includeBoxAction = nullptr;        // "Include Box"
  QAction* excludeSphereAction = nullptr;     // "Exclude Sphere"
  QAction* excludeBoxAction = nullptr;        // "Exclude Box"
  QAction* slabAction = nullptr;              // "Slab" (on or off)
  QAction* slabThicknessAction = nullptr;     // "Slab Thickness…"
  QAction* slabFacingCameraAction = nullptr;  // "Slab Facing the Camera", or across an axis:
  QAction* slabAcrossXAction = nullptr;       // "Slab Across X"
  QAction* slabAcrossYAction = nullptr;       // "Slab Across Y"
  QAction* slabAcrossZAction = nullptr;       // "Slab Across Z"
  QAction* lengthWindowAction = nullptr;      // "Length Window…"
  QAction* clearDissectionAction = nullptr;   // "Clear"
  QAction* linkDissectionAction = nullptr;    // "Link Dissection", on by default
  // In the File menu, after Open Files… and before Quit.
  QAction* saveDissectionAction = nullptr;    // "Save Dissection…"
  QAction* loadDissectionAction = nullptr;    // "Load Dissection…"
  QAction* exportShownAction = nullptr;       // "Export Shown Curves…"

  // The DissectionMenu's (dissection_menu.h says more):
  // the viewer the Dissection menu edits when dissections are not linked, and whose curves
  // Export Shown Curves… writes: the one that last had the focus, else the first.
  SubViewer* activeViewer() const;
  // The dissection the menu edits: the one every viewer shares when linked, else the active
  // viewer's.
  Dissection dissection() const;
  // Applies a dissection where the menu's edits go (every viewer when linked).
  void setDissection(const Dissection& dissection);
  // What the status bar shows of the dissection: "N of M curves" for each viewer (with its
  // file's name when there are several); empty while nothing is hidden.
  QString curveCountsText() const;
  // What Load Dissection…, Save Dissection… and Export Shown Curves… do once their dialog
  // named the file; false (with the reason in the status bar and on standard error) on failure.
  bool loadDissectionFile(const QString& path);
  bool saveDissectionFile(const QString& path);
  bool exportShownCurves(const QString& path);
  // Gives a viewer that joins the grid the window's dissection and hears its region edits.
  void adoptViewer(SubViewer* viewer);

  // Shows files as the command line names them: no file changes nothing; one curve file does
  // what Load Wire does with it, one group file what callLoadGroups does with it chosen;
  // several files give one viewer each, coupled like a group (a group among them adds the
  // files it names). Every file goes through the one load path.
  void loadFiles(const QStringList& paths);
  // The same for paths as the file system's bytes (the command line's, which need not be UTF-8).
  void loadFilePaths(const std::vector<std::string>& paths);
  // The window's status: kept in the status bar until the next one, under passing messages.
  // Its first line shows, cut to the window's width; a message that the window on screen
  // cannot show whole is also written whole to standard error.
  void showStatus(const QString& text);
  // The whole status last shown.
  QString statusText() const;
  // What the View menu's toggles ask every viewer to draw.
  ViewStyle viewStyle() const;
  // What a load keeps back from each model for every viewer drawn at once, and for the
  // window's own drawing (with the driver's working memory for a frame besides): a GL context
  // of the driver and its frame. main measures the driver's contexts; 0 keeps nothing back.
  std::uint64_t viewerReserveBytes = 0;
  // How many of a grid of `viewers` the window draws at once: those on one page.
  std::size_t viewersShownAtOnce(std::size_t viewers) const;
  // The page of the grid shown (0-based) and how many there are.
  int currentPage() const { return page_; }
  int pageCount() const { return pages_.pages; }
  // Shows the page of the grid that holds viewer `index`.
  void showPageOf(std::size_t index);
  // A grid of several pages in the window on screen shows its first page once that page's
  // files are read, and reads the others after it (the page shown first): whether some are
  // still being read, and whether viewer `index` still waits for its file. The load's status
  // line comes once every file is read.
  bool readingMembers() const;
  bool memberPending(std::size_t index) const;
  // False reads every file of a grid before anything is shown, as loads did before (for
  // measurements beside it).
  bool readMembersLater = true;
  // The window as a view file: the first viewer's camera, the View menu's choices, the
  // colours and the grid.
  ViewFile currentView() const;
  // Gives the view's choices to the View menu and its colours and camera to every viewer.
  void applyView(const ViewFile& view);
  // The values every viewer can be coloured by: keys, and names as a list shows them (the
  // ValueMenu's).
  void valueChoices(QStringList& keys, QStringList& names) const;
  // Volumes under the curves: "Open Volume…" before Quit and the slice entries at the end of
  // the View menu (volume_menu.h says more).
  VolumeMenu* volumeMenu() const { return volumes_; }

 private slots:
  void callLoadGroups();
  void callLoadWire();
  void callWireColor();
  void callBackgroundColor();
  void curveParamsChanged(QtProperty* prop, const QVariant& value);
  void callOpenFiles();
  void callFitView();
  void callViewStyle();
  void callKeysAndMouse();
  void callAbout();
  void callNextPage();
  void callPreviousPage();
  void callSaveView();
  void callLoadView();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Paths as the file system's bytes.
  void loadCurveFile(const std::string& path);
  void loadGroupFile(const std::string& path);
  void loadSeveralFiles(const std::vector<std::string>& paths);
  // Scene bounds for every viewer (the union of all when they are coupled), and the framing
  // of all of them when one of the wires would be out of sight with the starting camera, or
  // when `frame` asks (a file of a streamline format among them).
  void settleCameras(bool coupled, bool frame);
  void coupleViewers();
  // Couples viewer `index`, read after the others, with every viewer read.
  void coupleViewer(std::size_t index);
  void addViewToggles();
  void addPageActions();
  void addHelpMenu();
  void addLinkCameras();
  void addMenuClasses(QMenu* fileMenu);
  void addFigureMenu();
  void addViewFileEntries(QMenu* fileMenu);
  void linkCameras(bool on);
  void showCurveCounts();
  // The last viewer, which the colour slots set: on the page shown, and past its init.
  SubViewer* lastViewerReady();
  // Splits the grid into pages for the area it has now and shows `page`; rows off the page
  // are hidden, so the shown ones share the area.
  void layOutPages(int page);
  GridPages pagesFor(std::size_t viewers) const;
  // The load of the grid's files still being read after its first page (loading_slots.cpp).
  friend class GridLoad;
  GridLoad* gridLoad_ = nullptr;
  void preferShownMembers(std::size_t first, std::size_t end);
  void stopReadingMembers();
  std::vector<QAction*> viewToggles() const;
  // Checks the View menu's entries as `style` has them, without acting on each.
  void setViewToggles(const ViewStyle& style);

  // The menus of their own, children of the window.
  DissectionMenu* dissection_ = nullptr;
  ValueMenu* values_ = nullptr;
  FigureMenu* figures_ = nullptr;
  VolumeMenu* volumes_ = nullptr;
  StatusLine* statusLine_ = nullptr;
  // The files whose mapped pages the viewers' compact stores show, asked whether they shrank.
  MappedFileWatch* mappedFiles_ = nullptr;
  QLabel* pageLabel_ = nullptr;  // "page P of Q: viewers A-B of N", while there are pages
  GridPages pages_;
  int page_ = 0;
  // The help window when there is no viewer to show its own.
  QTextBrowser* helpBrowser_ = nullptr;
};

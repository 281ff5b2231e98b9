#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

#include "dissection.h"
#include "menu_host.h"

class DissectionWork;
class GroupsMenu;
class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class SubViewer;

// The window's dissection: the "&Dissection" menu (regions added at the camera's focus, the
// slab, the length window, Clear, and Link Dissection: on, one dissection for every viewer;
// off, each viewer its own, edited in the active viewer), its file entries in the File menu,
// and the "N of M curves" in the status bar. It owns its actions and the shared dissection,
// and links every viewer the window adopts.
class DissectionMenu : public QObject {
  Q_OBJECT

 public:
  // Its actions, in menu order (the texts as the window's members list them), the File
  // menu's three last.
  struct Actions {
    QMenu* menu = nullptr;  // "&Dissection"
    QAction *includeSphere = nullptr, *includeBox = nullptr, *excludeSphere = nullptr, *excludeBox = nullptr;
    QAction *slab = nullptr, *slabThickness = nullptr;  // the slab on or off, and its thickness
    // Which way the slab faces: the camera, or across an axis.
    QAction *slabFacingCamera = nullptr, *slabAcrossX = nullptr, *slabAcrossY = nullptr, *slabAcrossZ = nullptr;
    QAction *lengthWindow = nullptr, *clear = nullptr, *link = nullptr;
    // "Regions…": the regions' numbers in a table, each edited or deleted alone; "Undo": the
    // dissection before the last change of the menu, its dialogs or the mouse.
    QAction *regions = nullptr, *undo = nullptr;
    QAction *save = nullptr, *load = nullptr, *exportShown = nullptr;  // in the File menu
  };


  // Adds the file entries to `fileMenu`, the "&Dissection" menu to `menuBar` before `before`
  // and the curve counts to the window's status bar.
  DissectionMenu(MenuHost host, QMenu* fileMenu, QMenuBar* menuBar, QAction* before);
  ~DissectionMenu() override;  // stops a dissection under way

  const Actions& actions() const { return actions_; }
  // The "Groups" list of the menu (groups_menu.h).
  GroupsMenu* groups() const { return groups_; }

  // The viewer the menu edits when dissections are not linked, and whose curves Export Shown
  // Curves… writes: the one that last had the focus or a click, else the first.
  SubViewer* activeViewer() const;
  // The dissection the menu edits: the one every viewer shares when linked, else the active
  // viewer's.
  Dissection dissection() const;
  // Applies a dissection where the menu's edits go (every viewer when linked).
  void useDissection(const Dissection& dissection);
  // Gives a viewer that joins the grid the shared dissection and hears its region edits.
  void adoptViewer(SubViewer* viewer);

  // "N of M curves" for each viewer (with its file's name when there are several); empty
  // while nothing is hidden. showCurveCounts puts it in the status bar.
  QString curveCountsText() const;
  void showCurveCounts();
  // Whether a dissection is being prepared off the GUI thread now.
  bool busy() const { return work_ != nullptr; }
  // Sets of this many curves or more build their index and measure their lengths off the GUI
  // thread (100,000; tests take less).
  static std::size_t& curvesOffThread();

  // What Load Dissection…, Save Dissection… and Export Shown Curves… do once their dialog
  // named the file; false (with the reason in the status bar and on standard error) on failure.
  // A loaded dissection that takes long is applied off the GUI thread: loadFile returns once
  // the file is read, and the status line says when it is shown (or cancelled).
  bool loadFile(const QString& path);
  bool saveFile(const QString& path);
  bool exportShownCurves(const QString& path);

 private:
  void addFileEntries(QMenu* fileMenu);
  void addDissectionEntries(QMenuBar* menuBar, QAction* before);
  void connectEntries();
  void addRegionAtFocus(Region::Shape shape, Region::Kind kind);
  void editSlab(bool on, int facing);
  void chooseSlabThickness();
  // `measured`: how many of the two measures were looked at already (0 when asked for).
  void chooseLengthWindow(int measured = 0);
  void openLengthWindow();
  void editRegions();
  void undo();
  // Applies a dissection without keeping the one before for Undo, then calls `applied`. Work
  // that is quick (few regions to look up, or a small set) is done at once; the rest runs off
  // the GUI thread (DissectionWork) and is applied when it is done, every linked viewer at once;
  // Cancel leaves everything as it was and says `cancelledLine` (a default when empty).
  // `applied` is given the dissection shown before.
  void applyDissection(const Dissection& dissection, std::function<void(const Dissection& before)> applied = {},
             const QString& cancelledLine = {});
  // Applies it now, to the viewers the menu edits.
  void applyNow(const Dissection& dissection);
  // The viewers the menu's edits go to: every one when linked, else the active one.
  std::vector<SubViewer*> editedViewers() const;
  // Whether preparing the dissection on these viewers' filters is work for another thread.
  static bool workOffThread(const std::vector<SubViewer*>& targets, const Dissection& dissection);
  // Prepares the dissection on the targets' filters off the GUI thread, then calls `commit`;
  // `label` says what is done, where it is not the dissection's regions looked up.
  void runOffThread(const std::vector<SubViewer*>& targets, const Dissection& dissection, std::function<void()> commit,
                    const QString& cancelledLine, const QString& label = {});
  // Gives one viewer a dissection: at once when that is quick, else held (none of its curves
  // shown) and found off the GUI thread when no other work is under way (runWaiting).
  void giveDissection(SubViewer* viewer, const Dissection& dissection);
  // Adds a viewer that holds its dissection to those waiting, and asks for runWaiting on the
  // event loop.
  void queueWaiting(SubViewer* viewer);
  // Finds the curves of the waiting viewers that hold one same dissection (the first's), off
  // the GUI thread where it takes long; the others wait for the next run.
  void runWaiting();
  // Applies a dissection and keeps the one before for Undo once it is applied.
  void changeDissection(const Dissection& dissection, std::function<void()> applied = {}, const QString& cancelledLine = {});
  void chooseSaveFile();
  void chooseExportFile();
  void link(bool on);
  const std::vector<SubViewer*>& viewers() const { return *host_.viewers; }

  MenuHost host_;
  Actions actions_;
  // The dissection every viewer shares while they are linked, and that new viewers start with.
  Dissection shared_;
  QPointer<SubViewer> active_;
  QObject* activeWatcher_ = nullptr;
  QLabel* curveCounts_ = nullptr;
  QLabel* slabLabel_ = nullptr;  // what the slab is, while it is on
  // The dissections before each change, the last one last (at most kUndoSteps); a run of mouse
  // edits is one change.
  std::vector<Dissection> undo_;
  Dissection lastSeen_;
  bool mouseEditing_ = false;
  GroupsMenu* groups_ = nullptr;  // the Groups list, at the menu's end once curves have groups
  // The dissection under way off the GUI thread, if any, and the request that came meanwhile
  // (the newest; it cancels the one under way and runs once that has stopped).
  std::unique_ptr<DissectionWork> work_;
  std::unique_ptr<DissectionWork> ended_;  // the last that ended
  std::function<void()> pending_;
  // Viewers that hold a dissection whose curves are still to be found (one that joined the
  // grid, or whose curves were replaced), and those of the run under way for them.
  std::vector<QPointer<SubViewer>> waiting_;
  std::vector<QPointer<SubViewer>> joining_;
  bool waitingAsked_ = false;
};

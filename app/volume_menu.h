#pragma once

#include <QObject>
#include <QPoint>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "menu_host.h"
#include "view_file.h"
#include "volume_drawing.h"

class QAction;
class QActionGroup;
class QMenu;
class QMouseEvent;
class SubViewer;

// NIfTI volumes under the curves: "Open Volume…" in the File menu, and in the View menu the
// three planes of scanner space, each shown or hidden (Z axial, Y coronal, X sagittal), the
// shown plane last chosen moved a voxel at a time (] forward, [ back), and nearest or
// trilinear sampling. The status line names the file, the affine that places it (and a
// qform and sform that disagree), and the plane moved with its place in mm and in voxels.
//
// The Volume menu (before Help) sets the intensity window ("Intensity…"), the colormap and
// the opacity. On a slice, Shift+left drag moves the plane under the pointer along its axis
// (Shift+click still picks a curve) and right drag changes the intensity window: across, the
// level (the window's middle: the whole viewer's width to the right raises it by the
// window's width); up and down, the width (a quarter of the viewer's height up doubles it,
// down halves it). Off the slices the mouse moves the camera as before.
//
// With the cameras linked, the planes' places, the window (of the viewers showing the same
// volume) and the opacity change in every viewer; unlinked, in the viewer dragged or last
// used only. The planes shown, the sampling and the colormap are the menu's, in every viewer.
class VolumeMenu : public QObject {
  Q_OBJECT

 public:
  struct Actions {
    QAction* openVolume = nullptr;  // "Open Volume…"
    QAction* axial = nullptr;       // "Axial Slice" (Z)
    QAction* coronal = nullptr;     // "Coronal Slice" (Y)
    QAction* sagittal = nullptr;    // "Sagittal Slice" (X)
    QAction* forward = nullptr;     // "Slice Forward" (]): a voxel towards +x, +y or +z
    QAction* back = nullptr;        // "Slice Back" ([)
    QAction* trilinear = nullptr;   // "Trilinear Slices", on by default; off: nearest voxel
    QAction* nextVolume = nullptr;  // "Next Volume" (V): the next volume of a 4D file, the first after the last
    QMenu* menu = nullptr;          // "&Volume"
    QAction* intensity = nullptr;   // "Intensity…"
    QAction* grey = nullptr;        // "Colormap" > "Grey" (the default), "Viridis", "Diverging"
    QAction* viridis = nullptr;
    QAction* diverging = nullptr;
    QAction* opacity = nullptr;     // "Opacity…"
    QAction* aboutData = nullptr;   // Help > "About Data", after the given entries
  };

  // Adds "Open Volume…" to `fileMenu` and the slice entries to `viewMenu`, each at its end,
  // the Volume menu to the window's menu bar before `before` (the Help menu's action), and
  // "About Data" at the end of the Help menu.
  VolumeMenu(MenuHost host, QMenu* fileMenu, QMenu* viewMenu, QAction* before);

  // Whether the viewers are linked (the window's Link Cameras), and the viewer last used;
  // unset: linked, and the first viewer.
  std::function<bool()> linked;
  std::function<SubViewer*()> activeViewer;

  const Actions& actions() const { return actions_; }
  // What a volume opened from now on starts with: its planes, window and opacity.
  SliceSettings settings;
  // The command line's settings: given planes, only those are shown (the plane entries of the
  // others are unchecked).
  void startWith(const SliceSettings& given);

  // Opens the volume `index` of `path` under viewer `viewer`, or under every viewer for -1.
  // False when the file cannot be read or there is no such viewer: the reason goes to the
  // status line and standard error as one line, and the curves stay as they are.
  bool openVolume(const std::string& path, int viewer = -1, std::int64_t index = 0);
  // File > Open Volume… and a volume dropped alone: under every viewer while they are linked,
  // else under the viewer last used.
  bool openVolumeAsChosen(const std::string& path);
  // The command line's volumes: one under every viewer, or one per viewer in grid order.
  bool openVolumes(const std::vector<std::string>& paths, std::int64_t index = 0);
  // A group's volumes: `perViewer[i]` under viewer i (none where empty), each file read once.
  // The first problem's line (empty for none), which also went to the status line and
  // standard error.
  QString openVolumesOf(const std::vector<std::string>& perViewer);
  // The status line's text for the plane last moved or chosen, of `viewer` (null: the first
  // viewer with a volume).
  QString sliceStatus(const SubViewer* viewer = nullptr) const;
  // The intensity window of `viewer`'s slices, and of those linked to it.
  void setWindow(SubViewer* viewer, double low, double high);
  // What About Data says: per viewer, its curve file and how its points are placed, and its
  // volume with the affine that places it (sform, qform or the voxel sizes), warning where
  // the qform and the sform disagree by more than a voxel. HTML.
  QString dataReport() const;
  // A view file's volume settings, in every viewer with a volume (its volume index opened
  // where another is shown), in the menus, and for the volumes opened later.
  void applyView(const ViewFile& view);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // A drag on a slice: the plane's or the window's.
  struct Drag {
    enum class Kind { none, plane, window } kind = Kind::none;
    SubViewer* viewer = nullptr;
    Qt::MouseButton button = Qt::NoButton;
    QPoint start;
    std::size_t plane = 0;  // in the viewer's settings
    double position = 0;    // the plane's at the press
    double axisX = 0, axisY = 0, mmPerPixel = 0;
    double low = 0, high = 0;  // the window at the press
  };
  bool pressed(SubViewer* viewer, const QMouseEvent& event);
  void dragged(const QMouseEvent& event);
  // The viewers a change made from `from` reaches: with a volume, linked or `from` alone.
  std::vector<SubViewer*> reached(SubViewer* from) const;
  SubViewer* usedViewer() const;
  void chooseIntensity();
  void chooseOpacity();
  void setColormap(Colormap map);
  void checkColormap(Colormap map);  // the menu's entry, without applying it
  void placePlane(SubViewer* from, SlicePlane plane, double position);

  bool openUnder(const std::string& path, const std::vector<std::size_t>& under, std::int64_t index, QString& problem);
  void showPlane(SlicePlane plane, bool on);
  void movePlane(int voxels);
  void setTrilinear(bool on);
  void nextVolume();
  // Every viewer with a volume draws again; `tell`: the status line names the plane.
  void redraw(bool tell = true);
  void chooseVolume();
  const std::vector<SubViewer*>& viewers() const { return *host_.viewers; }
  SubViewer* firstWithVolume() const;
  QAction* toggleOf(SlicePlane plane) const;

  MenuHost host_;
  Actions actions_;
  SlicePlane active_ = SlicePlane::axial;
  Drag drag_;
};

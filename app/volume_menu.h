#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "menu_host.h"
#include "volume_drawing.h"

class QAction;
class QMenu;
class SubViewer;

// NIfTI volumes under the curves: "Open Volume…" in the File menu, and in the View menu the
// three planes of scanner space, each shown or hidden (Z axial, Y coronal, X sagittal), the
// shown plane last chosen moved a voxel at a time (] forward, [ back), and nearest or
// trilinear sampling. The status line names the file, the affine that places it (and a
// qform and sform that disagree), and the plane moved with its place in mm and in voxels.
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
  };

  // Adds "Open Volume…" to `fileMenu` and the slice entries to `viewMenu`, each at its end.
  VolumeMenu(MenuHost host, QMenu* fileMenu, QMenu* viewMenu);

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
  // The command line's volumes: one under every viewer, or one per viewer in grid order.
  bool openVolumes(const std::vector<std::string>& paths, std::int64_t index = 0);
  // The status line's text for the plane last moved or chosen.
  QString sliceStatus() const;

 private:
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
};

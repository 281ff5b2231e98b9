#pragma once

#include <QObject>
#include <QStringList>

#include <memory>
#include <string>

#include "color_scale.h"
#include "menu_host.h"

class CurveStore;

class QAction;
class QMenu;
class SubViewer;

// Colouring by a value along the curves: "Color by Value…" (4) in the View menu, one of its
// colour modes, with the one scale every viewer shares; and "Open Values…" in the File menu,
// a .tsf for the viewer in focus (or the last). It owns its actions, edits the scale, works the
// values out in the viewers where they are missing, and says when the drawing must follow.
// The scale is the window's: its View menu's style holds it.
class ValueMenu : public QObject {
  Q_OBJECT

 public:
  // Adds "Open Values…" to `fileMenu` and "Color by Value…" to `viewMenu`, in the group of
  // colour modes of `wireColoring` (the mode a cancelled first choice returns to); the dialog
  // edits `scale`, which outlives the menu.
  ValueMenu(MenuHost host, QMenu* fileMenu, QMenu* viewMenu, QAction* wireColoring, ColorScale& scale);

  QAction* colorByValueAction() const { return colorByValue_; }
  QAction* openValuesAction() const { return openValues_; }

  // The values every viewer can be coloured by: keys, and names as a list shows them.
  void valueChoices(QStringList& keys, QStringList& names) const;
  // The values of the scale's value in every viewer (worked out where missing) and the range
  // of the scale they share, when it is automatic; the names of viewers without such values
  // go to `missing`.
  void prepareValues(QStringList& missing);

 signals:
  // Colour by value was turned on or off, or its scale or values changed: the viewers' style
  // follows.
  void styleChanged();

 private:
  // Works out the values of `key` in every viewer that lacks them; the names of viewers that
  // cannot have them go to `missing`. False when the progress dialog's Cancel stopped it.
  bool workOut(const std::string& key, QStringList& missing);
  // The curves of the file a distance is measured to: a viewer's that shows it, else the file
  // read now; null, said on standard error and in the status bar with `problem`, when unreadable.
  std::shared_ptr<const CurveStore> referenceSet(const std::string& referencePath, std::string& problem);
  void chooseScale();
  void openValues();
  SubViewer* viewerForValues() const;
  const std::vector<SubViewer*>& viewers() const { return *host_.viewers; }

  MenuHost host_;
  QAction* colorByValue_ = nullptr;
  QAction* openValues_ = nullptr;
  QAction* wireColoring_ = nullptr;
  ColorScale& scale_;
};

#pragma once

#include <QObject>

#include "menu_host.h"
#include "view_style.h"

class QAction;
class QMenu;

// The View menu's figure effects, after its other entries: "Smooth Lines" (kWindowSamples x
// kWindowSamples samples a pixel at rest), "Halos" (kDefaultHaloPixels), "Transparency"
// (kWindowOpacity), "Ambient Occlusion" and "Shiny Tubes" (with Tubes, round caps and a
// highlight), for every viewer of the window. The rasteriser draws them in settled frames
// (smooth lines and transparency) and in every frame (halos and occlusion). It owns its
// entries and the numbers they switch on: a view file's own, or the defaults.
class FigureMenu : public QObject {
  Q_OBJECT

 public:
  static constexpr int kWindowSamples = 2;
  static constexpr double kWindowOpacity = 0.5;

  struct Actions {
    QAction *smoothLines = nullptr, *halos = nullptr, *transparency = nullptr, *ambientOcclusion = nullptr,
            *shinyTubes = nullptr;
  };

  // Adds the entries to `viewMenu`, after a separator.
  FigureMenu(MenuHost host, QMenu* viewMenu);

  const Actions& actions() const { return actions_; }

  // The effects the entries switch on, into `style`.
  void addEffects(ViewStyle& style) const;
  // Checks the entries as `style` has them, keeping its numbers for them, without acting on
  // each.
  void setEntries(const ViewStyle& style);

 signals:
  // An entry was turned on or off: the viewers' style follows.
  void styleChanged();

 private:
  std::vector<QAction*> entries() const;

  MenuHost host_;
  Actions actions_;
  int antialias_ = kWindowSamples;
  double halos_ = kDefaultHaloPixels;
  double opacity_ = kWindowOpacity;
};

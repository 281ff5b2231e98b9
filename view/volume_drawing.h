#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "color_scale.h"
#include "volume_slice.h"

// What is shown of a volume under the curves: its planes, the intensity window, the map and
// the opacity.
struct SliceSettings {
  struct Plane {
    SlicePlane plane = SlicePlane::axial;
    double position = 0;  // mm along the plane's axis
    bool shown = true;
  };
  // Empty: the three planes through the centre of the volume's world box.
  std::vector<Plane> planes;
  bool windowGiven = false;  // else the 2nd to the 98th percentile of the volume's values
  double low = 0, high = 1;
  double opacity = 1;
  SliceInterpolation interpolation = SliceInterpolation::trilinear;
  Colormap map = Colormap::grey;
};

// A volume's slices as one viewer draws them: planes in the scene's coordinates (scanner
// space, millimetres) drawn with the depth test after the curves, so a curve in front of a
// slice stays in front of it and one behind is hidden (an opaque slice), or seen through it
// (a translucent one). The samples of each plane are worked out again only when its place,
// the window, the map or the opacity changed.
class VolumeSlices {
 public:
  // Settings without planes get the three through the centre; without a window, the default.
  VolumeSlices(std::shared_ptr<const VoxelVolume> volume, SliceSettings settings);

  const VoxelVolume& volume() const { return *volume_; }
  const std::shared_ptr<const VoxelVolume>& sharedVolume() const { return volume_; }
  // The settings, with their planes and window filled in; changes show at the next draw.
  SliceSettings settings;

  // The world box the volume fills, for the scene's bounds.
  const VolumeBox& box() const { return box_; }
  // Draws the shown planes into the current OpenGL frame; the state it changes is restored.
  void draw();

 private:
  struct Drawn {
    SliceSettings::Plane plane;
    double low = 0, high = 0, opacity = 0;
    Colormap map = Colormap::grey;
    SliceInterpolation interpolation = SliceInterpolation::trilinear;
    bool made = false;
    VolumeSlice slice;
    std::vector<std::uint8_t> rgba;
  };
  void update(Drawn& drawn, const SliceSettings::Plane& plane);

  std::shared_ptr<const VoxelVolume> volume_;
  VolumeBox box_;
  std::vector<Drawn> drawn_;
};

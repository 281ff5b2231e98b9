#pragma once

// Tubes of a width in pixels, drawn by the rasteriser as lit lines shaded across their width:
// the tube mode of large sets, and of wires whose swept tubes (radius 0.005 in the wire
// settings) would be too thin to see, such as streamlines in millimetres.

// The width of a pixel tube, in device-independent pixels.
constexpr double kPixelTubeWidth = 3.0;

// How wide, in pixels, the swept tubes of a wire show when its scene (a sphere of
// `sceneRadius`) is framed in a view `viewHeight` pixels high with a vertical field of view
// of `fieldOfView` radians: the camera then stands sceneRadius / sin(fov / 2) away, and a
// diameter d shows as d * (viewHeight / 2) / tan(fov / 2) / distance pixels. 0 for a scene
// without size.
double framedTubePixels(double tubeRadius, double sceneRadius, double viewHeight, double fieldOfView);

// Whether the swept tubes of a wire whose samples fit a sphere of `wireRadius` stay in tube
// mode: framed in the view, they are at least half a pixel wide (thinner ones break up into
// loose pixels). Otherwise the wire shows pixel tubes.
bool sweptTubesVisible(double tubeRadius, double wireRadius, double viewHeight, double fieldOfView);

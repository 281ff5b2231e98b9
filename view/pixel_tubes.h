#pragma once

// Tubes of a width in pixels, drawn by the rasteriser as lit lines shaded across their width:
// the tube mode of large sets, and of wires whose swept tubes (radius 0.005 in the wire
// settings) the view shows narrower than two pixels, such as streamlines in millimetres.

// The width of a pixel tube, in device-independent pixels.
constexpr double kPixelTubeWidth = 3.0;

// How wide, in pixels, swept tubes of radius `tubeRadius` show `distance` away from a camera
// of a vertical field of view of `fieldOfView` radians in a view `viewHeight` pixels high: a
// diameter d shows as d * (viewHeight / 2) / tan(fov / 2) / distance pixels. 0 for a distance
// that is not positive.
double tubePixelsAt(double tubeRadius, double distance, double viewHeight, double fieldOfView);

// Swept tubes narrower than this many pixels break up into dashes (their rings fall between
// pixel centres): the wire shows pixel tubes instead.
constexpr double kLeastSweptTubePixels = 2.0;
inline bool sweptTubesVisible(double tubePixels) { return tubePixels >= kLeastSweptTubePixels; }

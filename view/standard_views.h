#pragma once

#include <string>

namespace qglviewer {
class Camera;
}

// The six views of a subject in scanner space (RAS+: x to the subject's right, y anterior,
// z superior), each named by the side the camera looks from. The picture is what a camera
// there sees, never mirrored: superior looks down with anterior at the top and the subject's
// right on the right (the neurological convention of an axial slice), posterior looks from
// behind with superior at the top and right on the right (of a coronal slice), left and right
// look from the side with superior at the top (anterior on the left from the left, on the
// right from the right); inferior and anterior, looking from below and from the front, show
// the subject's right on the left, as anyone standing there sees it.
enum class StandardView { superior, inferior, anterior, posterior, left, right };

// "superior", "inferior", "anterior", "posterior", "left", "right".
const char* standardViewName(StandardView view);
// The view of a lower-case name; false for any other text.
bool standardViewNamed(const std::string& name, StandardView& view);

// Turns `camera` to look at its scene's centre from `view`'s side, from as far as the scene's
// radius; a fit (fitBoxInView, frameScene) then frames the scene in that direction.
void orientToStandardView(qglviewer::Camera& camera, StandardView view);

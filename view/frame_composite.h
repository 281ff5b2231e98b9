#pragma once

#include "key_resolve.h"

// Puts a frame the rasteriser drew and resolved (key_resolve.h) into the current OpenGL frame:
// its colours over the whole viewport, and its depths into the depth buffer, so whatever is
// drawn after it with the depth test (region shapes, a highlight) sits in front of its lines
// or behind them as it should. The frame must have the viewport's size; the OpenGL state it
// changes is restored.
void compositeResolvedFrame(const ResolvedFrame& frame);

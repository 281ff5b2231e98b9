#pragma once

// How finely the rasteriser samples a segment of a smooth curve: from 1 (the straight chord
// between the segment's two input points, exactly as stored) up to the wire settings' 20 (the
// sampler's own samples, bit for bit), chosen segment by segment from the size the segment
// takes on the screen. Segment by segment rather than per chunk of curves: the choice costs
// nothing beyond the projection of the input points that drawing them needs anyway, and a
// curve that runs from the camera into the distance is smooth where it is near without being
// oversampled where it is far.
struct DetailRule {
  // 1..20: every segment at this many samples; 0: chosen from the segment's projected size.
  int fixedSamples = 0;
  // The longest step on the screen, in pixels, that the size rule lets a sampled segment have.
  double pixelsPerStep = 3.0;
};

// Samples for a segment whose smooth curve spans at most `pixels` on the screen (infinite for
// a segment that reaches behind the camera): 1 while it fits one step, otherwise enough steps
// of at most pixelsPerStep each, up to 20. NaN gives 20.
int samplesForSegment(double pixels, const DetailRule& rule);

// The rules of the frames: while the camera moves, steps up to 6 pixels; at rest, up to 3.
DetailRule movingDetail();
DetailRule settledDetail();

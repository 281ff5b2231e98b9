/*
 * Turns a segment's size on the screen into a sample count, unless the rule fixes the count.
 */
#include "level_of_detail.h"

#include <cmath>

#include "wire_settings.h"

int samplesForSegment(double pixels, const DetailRule& rule) {
  if (rule.fixedSamples > 0) return rule.fixedSamples < kSamplesPerSegment ? rule.fixedSamples : kSamplesPerSegment;
  if (pixels <= rule.pixelsPerStep) return 1;
  // At 3 pixels per step, 10 pixels take 4 steps, hence 5 samples.
  const double steps = std::ceil(pixels / rule.pixelsPerStep);
  // n samples make n - 1 steps.
  if (!(steps < double(kSamplesPerSegment - 1))) return kSamplesPerSegment;
  return static_cast<int>(steps) + 1;
}

DetailRule movingDetail() {
  DetailRule rule;
  rule.pixelsPerStep = 6.0;
  return rule;
}

DetailRule settledDetail() { return DetailRule{}; }

#pragma once
// Brightness, contrast, saturation and gamma, for panels that show colours
// duller or paler than a monitor does.

#include "base/surface.h"
#include "picture/compose/compose_options.h"

namespace kvl {

// Each channel c (0 to 255) of every pixel in the rectangle, in this order,
// clamped to 0..255 after each line:
//   saturation: c = Y + (c - Y) * (1 + saturation / 100), Y the pixel's
//               luma 0.299 R + 0.587 G + 0.114 B;
//   contrast:   c = (c - 127.5) * k + 127.5, k = 1 + 3 * contrast / 100 above
//               0, 1 + contrast / 100 below (so -100 is flat grey);
//               brightness: then c += 127.5 * brightness / 100;
//   gamma:      c = 255 * (c / 255) ^ (1 / gamma);
// rounded to nearest at the end. The default corrections change nothing.
void ApplyCorrections(Surface& surface, const Corrections& corrections, int left, int top,
                      int width, int height);

// The same for one channel value after saturation, unrounded: what a test
// checks against.
double CorrectedLevel(double level, const Corrections& corrections);

}  // namespace kvl

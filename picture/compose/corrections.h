#pragma once
// Brightness, contrast, saturation and gamma, for panels that show colours
// duller or paler than a monitor does.

#include "base/surface.h"
#include "picture/compose/compose_options.h"

namespace kvl {

// Each channel c (0 to 255) of every pixel in the rectangle, in this order,
// clamp() keeping a level within 0..255:
//   saturation S: c = clamp(Y + (c - Y) * (1 + S / 100)), Y the pixel's luma
//                 0.299 R + 0.587 G + 0.114 B; rounded to the nearest 1/256
//                 of a level when S is not 0 (the table's step);
//   contrast C and brightness B, one clamp for both:
//                 c = clamp((c - 127.5) * k + 127.5 + 127.5 * B / 100), with
//                 k = 1 + 3 * C / 100 for C above 0, else 1 + C / 100 (so
//                 -100 is flat grey);
//   gamma G:      c = 255 * (c / 255) ^ (1 / G), rounded to the nearest whole
//                 level.
// The default corrections leave every pixel untouched. kvl(1) states the
// same sums for scripts.
void ApplyCorrections(Surface& surface, const Corrections& corrections, int left, int top,
                      int width, int height);

// The same for one channel value after saturation, unrounded: what a test
// checks against.
double CorrectedLevel(double level, const Corrections& corrections);

}  // namespace kvl

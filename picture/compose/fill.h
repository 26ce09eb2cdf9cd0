#pragma once
// What covers the surface around a picture that does not cover it.

#include "base/surface.h"
#include "picture/compose/compose_options.h"
#include "picture/compose/fit.h"

namespace kvl {

// Covers every pixel of `surface` outside the placement's rectangle as
// `fill` says; the rectangle itself is left as it is:
//  - black or a colour: that colour;
//  - blur: the rectangle's picture (left, top, w x h) scaled to cover the
//    surface, centred, by s = max(320 / w, 240 / h), each pixel the nearest:
//    surface pixel (x, y) takes (left + min(w - 1, floor((x + 0.5 - 160) /
//    s + w / 2)), top + the same for y with 120 and h); then three
//    rounds, each a pass along every row and then along every column, of a
//    box of kBlurRadius (the mean of 2r + 1 levels, the edge repeated,
//    floor((sum + r) / (2r + 1))); then each level v darkened to
//    floor((v * kBlurBrightnessPercent + 50) / 100). kvl(1) states the same
//    sums for scripts.
void FillUncovered(Surface& surface, const Placement& placement, const Fill& fill);

// The same within `area` alone, the placement in the surface's own
// coordinates and inside the area: the blur covers the area, not the
// surface. Pixels outside the area are left as they are.
void FillUncoveredWithin(Surface& surface, const Placement& placement, const Fill& fill,
                         const SurfaceArea& area);

// The blur's box radius in surface pixels, and how bright it stays: strong
// enough that no detail competes with the picture in front of it.
inline constexpr int kBlurRadius = 12;
inline constexpr int kBlurBrightnessPercent = 60;

}  // namespace kvl

#pragma once
// A crop that finds the picture's subject by itself: the window of the
// crop's size with the most detail, saturated colour and skin tones.

#include "picture/compose/fit.h"
#include "picture/picture.h"

namespace kvl {

// The longer side of the reduced picture the search runs on: enough to
// tell a face or a flower from the sky, and a few milliseconds' work.
inline constexpr int kAttentionSide = 96;

struct PositionPoint {
  double x = 0.5;
  double y = 0.5;
};

// The point (fractions of the turned picture's width and height) at the
// centre of the window, of the shown part's share of `placement`'s scaled
// picture, that scores highest; of equal windows the one nearest the
// centre. `picture` is shown turned by `orientation`; it is decoded once,
// reduced. The middle for an empty picture.
PositionPoint AttentionPoint(const Picture& picture, int orientation, const Placement& placement);

}  // namespace kvl

#pragma once
// Where a picture lies on the surface under each fit.

#include "picture/compose/compose_options.h"

namespace kvl {

// A picture scaled to scaledWidth x scaledHeight, of which the part from
// (cropX, cropY) of size width x height is shown with its top-left pixel at
// (left, top) on the surface.
struct Placement {
  int scaledWidth = 0;
  int scaledHeight = 0;
  int cropX = 0;
  int cropY = 0;
  int width = 0;
  int height = 0;
  int left = 0;
  int top = 0;

  bool CoversSurface() const;
  bool operator==(const Placement&) const = default;
};

// The placement of a `width` x `height` picture (both at least 1) under `fit`:
//  - stretch: smaller than the surface in both directions, unscaled and
//    centred; otherwise scaled over the whole surface;
//  - contain: the largest size of the picture's proportions that fits,
//    centred; cover: the smallest that covers, centred and cut evenly.
// Sizes of contain and cover are rounded to the nearest pixel, at least 1;
// integer halving leaves an odd column to the right and an odd row below.
Placement PlaceOnSurface(Fit fit, int width, int height);

// The placement of PlaceOnSurface with the picture scaled `zoom` times
// further (rounded, at least 1), and the crop, in each direction where the
// scaled picture is larger than the surface, moved so that the point at
// (pointX, pointY) (fractions of the picture's width and height) lies as
// near the surface's centre as the picture's edges allow. Where the scaled
// picture is smaller, it is centred as before. Zoom 1 at the point (0.5,
// 0.5) is PlaceOnSurface's placement itself.
Placement FrameOnSurface(Fit fit, int width, int height, double zoom, double pointX, double pointY);

// The same on an area of areaWidth x areaHeight (at least 1 each) instead
// of the whole surface: the placement's left and top are the area's own.
Placement PlaceOnArea(Fit fit, int width, int height, int areaWidth, int areaHeight);
Placement FrameOnArea(Fit fit, int width, int height, double zoom, double pointX, double pointY,
                      int areaWidth, int areaHeight);

// A rectangle of the surface that a picture is composed onto.
struct SurfaceArea {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool operator==(const SurfaceArea&) const = default;
};

}  // namespace kvl

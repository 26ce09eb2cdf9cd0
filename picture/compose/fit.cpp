#include "picture/compose/fit.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "base/surface.h"

namespace kvl {

namespace {

// numerator / denominator rounded to the nearest whole number (halves up), at least 1.
int RoundedAtLeastOne(std::int64_t numerator, std::int64_t denominator) {
  return static_cast<int>(
      std::max<std::int64_t>(1, (2 * numerator + denominator) / (2 * denominator)));
}

Placement Centred(int scaledWidth, int scaledHeight, int areaWidth, int areaHeight) {
  Placement p;
  p.scaledWidth = p.width = scaledWidth;
  p.scaledHeight = p.height = scaledHeight;
  p.left = (areaWidth - scaledWidth) / 2;
  p.top = (areaHeight - scaledHeight) / 2;
  return p;
}

// One direction of a framed placement: how much of the scaled picture shows,
// from where, and where on the surface.
struct Span {
  int crop = 0;
  int shown = 0;
  int offset = 0;
};

Span Frame(int scaled, int surface, double point) {
  Span span;
  if (scaled < surface) {
    span.shown = scaled;
    span.offset = (surface - scaled) / 2;
    return span;
  }
  span.shown = surface;
  // The point's place on the scaled picture, less half the surface, to the
  // nearest pixel with halves going down: at 0.5 this is the integer halving
  // of (scaled - surface) that centres it, and a point kept to a hundredth
  // of a percent still lands on the pixel it was taken from.
  const double wanted = std::ceil((2.0 * point * scaled - surface) / 2.0 - 0.5);
  span.crop = static_cast<int>(std::clamp(wanted, 0.0, static_cast<double>(scaled - surface)));
  return span;
}

int Zoomed(int size, double zoom) {
  const double zoomed = std::round(static_cast<double>(size) * zoom);
  return static_cast<int>(std::clamp(zoomed, 1.0, static_cast<double>(1 << 30)));
}

}  // namespace

Placement FrameOnSurface(Fit fit, int width, int height, double zoom, double pointX,
                         double pointY) {
  return FrameOnArea(fit, width, height, zoom, pointX, pointY, Surface::kWidth, Surface::kHeight);
}

Placement FrameOnArea(Fit fit, int width, int height, double zoom, double pointX, double pointY,
                      int areaWidth, int areaHeight) {
  Placement p = PlaceOnArea(fit, width, height, areaWidth, areaHeight);
  p.scaledWidth = Zoomed(p.scaledWidth, zoom);
  p.scaledHeight = Zoomed(p.scaledHeight, zoom);
  const Span across = Frame(p.scaledWidth, areaWidth, pointX);
  const Span down = Frame(p.scaledHeight, areaHeight, pointY);
  p.cropX = across.crop;
  p.width = across.shown;
  p.left = across.offset;
  p.cropY = down.crop;
  p.height = down.shown;
  p.top = down.offset;
  return p;
}

bool Placement::CoversSurface() const {
  return left == 0 && top == 0 && width == Surface::kWidth && height == Surface::kHeight;
}

Placement PlaceOnSurface(Fit fit, int width, int height) {
  return PlaceOnArea(fit, width, height, Surface::kWidth, Surface::kHeight);
}

Placement PlaceOnArea(Fit fit, int width, int height, int areaWidth, int areaHeight) {
  const std::int64_t w = width, h = height, aw = areaWidth, ah = areaHeight;
  // w / h against the area's proportions, in whole numbers.
  const bool widerThanArea = w * ah >= h * aw;
  switch (fit) {
    case Fit::kStretch:
      if (width < areaWidth && height < areaHeight)
        return Centred(width, height, areaWidth, areaHeight);
      return Centred(areaWidth, areaHeight, areaWidth, areaHeight);
    case Fit::kContain:
      if (widerThanArea)
        return Centred(areaWidth, RoundedAtLeastOne(h * aw, w), areaWidth, areaHeight);
      return Centred(RoundedAtLeastOne(w * ah, h), areaHeight, areaWidth, areaHeight);
    case Fit::kCover: {
      Placement p;
      p.scaledWidth = widerThanArea ? RoundedAtLeastOne(w * ah, h) : areaWidth;
      p.scaledHeight = widerThanArea ? areaHeight : RoundedAtLeastOne(h * aw, w);
      p.cropX = (p.scaledWidth - areaWidth) / 2;
      p.cropY = (p.scaledHeight - areaHeight) / 2;
      p.width = areaWidth;
      p.height = areaHeight;
      return p;
    }
  }
  return Centred(areaWidth, areaHeight, areaWidth, areaHeight);
}

}  // namespace kvl

#include "picture/compose/fit.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "base/surface.h"

namespace kvl {

namespace {

constexpr std::int64_t kW = Surface::kWidth;
constexpr std::int64_t kH = Surface::kHeight;

// numerator / denominator rounded to the nearest whole number (halves up), at least 1.
int RoundedAtLeastOne(std::int64_t numerator, std::int64_t denominator) {
  return static_cast<int>(
      std::max<std::int64_t>(1, (2 * numerator + denominator) / (2 * denominator)));
}

Placement Centred(int scaledWidth, int scaledHeight) {
  Placement p;
  p.scaledWidth = p.width = scaledWidth;
  p.scaledHeight = p.height = scaledHeight;
  p.left = (Surface::kWidth - scaledWidth) / 2;
  p.top = (Surface::kHeight - scaledHeight) / 2;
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
  Placement p = PlaceOnSurface(fit, width, height);
  p.scaledWidth = Zoomed(p.scaledWidth, zoom);
  p.scaledHeight = Zoomed(p.scaledHeight, zoom);
  const Span across = Frame(p.scaledWidth, Surface::kWidth, pointX);
  const Span down = Frame(p.scaledHeight, Surface::kHeight, pointY);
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
  const std::int64_t w = width, h = height;
  // w / h against the surface's 4 : 3, in whole numbers.
  const bool widerThanSurface = w * kH >= h * kW;
  switch (fit) {
    case Fit::kStretch:
      if (width < Surface::kWidth && height < Surface::kHeight) return Centred(width, height);
      return Centred(Surface::kWidth, Surface::kHeight);
    case Fit::kContain:
      if (widerThanSurface) return Centred(Surface::kWidth, RoundedAtLeastOne(h * kW, w));
      return Centred(RoundedAtLeastOne(w * kH, h), Surface::kHeight);
    case Fit::kCover: {
      Placement p;
      p.scaledWidth = widerThanSurface ? RoundedAtLeastOne(w * kH, h) : Surface::kWidth;
      p.scaledHeight = widerThanSurface ? Surface::kHeight : RoundedAtLeastOne(h * kW, w);
      p.cropX = (p.scaledWidth - Surface::kWidth) / 2;
      p.cropY = (p.scaledHeight - Surface::kHeight) / 2;
      p.width = Surface::kWidth;
      p.height = Surface::kHeight;
      return p;
    }
  }
  return Centred(Surface::kWidth, Surface::kHeight);
}

}  // namespace kvl

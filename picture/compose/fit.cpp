#include "picture/compose/fit.h"

#include <algorithm>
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

}  // namespace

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

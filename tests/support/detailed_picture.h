#pragma once
// A detailed photo-like picture for the smooth paths' tests: colour fields,
// fine stripes whose pitch sweeps down to two pixels, hard-edged discs in
// saturated colours (where chroma subsampling shows) and grain, so every
// frequency a reduced decode could get wrong is there.

#include <cmath>
#include <cstdint>

namespace kvl::test {

// How strong the stripes are and where the discs lie.
struct DetailedLook {
  double stripesAbove = 30;  // the stripes' depth in the upper half
  double stripesBelow = 30;  // and in the lower half
  int discs = 5;
  double firstDisc = 0.12, discStep = 0.18;  // across, as parts of the width
  double discsDown = 0.35;                   // their middle, as a part of the height
  double firstRadius = 0.04;                 // as a part of the height
};

inline std::uint32_t DetailHash(std::uint32_t x, std::uint32_t y) {
  std::uint32_t h = x * 0x9E3779B1u ^ (y + 0x7F4A7C15u) * 0x85EBCA77u;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  return h;
}

inline std::uint8_t DetailClamped(double v) {
  return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : std::lround(v));
}

// Row `y` of the width x height picture as R,G,B (and with `channels` 4 an
// alpha that ramps across, so a composition over black is scaled as well).
inline void DetailedRow(const DetailedLook& look, int width, int height, int y, int channels,
                        std::uint8_t* out) {
  const double fy = static_cast<double>(y) / height;
  for (int x = 0; x < width; ++x) {
    const double fx = static_cast<double>(x) / width;
    double r = 110 + 70 * std::sin(fy * 3.1 + fx * 2.0);
    double g = 120 + 60 * std::sin(fx * 4.3 + 1.1);
    double b = 130 + 60 * std::cos(fy * 2.7 - fx);
    // The stripes' pitch shrinks from 40 pixels on the left to 2 on the right.
    const double pitch = 40.0 - 38.0 * fx;
    const double stripes = std::sin(2 * 3.14159265358979 * (x + 0.3 * y) / pitch);
    const double depth = fy > 0.5 ? look.stripesBelow : look.stripesAbove;
    r += depth * stripes;
    g += depth * stripes * 0.8;
    b -= depth * stripes * 0.6;
    for (int k = 0; k < look.discs; ++k) {
      const double cx = look.firstDisc + look.discStep * k,
                   cy = look.discsDown + 0.15 * std::sin(k * 1.7);
      const double rad = look.firstRadius + 0.012 * k;
      const double dx = (fx - cx) * width / height, dy = fy - cy;
      if (dx * dx + dy * dy < rad * rad) {
        r = k % 2 ? 230 : 30;
        g = 40 + 35 * k;
        b = k % 3 ? 40 : 220;
      }
    }
    const double grain =
        static_cast<int>(DetailHash(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)) %
                         31) -
        15;
    std::uint8_t* pixel = out + static_cast<std::size_t>(x) * channels;
    pixel[0] = DetailClamped(r + grain);
    pixel[1] = DetailClamped(g + grain);
    pixel[2] = DetailClamped(b + grain);
    if (channels == 4) pixel[3] = DetailClamped(40 + 215 * fx);
  }
}

}  // namespace kvl::test

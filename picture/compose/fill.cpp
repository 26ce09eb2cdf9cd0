/*
 * Paints the surface outside a picture's placement with a flat colour or a darkened blur of the
 * picture. For a blur, FillUncoveredWithin scales the placement's rectangle into a separate
 * Surface covering the area, blurs that copy and copies it darkened onto the pixels outside the
 * rectangle, so the picture's own pixels are never changed.
 */
#include "picture/compose/fill.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace kvl {

namespace {

constexpr int kW = Surface::kWidth;
constexpr int kH = Surface::kHeight;

bool Inside(const Placement& p, int x, int y) {
  return x >= p.left && x < p.left + p.width && y >= p.top && y < p.top + p.height;
}

// One box pass of radius r over `count` samples `stride` apart, edges
// repeated, rounded to nearest.
void BoxPass(std::uint8_t* first, int count, int stride, int r, std::vector<std::uint8_t>& line) {
  // The samples are copied first because results are written back in place while the running sum
  // still needs the original values.
  line.resize(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) line[static_cast<std::size_t>(i)] = first[i * stride];
  const auto at = [&](int i) {
    return int{line[static_cast<std::size_t>(std::clamp(i, 0, count - 1))]};
  };
  const int taps = 2 * r + 1;
  int sum = 0;
  // The sum starts over the window around index 0, the edge sample repeated; each step then adds
  // the sample entering at i + r + 1 and drops the one at i - r.
  for (int i = -r; i <= r; ++i) sum += at(i);
  for (int i = 0; i < count; ++i) {
    // Adding taps / 2 rounds to nearest: with r = 12, a sum of 2512 gives 100 and 2513 gives 101.
    first[i * stride] = static_cast<std::uint8_t>((sum + taps / 2) / taps);
    sum += at(i + r + 1) - at(i - r);
  }
}

// Blurs the area's rectangle of `surface` alone, its edges repeated.
void Blur(Surface& surface, const SurfaceArea& area) {
  std::vector<std::uint8_t> line;
  for (int pass = 0; pass < 3; ++pass) {
    for (int y = area.top; y < area.top + area.height; ++y)
      for (int c = 0; c < 3; ++c)
        BoxPass(surface.Row(y) + area.left * 3 + c, area.width, 3, kBlurRadius, line);
    // Columns step a whole row, kW * 3 bytes, down from the area's top row.
    for (int x = area.left; x < area.left + area.width; ++x)
      for (int c = 0; c < 3; ++c)
        BoxPass(surface.Row(area.top) + x * 3 + c, area.height, kW * 3, kBlurRadius, line);
  }
}

// The placement's rectangle scaled to cover the whole area, centred, each
// pixel the nearest of the rectangle (the blur smooths what follows).
Surface CoverFromRectangle(const Surface& surface, const Placement& p, const SurfaceArea& area) {
  Surface cover;
  const int aw = area.width, ah = area.height;
  // The larger ratio makes the scaled rectangle reach every edge of the area.
  const double scale =
      std::max(static_cast<double>(aw) / p.width, static_cast<double>(ah) / p.height);
  for (int y = 0; y < ah; ++y) {
    // A 320 x 240 area over a 160 x 120 rectangle has scale 2, so row 0 reads (0.5 - 120) / 2 + 60
    // = 0.25, the rectangle's row 0.
    const double fromY = (y + 0.5 - ah / 2.0) / scale + p.height / 2.0;
    const int sy = p.top + std::clamp(static_cast<int>(fromY), 0, p.height - 1);
    for (int x = 0; x < aw; ++x) {
      const double fromX = (x + 0.5 - aw / 2.0) / scale + p.width / 2.0;
      const int sx = p.left + std::clamp(static_cast<int>(fromX), 0, p.width - 1);
      cover.SetPixel(area.left + x, area.top + y, surface.Pixel(sx, sy));
    }
  }
  return cover;
}

}  // namespace

void FillUncovered(Surface& surface, const Placement& placement, const Fill& fill) {
  // Nothing lies outside a placement that covers the whole surface.
  if (placement.CoversSurface()) return;
  FillUncoveredWithin(surface, placement, fill, {0, 0, kW, kH});
}

void FillUncoveredWithin(Surface& surface, const Placement& placement, const Fill& fill,
                         const SurfaceArea& area) {
  const int right = area.left + area.width, bottom = area.top + area.height;
  // With no rectangle to sample, a blur falls back to black.
  if (fill.kind != Fill::Kind::kBlur || placement.width <= 0 || placement.height <= 0) {
    const TColor colour = fill.kind == Fill::Kind::kColour ? fill.colour : clBlack;
    for (int y = area.top; y < bottom; ++y)
      for (int x = area.left; x < right; ++x)
        if (!Inside(placement, x, y)) surface.SetPixel(x, y, colour);
    return;
  }
  Surface cover = CoverFromRectangle(surface, placement, area);
  Blur(cover, area);
  for (int y = area.top; y < bottom; ++y) {
    const std::uint8_t* from = cover.Row(y);
    std::uint8_t* to = surface.Row(y);
    for (int x = area.left; x < right; ++x) {
      if (Inside(placement, x, y)) continue;
      for (int c = 0; c < 3; ++c)
        to[x * 3 + c] =
            static_cast<std::uint8_t>((from[x * 3 + c] * kBlurBrightnessPercent + 50) / 100);
    }
  }
}

}  // namespace kvl

#include "picture/compose/attention.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "picture/compose/orientation.h"
#include "picture/scale/resample.h"

namespace kvl {

namespace {

struct Reduced {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;  // upright, top-down
};

Reduced ReduceUpright(const Picture& picture, int orientation) {
  const int w = picture.Width(), h = picture.Height();
  const double scale = std::min(1.0, static_cast<double>(kAttentionSide) / std::max(w, h));
  const int sw = std::max(1, static_cast<int>(std::lround(w * scale)));
  const int sh = std::max(1, static_cast<int>(std::lround(h * scale)));
  Picture::ScaledDecode decode = picture.DecodeScaled(sw, sh);
  AreaShrinkDecoder rows(std::move(decode.rows), decode.width, decode.height, sw, sh);
  const std::size_t rowBytes = static_cast<std::size_t>(sw) * 3;
  std::vector<std::uint8_t> stored(rowBytes * static_cast<std::size_t>(sh));
  for (int i = 0; i < sh; ++i) {
    const int y = rows.BottomUp() ? sh - 1 - i : i;
    rows.ReadRow(&stored[static_cast<std::size_t>(y) * rowBytes]);
  }
  Reduced out;
  const bool swapped = SwapsSides(orientation);
  out.width = swapped ? sh : sw;
  out.height = swapped ? sw : sh;
  out.rgb.resize(stored.size());
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x) {
      const PixelPosition from = StoredPosition(orientation, sw, sh, x, y);
      const std::uint8_t* p = &stored[static_cast<std::size_t>(from.y) * rowBytes +
                                      static_cast<std::size_t>(from.x) * 3];
      std::copy(p, p + 3, &out.rgb[(static_cast<std::size_t>(y) * out.width + x) * 3]);
    }
  return out;
}

bool SkinTone(int r, int g, int b) {
  // A common rule for skin under daylight, in 8-bit RGB.
  return r > 95 && g > 40 && b > 20 && r > g && r > b && r - std::min(g, b) > 15 &&
         std::abs(r - g) > 15;
}

// Per pixel: the luma's change to the right and below (detail), the spread
// of the channels (saturation) and a bonus for skin.
std::vector<double> Scores(const Reduced& picture) {
  const int w = picture.width, h = picture.height;
  std::vector<double> luma(static_cast<std::size_t>(w) * h);
  for (std::size_t i = 0; i < luma.size(); ++i) {
    const std::uint8_t* p = &picture.rgb[i * 3];
    luma[i] = 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
  }
  std::vector<double> score(luma.size());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * w + x;
      const double right = x + 1 < w ? std::abs(luma[i + 1] - luma[i]) : 0.0;
      const double below =
          y + 1 < h ? std::abs(luma[i + static_cast<std::size_t>(w)] - luma[i]) : 0.0;
      const std::uint8_t* p = &picture.rgb[i * 3];
      const int hi = std::max({p[0], p[1], p[2]}), lo = std::min({p[0], p[1], p[2]});
      score[i] = right + below + 0.5 * (hi - lo) + (SkinTone(p[0], p[1], p[2]) ? 64.0 : 0.0);
    }
  return score;
}

}  // namespace

PositionPoint AttentionPoint(const Picture& picture, int orientation, const Placement& placement) {
  if (picture.Width() <= 0 || picture.Height() <= 0) return {};
  const Reduced reduced = ReduceUpright(picture, ValidOrientation(orientation));
  const int w = reduced.width, h = reduced.height;
  const std::vector<double> score = Scores(reduced);

  // Summed-area table, one row and column of zeros in front.
  std::vector<double> sum(static_cast<std::size_t>(w + 1) * (h + 1), 0.0);
  const auto at = [&](int x, int y) -> double& {
    return sum[static_cast<std::size_t>(y) * (w + 1) + x];
  };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      at(x + 1, y + 1) =
          score[static_cast<std::size_t>(y) * w + x] + at(x, y + 1) + at(x + 1, y) - at(x, y);

  const auto share = [](int shown, int scaled, int size) {
    const double part = static_cast<double>(shown) / std::max(1, scaled);
    return std::clamp(static_cast<int>(std::lround(part * size)), 1, size);
  };
  const int ww = share(placement.width, placement.scaledWidth, w);
  const int wh = share(placement.height, placement.scaledHeight, h);
  double best = -1.0, bestDistance = 0.0;
  int bestX = (w - ww) / 2, bestY = (h - wh) / 2;
  for (int y = 0; y + wh <= h; ++y)
    for (int x = 0; x + ww <= w; ++x) {
      const double total = at(x + ww, y + wh) - at(x, y + wh) - at(x + ww, y) + at(x, y);
      const double dx = x - (w - ww) / 2.0, dy = y - (h - wh) / 2.0;
      const double distance = dx * dx + dy * dy;
      // Sums of the same pixels in another order may differ in the last
      // bits: a window counts as better only by more than that.
      const double margin = 1e-9 * std::max(1.0, best);
      if (total > best + margin || (std::abs(total - best) <= margin && distance < bestDistance)) {
        best = total;
        bestDistance = distance;
        bestX = x;
        bestY = y;
      }
    }
  return {(bestX + ww / 2.0) / w, (bestY + wh / 2.0) / h};
}

}  // namespace kvl

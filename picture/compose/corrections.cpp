#include "picture/compose/corrections.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace kvl {

namespace {

double Clamped(double level) { return std::clamp(level, 0.0, 255.0); }

// The levels after saturation are looked up in a table, which keeps pow out
// of the per-pixel loop: one entry per level when saturation leaves the
// levels whole, else 1/kFineSteps apart, fine enough for steep gammas and
// contrasts that no result is off by more than a fraction of a level.
constexpr int kFineSteps = 256;

}  // namespace

double CorrectedLevel(double level, const Corrections& corrections) {
  const double contrast = corrections.contrast / 100.0;
  const double k = contrast > 0 ? 1.0 + 3.0 * contrast : 1.0 + contrast;
  level = Clamped((Clamped(level) - 127.5) * k + 127.5 + 127.5 * corrections.brightness / 100.0);
  return 255.0 * std::pow(level / 255.0, 1.0 / corrections.gamma);
}

void ApplyCorrections(Surface& surface, const Corrections& corrections, int left, int top,
                      int width, int height) {
  if (corrections == Corrections{}) return;
  const int steps = corrections.saturation == 0 ? 1 : kFineSteps;
  std::vector<std::uint8_t> table(static_cast<std::size_t>(255 * steps + 1));
  for (std::size_t i = 0; i < table.size(); ++i)
    table[i] = static_cast<std::uint8_t>(
        std::lround(Clamped(CorrectedLevel(static_cast<double>(i) / steps, corrections))));
  const double saturation = 1.0 + corrections.saturation / 100.0;
  for (int y = top; y < top + height; ++y) {
    std::uint8_t* p = surface.Row(y) + static_cast<std::size_t>(left) * 3;
    for (int x = 0; x < width; ++x, p += 3) {
      const double luma = 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
      for (int c = 0; c < 3; ++c) {
        const double level = Clamped(luma + (p[c] - luma) * saturation);
        p[c] = table[static_cast<std::size_t>(std::lround(level * steps))];
      }
    }
  }
}

}  // namespace kvl

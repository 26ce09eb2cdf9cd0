#include "picture/compose/dither.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace kvl {

namespace {

constexpr int kChannels = 3;

// One channel's levels widened to 8 bits: 32 for red and blue, 64 for green.
struct ChannelLevels {
  std::vector<int> widened;               // ascending, 0 first and 255 last
  std::array<std::uint8_t, 256> nearest;  // the nearest level's widened value
  std::array<std::uint8_t, 256> below;    // index of the highest level <= value
};

ChannelLevels MakeLevels(int bits) {
  ChannelLevels levels;
  const int count = 1 << bits;
  for (int k = 0; k < count; ++k)
    levels.widened.push_back((k << (8 - bits)) | (k >> (2 * bits - 8)));
  for (int v = 0; v < 256; ++v) {
    int best = 0;
    for (int k = 0; k < count; ++k) {
      if (levels.widened[static_cast<std::size_t>(k)] <= v)
        levels.below[static_cast<std::size_t>(v)] = static_cast<std::uint8_t>(k);
      if (std::abs(levels.widened[static_cast<std::size_t>(k)] - v) <
          std::abs(levels.widened[static_cast<std::size_t>(best)] - v))
        best = k;
    }
    levels.nearest[static_cast<std::size_t>(v)] =
        static_cast<std::uint8_t>(levels.widened[static_cast<std::size_t>(best)]);
  }
  return levels;
}

const std::array<ChannelLevels, kChannels>& Levels() {
  static const std::array<ChannelLevels, kChannels> levels{MakeLevels(5), MakeLevels(6),
                                                           MakeLevels(5)};
  return levels;
}

void DitherFloydSteinberg(Surface& surface, int left, int top, int width, int height) {
  const auto& levels = Levels();
  // The error carried into this row and the next, per pixel and channel, with
  // one spare pixel at each end so the neighbours need no edge checks.
  const std::size_t span = (static_cast<std::size_t>(width) + 2) * kChannels;
  std::vector<float> here(span, 0.0f), below(span, 0.0f);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = surface.Row(top + y) + static_cast<std::size_t>(left) * kChannels;
    // Serpentine: even rows left to right, odd rows back, so the error does
    // not drift to one side.
    const bool forward = y % 2 == 0;
    const int step = forward ? 1 : -1;
    for (int i = 0; i < width; ++i) {
      const int x = forward ? i : width - 1 - i;
      const std::size_t at = (static_cast<std::size_t>(x) + 1) * kChannels;
      for (int c = 0; c < kChannels; ++c) {
        const float wanted = std::clamp(
            row[x * kChannels + c] + here[at + static_cast<std::size_t>(c)], 0.0f, 255.0f);
        const std::uint8_t chosen = levels[static_cast<std::size_t>(c)]
                                        .nearest[static_cast<std::size_t>(std::lround(wanted))];
        row[x * kChannels + c] = chosen;
        const float error = wanted - chosen;
        const std::ptrdiff_t ahead = static_cast<std::ptrdiff_t>(at) + step * kChannels + c;
        const std::ptrdiff_t behind = static_cast<std::ptrdiff_t>(at) - step * kChannels + c;
        here[static_cast<std::size_t>(ahead)] += error * (7.0f / 16);
        below[static_cast<std::size_t>(behind)] += error * (3.0f / 16);
        below[at + static_cast<std::size_t>(c)] += error * (5.0f / 16);
        below[static_cast<std::size_t>(ahead)] += error * (1.0f / 16);
      }
    }
    here.swap(below);
    std::fill(below.begin(), below.end(), 0.0f);
  }
}

// The classic recursive 8 x 8 Bayer matrix: thresholds 0 to 63, each once.
constexpr std::array<std::array<std::uint8_t, 8>, 8> kBayer = {{
    {0, 32, 8, 40, 2, 34, 10, 42},
    {48, 16, 56, 24, 50, 18, 58, 26},
    {12, 44, 4, 36, 14, 46, 6, 38},
    {60, 28, 52, 20, 62, 30, 54, 22},
    {3, 35, 11, 43, 1, 33, 9, 41},
    {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37},
    {63, 31, 55, 23, 61, 29, 53, 21},
}};

void DitherOrdered(Surface& surface, int left, int top, int width, int height) {
  const auto& levels = Levels();
  for (int y = 0; y < height; ++y) {
    const int sy = top + y;
    std::uint8_t* row = surface.Row(sy);
    for (int x = left; x < left + width; ++x) {
      // A value between levels a and b takes b where the threshold lies
      // below its share of the way from a to b, so over 64 pixels the mean
      // comes back within 1/128 of the step.
      const int threshold2 =
          2 * kBayer[static_cast<std::size_t>(sy % 8)][static_cast<std::size_t>(x % 8)] + 1;
      for (int c = 0; c < kChannels; ++c) {
        const ChannelLevels& l = levels[static_cast<std::size_t>(c)];
        const int value = row[x * kChannels + c];
        const std::size_t k = l.below[static_cast<std::size_t>(value)];
        const int low = l.widened[k];
        int chosen = low;
        if (value > low) {
          const int high = l.widened[k + 1];
          // value - low > (threshold + 1/2) / 64 * (high - low)
          if ((value - low) * 128 > threshold2 * (high - low)) chosen = high;
        }
        row[x * kChannels + c] = static_cast<std::uint8_t>(chosen);
      }
    }
  }
}

}  // namespace

void DitherToRgb565(Surface& surface, Dither dither, int left, int top, int width, int height) {
  if (width <= 0 || height <= 0) return;
  switch (dither) {
    case Dither::kNone: return;
    case Dither::kFloydSteinberg: DitherFloydSteinberg(surface, left, top, width, height); return;
    case Dither::kOrdered: DitherOrdered(surface, left, top, width, height); return;
  }
}

}  // namespace kvl

#include "cli/thumbnail.h"

#include <algorithm>
#include <cstddef>

namespace kvl::cli {

namespace {

constexpr int kChannels = 3;

// One source pixel's share of an output pixel.
struct Tap {
  int source;
  std::uint32_t weight;
};

// For each of `outCount` output pixels along one axis, the source pixels it
// covers and how much of each. Measured in units of 1/(sourceCount *
// outCount) of the whole axis, every overlap is a whole number: source pixel
// s spans [s * outCount, (s + 1) * outCount), output pixel i spans
// [i * sourceCount, (i + 1) * sourceCount), so each output's weights add up
// to sourceCount.
std::vector<std::vector<Tap>> AxisTaps(int sourceCount, int outCount) {
  std::vector<std::vector<Tap>> taps(static_cast<std::size_t>(outCount));
  for (int i = 0; i < outCount; ++i) {
    const long begin = long{i} * sourceCount, end = begin + sourceCount;
    for (int s = static_cast<int>(begin / outCount); s < sourceCount; ++s) {
      const long sBegin = long{s} * outCount, sEnd = sBegin + outCount;
      if (sBegin >= end) break;
      const long overlap = std::min(end, sEnd) - std::max(begin, sBegin);
      if (overlap > 0)
        taps[static_cast<std::size_t>(i)].push_back({s, static_cast<std::uint32_t>(overlap)});
    }
  }
  return taps;
}

}  // namespace

PictureSize ThumbnailSizeFor(int longerSide) {
  return {longerSide, std::max(1, (longerSide * 3 + 2) / 4)};
}

std::vector<std::uint8_t> ScaleByAreaAverage(std::span<const std::uint8_t> rgb, PictureSize from,
                                             PictureSize to) {
  const auto columns = AxisTaps(from.width, to.width);
  const auto rows = AxisTaps(from.height, to.height);

  // Across first, keeping whole-number sums (each at most 255 * from.width),
  // then down; the one division comes last, so rounding happens once.
  const std::size_t sumsPerRow = static_cast<std::size_t>(to.width) * kChannels;
  std::vector<std::uint32_t> across(sumsPerRow * static_cast<std::size_t>(from.height));
  for (int y = 0; y < from.height; ++y) {
    const std::uint8_t* in = &rgb[static_cast<std::size_t>(y) * from.width * kChannels];
    std::uint32_t* out = &across[static_cast<std::size_t>(y) * sumsPerRow];
    for (int x = 0; x < to.width; ++x)
      for (const Tap& tap : columns[static_cast<std::size_t>(x)])
        for (int c = 0; c < kChannels; ++c)
          out[x * kChannels + c] += tap.weight * in[tap.source * kChannels + c];
  }

  // Every output pixel's weights add up to from.width * from.height; the
  // largest sum, 255 * 320 * 240 for a slide, fits in 32 bits.
  const std::uint32_t total = static_cast<std::uint32_t>(from.width) * from.height;
  std::vector<std::uint8_t> scaled(sumsPerRow * static_cast<std::size_t>(to.height));
  std::vector<std::uint32_t> sums(sumsPerRow);
  for (int y = 0; y < to.height; ++y) {
    std::fill(sums.begin(), sums.end(), 0);
    for (const Tap& tap : rows[static_cast<std::size_t>(y)]) {
      const std::uint32_t* in = &across[static_cast<std::size_t>(tap.source) * sumsPerRow];
      for (std::size_t i = 0; i < sumsPerRow; ++i) sums[i] += tap.weight * in[i];
    }
    std::uint8_t* out = &scaled[static_cast<std::size_t>(y) * sumsPerRow];
    for (std::size_t i = 0; i < sumsPerRow; ++i)
      out[i] = static_cast<std::uint8_t>((sums[i] + total / 2) / total);
  }
  return scaled;
}

}  // namespace kvl::cli

#pragma once
// Small pictures of a slide for file managers: the size rule and the
// area-averaging reduction.

#include <cstdint>
#include <span>
#include <vector>

namespace kvl::cli {

// The freedesktop thumbnail sizes end at 1024 ("xx-large"); nothing asks
// for more, and the limit keeps a mistyped size from costing much memory.
inline constexpr int kMaxThumbnailSize = 1024;
inline constexpr int kDefaultThumbnailSize = 128;

struct PictureSize {
  int width;
  int height;
};

// A slide's thumbnail for a longer side of `longerSide` (1 to
// kMaxThumbnailSize): the slide's 4:3 kept, the shorter side rounded to the
// nearest pixel, halves up, and never below one pixel.
PictureSize ThumbnailSizeFor(int longerSide);

// Scales an RGB picture (3 bytes a pixel, row by row) to `to`. Each output
// pixel is the average of the source area it covers, each source pixel
// weighted by how much of it lies inside, rounded to the nearest value. A
// reduction thus blends every source pixel in; nothing is skipped.
std::vector<std::uint8_t> ScaleByAreaAverage(std::span<const std::uint8_t> rgb, PictureSize from,
                                             PictureSize to);

}  // namespace kvl::cli

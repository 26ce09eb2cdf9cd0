#pragma once
// The PNG files `kvl` writes: 8-bit RGB, encoded in memory so that the
// atomic writer can put them in place whole.

#include <cstdint>
#include <span>
#include <vector>

#include "slide/slide.h"

namespace kvl::cli {

// A slide's 320 x 240 picture as RGB bytes, row by row, each RGB565 channel
// widened to 8 bits by repeating its top bits.
std::vector<std::uint8_t> WidenedSlideRgb(const Slide& slide);

// The bytes of an 8-bit RGB PNG file of `width` x `height` pixels from
// `rgb` (3 bytes a pixel, row by row). Raises Error when libpng fails and
// EOutOfMemory when it cannot start.
std::vector<std::uint8_t> EncodeRgbPng(int width, int height, std::span<const std::uint8_t> rgb);

}  // namespace kvl::cli

#pragma once
// The one PNG writer: 8-bit RGB, encoded in memory so that the atomic
// writer can put the file in place whole.

#include <cstdint>
#include <span>
#include <vector>

namespace kvl {

// The bytes of an 8-bit RGB PNG file of `width` x `height` pixels from
// `rgb` (3 bytes a pixel, row by row). Raises Error when libpng fails and
// EOutOfMemory when it cannot start.
std::vector<std::uint8_t> EncodeRgbPng(int width, int height, std::span<const std::uint8_t> rgb);

}  // namespace kvl

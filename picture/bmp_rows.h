#pragma once
// Row decoders for BMP pixel data: one for the uncompressed kinds (indexed,
// 24-bit, bit fields) and one for RLE8 and RLE4. Both share the file's bytes
// and hold at most one decoded row, never the whole picture.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "picture/bmp_header.h"
#include "picture/picture.h"

namespace kvl {

// Decodes `layout`'s pixel data out of `file`, which the decoder shares.
std::unique_ptr<RowDecoder> MakeBmpRowDecoder(std::shared_ptr<const std::vector<std::uint8_t>> file,
                                              const BmpLayout& layout);

// Widens the `bits` low bits of `value` to 8 bits by repeating them from the
// top down (5 bits: v << 3 | v >> 2); more than 8 bits keep their top 8.
std::uint8_t WidenChannel(std::uint32_t value, int bits);

}  // namespace kvl

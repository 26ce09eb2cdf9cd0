#pragma once
// Row decoders for BMP pixel data: one for the uncompressed kinds (indexed,
// 24-bit, bit fields) and one for RLE8 and RLE4. Both hold the file's bytes
// by reference plus one row, never the whole picture.

#include <cstdint>
#include <memory>
#include <span>

#include "picture/bmp_header.h"
#include "picture/picture.h"

namespace kvl {

// Decodes `layout`'s pixel data out of `bytes`, which must outlive the decoder.
std::unique_ptr<RowDecoder> MakeBmpRowDecoder(std::span<const std::uint8_t> bytes,
                                              const BmpLayout& layout);

// Widens the `bits` low bits of `value` to 8 bits by repeating them from the
// top down (5 bits: v << 3 | v >> 2); more than 8 bits keep their top 8.
std::uint8_t WidenChannel(std::uint32_t value, int bits);

}  // namespace kvl

#pragma once
// Helpers that make BMP fixtures in the tests, header field by header field,
// and a streaming walk over a decoder that checks it never misbehaves.

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "picture/picture.h"
#include "tests/support/test_support.h"

namespace kvl::test {

using Rgb = std::array<std::uint8_t, 3>;

inline constexpr std::size_t kFileHeaderBytes =
    2 + 4 + 2 + 2 + 4;  // magic, size, 2 reserved, offset
static_assert(kFileHeaderBytes == 14);
inline constexpr std::size_t kInfoHeaderBytes = 4 + 4 + 4 + 2 + 2 + 4 + 4 + 4 + 4 + 4 + 4;
static_assert(kInfoHeaderBytes == 40);
inline constexpr std::size_t kCoreHeaderBytes = 4 + 2 + 2 + 2 + 2;  // OS/2
static_assert(kCoreHeaderBytes == 12);

// The header fields of a fixture. Masks go after a 40-byte header, or into
// bytes 40-51 of a longer one; a header longer than 52 bytes is zero-padded.
struct BmpFields {
  std::uint32_t headerSize = 40;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::uint16_t planes = 1;
  std::uint16_t bitsPerPixel = 24;
  std::uint32_t compression = 0;
  std::uint32_t imageSize = 0;
  std::uint32_t colorsUsed = 0;
  std::vector<std::uint32_t> masks;  // red, green, blue when non-empty
  std::vector<Rgb> palette;          // written as B, G, R (and a zero byte unless OS/2)
  std::uint32_t gap = 0;             // junk bytes between the table and the pixels
  std::int64_t pixelOffset = -1;     // the file header's offset; -1: right after the gap
};

// File header, information header, masks, colour table and gap.
inline std::vector<std::uint8_t> BmpHeaders(const BmpFields& f) {
  const bool os2 = f.headerSize == kCoreHeaderBytes;
  const bool masksAfter = f.headerSize == kInfoHeaderBytes && !f.masks.empty();
  const std::size_t entry = os2 ? 3 : 4;
  const std::size_t tableEnd =
      kFileHeaderBytes + f.headerSize + (masksAfter ? 12 : 0) + f.palette.size() * entry;
  std::vector<std::uint8_t> b;
  PutU8(b, 'B');  // magic
  PutU8(b, 'M');
  PutU32(b, 0);  // file size: not used
  PutU16(b, 0);  // reserved
  PutU16(b, 0);  // reserved
  PutU32(b, static_cast<std::uint32_t>(f.pixelOffset >= 0 ? f.pixelOffset
                                                          : tableEnd + f.gap));  // pixel offset
  PutU32(b, f.headerSize);                                                       // header size
  if (os2) {
    PutU16(b, static_cast<std::uint16_t>(f.width));   // width, unsigned 16
    PutU16(b, static_cast<std::uint16_t>(f.height));  // height, unsigned 16
    PutU16(b, f.planes);                              // planes
    PutU16(b, f.bitsPerPixel);                        // bits per pixel
  } else {
    PutU32(b, static_cast<std::uint32_t>(f.width));   // width
    PutU32(b, static_cast<std::uint32_t>(f.height));  // height, < 0: top-down
    PutU16(b, f.planes);                              // planes
    PutU16(b, f.bitsPerPixel);                        // bits per pixel
    PutU32(b, f.compression);                         // compression
    PutU32(b, f.imageSize);                           // image size
    PutU32(b, 2835);                                  // x pixels per metre
    PutU32(b, 2835);                                  // y pixels per metre
    PutU32(b, f.colorsUsed);                          // colours used
    PutU32(b, 0);                                     // colours important
    if (f.headerSize >= 52 && !f.masks.empty()) {
      for (std::uint32_t m : f.masks) PutU32(b, m);  // masks in the header
    }
    while (b.size() < kFileHeaderBytes + f.headerSize) PutU8(b, 0);  // later header fields
    if (masksAfter) {
      for (std::uint32_t m : f.masks) PutU32(b, m);  // masks after the header
    }
  }
  for (const Rgb& c : f.palette) {
    PutU8(b, c[2]);
    PutU8(b, c[1]);
    PutU8(b, c[0]);
    if (!os2) PutU8(b, 0);
  }
  for (std::uint32_t i = 0; i < f.gap; ++i) PutU8(b, 0xA5);
  return b;
}

// Uncompressed pixel rows in storage order (bottom row first unless
// top-down), each value packed at `bpp` bits and the row padded to 4 bytes.
inline std::vector<std::uint8_t> PackRows(int width, int height, int bpp, bool topDown,
                                          const std::function<std::uint32_t(int, int)>& value) {
  const std::size_t stride = (static_cast<std::size_t>(width) * bpp + 31) / 32 * 4;
  std::vector<std::uint8_t> data(stride * height, 0);
  for (int i = 0; i < height; ++i) {
    const int y = topDown ? i : height - 1 - i;
    std::uint8_t* row = &data[i * stride];
    for (int x = 0; x < width; ++x) {
      const std::uint32_t v = value(x, y);
      switch (bpp) {
        case 1: row[x / 8] |= static_cast<std::uint8_t>((v & 1) << (7 - x % 8)); break;
        case 4: row[x / 2] |= static_cast<std::uint8_t>((v & 0xF) << (x % 2 ? 0 : 4)); break;
        default:
          for (int k = 0; k < bpp / 8; ++k)
            row[x * bpp / 8 + k] = static_cast<std::uint8_t>(v >> (8 * k));
      }
    }
  }
  return data;
}

// Decodes only the first and last rows of a picture with a small row buffer,
// skipping the middle: what any input must survive, however large it claims
// to be. Returns the number of pixels decoded.
inline std::uint64_t WalkRows(const Picture& picture, int rowsAtEachEnd) {
  const int w = picture.Width();
  const int h = picture.Height();
  if (w == 0 || h == 0) return 0;
  std::vector<std::uint8_t> row(static_cast<std::size_t>(w) * 3);
  auto decoder = picture.Decode();
  std::uint64_t decoded = 0;
  const int head = std::min(h, rowsAtEachEnd);
  for (int i = 0; i < head; ++i, decoded += w) decoder->ReadRow(row.data());
  const int tail = std::min(h - head, rowsAtEachEnd);
  decoder->SkipRows(h - head - tail);
  for (int i = 0; i < tail; ++i, decoded += w) decoder->ReadRow(row.data());
  return decoded;
}

}  // namespace kvl::test

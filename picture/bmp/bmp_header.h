#pragma once
// The headers of a BMP file: parsed into plain fields, validated as a whole,
// and turned into the layout the row decoders work from.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace kvl {

// The colour table holds at most this many entries: an 8-bit index reaches
// no further, and a larger declared count is refused before anything is read.
inline constexpr std::uint32_t kMaxBmpColors = 256;

inline constexpr std::size_t kBmpFileHeaderSize = 14;
inline constexpr std::uint32_t kBmpCoreHeaderSize = 12;  // OS/2 core header
inline constexpr std::uint32_t kBmpInfoHeaderSize = 40;
// Headers this long or longer carry the red, green and blue masks at bytes 40-51.
inline constexpr std::uint32_t kBmpHeaderWithMasksSize = 52;

namespace bmp_compression {
inline constexpr std::uint32_t kNone = 0;
inline constexpr std::uint32_t kRle8 = 1;
inline constexpr std::uint32_t kRle4 = 2;
inline constexpr std::uint32_t kBitFields = 3;
}  // namespace bmp_compression

// The header fields as the file states them, before any judgement.
struct BmpHeader {
  std::uint32_t pixelOffset = 0;  // from the file header
  std::uint32_t headerSize = 0;
  std::int64_t width = 0;   // signed 32 bits, or unsigned 16 in an OS/2 file
  std::int64_t height = 0;  // negative: stored top-down
  std::uint16_t planes = 0;
  std::uint16_t bitsPerPixel = 0;
  std::uint32_t compression = bmp_compression::kNone;
  std::uint32_t imageSize = 0;
  std::uint32_t colorsUsed = 0;
  bool hasMasks = false;
  std::array<std::uint32_t, 3> masks{};  // red, green, blue
};

using BmpColor = std::array<std::uint8_t, 3>;  // R, G, B

// How the pixel data is stored.
enum class BmpPixelForm {
  kIndexed,    // 1, 4 or 8 bits per pixel, an index into the colour table
  kRgb24,      // blue, green, red bytes
  kBitFields,  // 16 or 32 bits per pixel, each channel picked out by its mask
  kRle8,
  kRle4,
};

// Everything the row decoders need, checked: sizes fit, offsets lie inside
// the file, the data span never reaches past its end.
struct BmpLayout {
  int width = 0;
  int height = 0;
  bool topDown = false;
  BmpPixelForm form = BmpPixelForm::kIndexed;
  int bitsPerPixel = 0;
  // Bit-field masks (red, green, blue); the 5-5-5 and BGRx defaults included.
  std::array<std::uint32_t, 3> masks{};
  // Entries beyond those the file gives are black, so an index past the
  // table shows as black.
  std::array<BmpColor, kMaxBmpColors> palette{};
  std::size_t dataOffset = 0;
  std::size_t dataLength = 0;  // never past the end of the file
  // The file ends before the last pixel of uncompressed data: the rows it
  // lacks are black (or entry 0).
  bool fileEndsInData = false;
  std::uint64_t stride = 0;  // bytes per uncompressed row, a multiple of 4
};

// Parses and validates the headers of a non-empty file; raises EReadError
// when it ends inside the file header, the masks or the colour table, and
// EInvalidGraphic for everything else it cannot accept.
BmpLayout ParseBmpLayout(std::span<const std::uint8_t> bytes);

// The same for a file of `fileSize` bytes of which only `head`, its first
// bytes, are at hand: at least BmpHeadLength(head, fileSize) of them (or
// the whole file), so that every header part lies inside `head`.
BmpLayout ParseBmpLayout(std::span<const std::uint8_t> head, std::uint64_t fileSize);

// How many of a file's first bytes its headers can reach, judged from the
// first ones at hand (the file header and the header size, when `start`
// holds them): never more than the file has.
std::uint64_t BmpHeadLength(std::span<const std::uint8_t> start, std::uint64_t fileSize);

}  // namespace kvl

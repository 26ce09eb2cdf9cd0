#pragma once
// The slide file: a 4-byte header, 320 x 240 RGB565 pixels (high byte first),
// and, when the description is not empty, a block with its length, its text
// and background colours and its characters (Windows-1250, one byte each).

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/color.h"
#include "base/surface.h"

namespace kvl {

inline constexpr int kSlideWidth = Surface::kWidth;
inline constexpr int kSlideHeight = Surface::kHeight;
inline constexpr std::size_t kSlideHeaderSize = 4;
inline constexpr std::size_t kSlidePixelBytes = std::size_t{kSlideWidth} * kSlideHeight * 2;
inline constexpr std::size_t kSlideSizeWithoutDescription = kSlideHeaderSize + kSlidePixelBytes;
// Length byte and two colours ahead of the characters.
inline constexpr std::size_t kDescriptionBlockHeader = 5;
// The window's limit; the length byte itself could hold 255.
inline constexpr std::size_t kMaxDescriptionLength = 32;
inline constexpr std::uint8_t kFlagDescription = 0x81;
inline constexpr std::uint8_t kFlagNoDescription = 0x01;

// The slide's path for a picture: the file name cut at its first "." (a
// leading dot of a hidden file's name stays part of it) plus ".kvl", in the
// picture's own folder.
std::string SlidePathFor(std::string_view picturePath);

// Appends `c` packed as RGB565, high byte first.
void WriteColor565(std::vector<std::uint8_t>& out, TColor c);

// The exact bytes of a slide. `description` holds Windows-1250 bytes; a
// description longer than kMaxDescriptionLength raises EInvalidSlide.
std::vector<std::uint8_t> EncodeSlide(const Surface& surface, std::string_view description,
                                      TColor textColor, TColor backgroundColor);

// The conversion: encodes and writes the slide of `picturePath`'s surface
// under SlidePathFor(picturePath).
void WriteSlide(const std::string& picturePath, const Surface& surface,
                std::string_view description, TColor textColor, TColor backgroundColor);

// A slide read back.
struct Slide {
  std::vector<std::uint16_t> pixels;  // kSlideWidth * kSlideHeight words, row by row
  bool hasDescription = false;
  std::string description;            // Windows-1250 bytes
  std::uint16_t textColor = 0;        // RGB565
  std::uint16_t backgroundColor = 0;  // RGB565

  std::uint16_t PixelAt(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * kSlideWidth + static_cast<std::size_t>(x)];
  }
};

// Parses slide bytes; EInvalidSlide names what is wrong with malformed ones.
Slide ParseSlide(std::span<const std::uint8_t> bytes);
// Reads and parses a slide file (EFOpenError when it cannot be opened).
Slide ReadSlideFile(const std::string& path);

}  // namespace kvl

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
// The header's last three bytes, after the flag: read with the flag as two
// big-endian words, 320 (the description flag in bit 15) and 240.
inline constexpr std::uint8_t kSlideHeaderTail[] = {0x40, 0x00, 0xF0};
static_assert(sizeof kSlideHeaderTail + 1 == kSlideHeaderSize);

// The slide's path for a picture: the file name cut at its first "." (a
// leading dot of a hidden file's name stays part of it) plus ".kvl", in the
// picture's own folder.
std::string SlidePathFor(std::string_view picturePath);

// The one form in which two slide paths are compared: the folder resolved
// (links, "." and ".." followed as the kernel would, made absolute) with the
// file name appended, so "a.kvl", "./a.kvl", "sub/../a.kvl", an absolute
// path and a path through a linked folder all give the same text. The file
// name itself is not followed, since the writer replaces a link's target
// under the link's own name. A folder that cannot be resolved (it does not
// exist) is made absolute and normal by its spelling alone.
std::string CanonicalSlidePath(std::string_view slidePath);

// Appends `c` packed as RGB565, high byte first.
void WriteColor565(std::vector<std::uint8_t>& out, TColor c);

// The exact bytes of a slide, the one place its layout is written: `pixels`
// holds kSlideWidth * kSlideHeight RGB565 words row by row, `description`
// Windows-1250 bytes (no description block when empty). A description
// longer than kMaxDescriptionLength raises EInvalidSlide.
std::vector<std::uint8_t> SlideBytes(std::span<const std::uint16_t> pixels,
                                     std::string_view description, TColor textColor,
                                     TColor backgroundColor);

// The bytes of the slide of `surface` (SlideBytes of its pixels packed).
std::vector<std::uint8_t> EncodeSlide(const Surface& surface, std::string_view description,
                                      TColor textColor, TColor backgroundColor);

// The conversion: encodes and writes the slide of `picturePath`'s surface
// under SlidePathFor(picturePath).
void WriteSlide(const std::string& picturePath, const Surface& surface,
                std::string_view description, TColor textColor, TColor backgroundColor);
// Raises ESlideOverPicture when `slidePath` names the picture file itself
// (the same file, whatever names lead to it).
void RefuseSlideOverPicture(const std::string& picturePath, const std::string& slidePath);
// The same as WriteSlide, under `slidePath` (a slide written into another
// folder). It never replaces the picture itself.
void WriteSlideTo(const std::string& picturePath, const std::string& slidePath,
                  const Surface& surface, std::string_view description, TColor textColor,
                  TColor backgroundColor);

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

// The slide's picture as R,G,B bytes, row by row, each RGB565 channel
// widened to 8 bits by repeating its top bits.
std::vector<std::uint8_t> WidenedSlideRgb(const Slide& slide);

// Parses slide bytes; EInvalidSlide names what is wrong with malformed ones.
Slide ParseSlide(std::span<const std::uint8_t> bytes);
// Reads and parses a slide file (EFOpenError when it cannot be opened).
Slide ReadSlideFile(const std::string& path);

// The bytes of `slide` with another description block: the same pixels,
// word for word, and `description` (Windows-1250 bytes; none when empty) in
// its two colours. A description longer than kMaxDescriptionLength raises
// EInvalidSlide.
std::vector<std::uint8_t> RecaptionSlide(const Slide& slide, std::string_view description,
                                         TColor textColor, TColor backgroundColor);

// Reads the slide at `slidePath` and replaces it, as the writer replaces a
// slide, by RecaptionSlide's bytes; the file is untouched on any failure.
void RecaptionSlideFile(const std::string& slidePath, std::string_view description,
                        TColor textColor, TColor backgroundColor);

}  // namespace kvl

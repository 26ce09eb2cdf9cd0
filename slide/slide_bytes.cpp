/*
 * Turns a slide's pixels and optional description into its file bytes. The file starts with a flag
 * byte that says whether a description is present, followed by the fixed header tail. Each pixel
 * follows as a 16-bit word, high byte first. Only when the description is non-empty does a block
 * follow, holding its length, the text and background colours, and the characters. SlideBytes
 * checks both inputs before it allocates anything, so a rejected call produces no bytes.
 */
#include <iterator>
#include <stdexcept>
#include <string>

#include "base/errors.h"
#include "slide/slide.h"

namespace kvl {

// Writes the colour in the same high-byte-first order as the pixels, so ParseSlide can read it
// back with the same WordAt.
void WriteColor565(std::vector<std::uint8_t>& out, TColor c) {
  const std::uint16_t word = PackRgb565(c);
  out.push_back(static_cast<std::uint8_t>(word >> 8));
  out.push_back(static_cast<std::uint8_t>(word & 0xFF));
}

std::vector<std::uint8_t> SlideBytes(std::span<const std::uint16_t> pixels,
                                     std::string_view description, TColor textColor,
                                     TColor backgroundColor) {
  // The length byte could hold up to 255, but no viewer expects more than
  // the window lets anyone type.
  if (description.size() > kMaxDescriptionLength)
    throw EInvalidSlide("The description is " + std::to_string(description.size()) +
                        " characters long; a slide holds at most " +
                        std::to_string(kMaxDescriptionLength));

  // Any other count would make a file no reader takes for a slide.
  if (pixels.size() != std::size_t{kSlideWidth} * kSlideHeight)
    throw std::logic_error("a slide holds " + std::to_string(kSlideWidth * kSlideHeight) +
                           " pixels, not " + std::to_string(pixels.size()));

  const bool hasDescription = !description.empty();
  std::vector<std::uint8_t> bytes;
  // Reserves the exact final size, so the pushes below never reallocate.
  bytes.reserve(kSlideSizeWithoutDescription +
                (hasDescription ? kDescriptionBlockHeader + description.size() : 0));

  // An empty description selects the no-description flag and, further down, leaves out the whole
  // description block.
  bytes.push_back(hasDescription ? kFlagDescription : kFlagNoDescription);
  bytes.insert(bytes.end(), std::begin(kSlideHeaderTail), std::end(kSlideHeaderTail));

  // Each word is split high byte first, so for example 0xF81F becomes F8 then 1F.
  for (const std::uint16_t word : pixels) {
    bytes.push_back(static_cast<std::uint8_t>(word >> 8));
    bytes.push_back(static_cast<std::uint8_t>(word & 0xFF));
  }

  if (hasDescription) {
    // This narrowing cannot truncate, because the size was checked against kMaxDescriptionLength
    // above. ParseSlide reads this byte at offset 0 of the block, the text colour at offset 1 and
    // the background colour at offset 3.
    bytes.push_back(static_cast<std::uint8_t>(description.size()));
    WriteColor565(bytes, textColor);
    WriteColor565(bytes, backgroundColor);
    bytes.insert(bytes.end(), description.begin(), description.end());
  }
  return bytes;
}

}  // namespace kvl

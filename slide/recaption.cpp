/*
 * Rebuilds a slide's bytes from a slide read back: the flag byte, the fixed header tail, the pixel
 * words high byte first, then a description block only when the description is not empty.
 * RecaptionSlideFile reads the file first and writes the new bytes atomically under the same path.
 */
#include <string>

#include "base/atomic_file.h"
#include "base/errors.h"
#include "slide/slide.h"

namespace kvl {

std::vector<std::uint8_t> RecaptionSlide(const Slide& slide, std::string_view description,
                                         TColor textColor, TColor backgroundColor) {
  // Checked before any byte is built; the limit counts bytes, one per Windows-1250 character.
  if (description.size() > kMaxDescriptionLength)
    throw EInvalidSlide("The description is " + std::to_string(description.size()) +
                        " characters long; a slide holds at most " +
                        std::to_string(kMaxDescriptionLength));
  const bool hasDescription = !description.empty();
  std::vector<std::uint8_t> bytes;
  // Reserves room for the block header even when no block follows.
  bytes.reserve(kSlideSizeWithoutDescription + kDescriptionBlockHeader + description.size());
  bytes.push_back(hasDescription ? kFlagDescription : kFlagNoDescription);
  bytes.insert(bytes.end(), std::begin(kSlideHeaderTail), std::end(kSlideHeaderTail));
  // The pixels go back exactly as they were read: nothing is recomposed.
  for (const std::uint16_t word : slide.pixels) {
    bytes.push_back(static_cast<std::uint8_t>(word >> 8));
    bytes.push_back(static_cast<std::uint8_t>(word & 0xFF));
  }
  if (hasDescription) {
    // Fits the length byte, since the check above capped it at kMaxDescriptionLength.
    bytes.push_back(static_cast<std::uint8_t>(description.size()));
    WriteColor565(bytes, textColor);
    WriteColor565(bytes, backgroundColor);
    bytes.insert(bytes.end(), description.begin(), description.end());
  }
  return bytes;
}

void RecaptionSlideFile(const std::string& slidePath, std::string_view description,
                        TColor textColor, TColor backgroundColor) {
  // A malformed or unreadable slide throws here, before anything is written.
  const Slide slide = ReadSlideFile(slidePath);
  WriteFileAtomically(slidePath, RecaptionSlide(slide, description, textColor, backgroundColor));
}

}  // namespace kvl

#include <iterator>
#include <string>

#include "base/errors.h"
#include "slide/slide.h"

namespace kvl {

void WriteColor565(std::vector<std::uint8_t>& out, TColor c) {
  const std::uint16_t word = PackRgb565(c);
  out.push_back(static_cast<std::uint8_t>(word >> 8));
  out.push_back(static_cast<std::uint8_t>(word & 0xFF));
}

std::vector<std::uint8_t> EncodeSlide(const Surface& surface, std::string_view description,
                                      TColor textColor, TColor backgroundColor) {
  // The length byte could hold up to 255, but no viewer expects more than
  // the window lets anyone type.
  if (description.size() > kMaxDescriptionLength)
    throw EInvalidSlide("The description is " + std::to_string(description.size()) +
                        " characters long; a slide holds at most " +
                        std::to_string(kMaxDescriptionLength));

  const bool hasDescription = !description.empty();
  std::vector<std::uint8_t> bytes;
  bytes.reserve(kSlideSizeWithoutDescription +
                (hasDescription ? kDescriptionBlockHeader + description.size() : 0));

  bytes.push_back(hasDescription ? kFlagDescription : kFlagNoDescription);
  bytes.insert(bytes.end(), std::begin(kSlideHeaderTail), std::end(kSlideHeaderTail));

  for (int y = 0; y < kSlideHeight; ++y)
    for (int x = 0; x < kSlideWidth; ++x) WriteColor565(bytes, surface.Pixel(x, y));

  if (hasDescription) {
    bytes.push_back(static_cast<std::uint8_t>(description.size()));
    WriteColor565(bytes, textColor);
    WriteColor565(bytes, backgroundColor);
    bytes.insert(bytes.end(), description.begin(), description.end());
  }
  return bytes;
}

}  // namespace kvl

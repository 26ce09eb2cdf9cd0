/*
 * Converts a Surface into slide bytes: every pixel is packed to RGB565 in row-major order, y outer
 * and x inner, and the words go to SlideBytes.
 */
#include "slide/slide.h"

namespace kvl {

std::vector<std::uint8_t> EncodeSlide(const Surface& surface, std::string_view description,
                                      TColor textColor, TColor backgroundColor) {
  std::vector<std::uint16_t> pixels;
  pixels.reserve(std::size_t{kSlideWidth} * kSlideHeight);
  for (int y = 0; y < kSlideHeight; ++y)
    for (int x = 0; x < kSlideWidth; ++x) pixels.push_back(PackRgb565(surface.Pixel(x, y)));
  return SlideBytes(pixels, description, textColor, backgroundColor);
}

}  // namespace kvl

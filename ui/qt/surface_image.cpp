/*
 * Copies core pixel buffers into QImages: packed RGB triples into RGB32 pixels, and the fixed
 * surface row by row into RGB888.
 */
#include "ui/qt/surface_image.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

QImage ImageOf(const kvl::RgbPixels& pixels) {
  if (pixels.Empty()) return {};
  QImage image(pixels.width, pixels.height, QImage::Format_RGB32);
  // Allocation can fail for huge sizes, leaving a null image, which is returned like the empty
  // case.
  if (image.isNull()) return {};
  const std::uint8_t* rgb = pixels.rgb.data();
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    // Source pointer advances three bytes per pixel, while each RGB32 pixel is one QRgb word with
    // full alpha.
    for (int x = 0; x < image.width(); ++x, rgb += 3) line[x] = qRgb(rgb[0], rgb[1], rgb[2]);
  }
  return image;
}

QImage ImageOf(const kvl::Surface& surface) {
  QImage image(kvl::Surface::kWidth, kvl::Surface::kHeight, QImage::Format_RGB888);
  constexpr std::size_t kRowBytes =
      std::size_t{kvl::Surface::kWidth} * kvl::Surface::kBytesPerPixel;
  for (int y = 0; y < kvl::Surface::kHeight; ++y)
    std::memcpy(image.scanLine(y), surface.Row(y), kRowBytes);
  return image;
}

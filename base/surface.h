#pragma once
// The 320 x 240 preview surface every slide is made from: 8 bits a channel,
// (0, 0) at the top left.

#include <cstdint>
#include <vector>

#include "base/color.h"

namespace kvl {

class Surface {
 public:
  static constexpr int kWidth = 320;
  static constexpr int kHeight = 240;
  static constexpr int kBytesPerPixel = 3;  // R, G, B

  // A new surface is white, as the preview is before anything is drawn.
  Surface() : rgb_(static_cast<std::size_t>(kWidth) * kHeight * kBytesPerPixel, 0xFF) {}

  TColor Pixel(int x, int y) const {
    const std::uint8_t* p = &rgb_[Offset(x, y)];
    return MakeColor(p[0], p[1], p[2]);
  }
  void SetPixel(int x, int y, TColor c) {
    std::uint8_t* p = &rgb_[Offset(x, y)];
    p[0] = RedOf(c);
    p[1] = GreenOf(c);
    p[2] = BlueOf(c);
  }
  void Fill(TColor c) {
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) SetPixel(x, y, c);
  }

  // Row y as kWidth R,G,B triples.
  std::uint8_t* Row(int y) { return &rgb_[Offset(0, y)]; }
  const std::uint8_t* Row(int y) const { return &rgb_[Offset(0, y)]; }

  bool operator==(const Surface&) const = default;

 private:
  static std::size_t Offset(int x, int y) {
    return (static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)) * kBytesPerPixel;
  }
  std::vector<std::uint8_t> rgb_;
};

}  // namespace kvl

#pragma once
// TColor, the 0x00BBGGRR colour value, and its RGB565 packing.

#include <cstdint>

namespace kvl {

// Red in bits 0-7, green in bits 8-15, blue in bits 16-23; the top byte is 0
// for every colour that reaches a slide.
using TColor = std::uint32_t;

inline constexpr TColor clBlack = 0x00000000;
inline constexpr TColor clWhite = 0x00FFFFFF;

constexpr TColor MakeColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  return TColor{red} | (TColor{green} << 8) | (TColor{blue} << 16);
}
constexpr std::uint8_t RedOf(TColor c) { return static_cast<std::uint8_t>(c); }
constexpr std::uint8_t GreenOf(TColor c) { return static_cast<std::uint8_t>(c >> 8); }
constexpr std::uint8_t BlueOf(TColor c) { return static_cast<std::uint8_t>(c >> 16); }

// Keeps the top 5/6/5 bits of red/green/blue; the low bits are dropped, not rounded.
constexpr std::uint16_t PackRgb565(TColor c) {
  return static_cast<std::uint16_t>(((RedOf(c) >> 3) << 11) | ((GreenOf(c) >> 2) << 5) |
                                    (BlueOf(c) >> 3));
}

// Widens an RGB565 word back to 8 bits a channel by bit replication, so
// 0x1F becomes 0xFF and 0 stays 0.
constexpr TColor WidenRgb565(std::uint16_t word) {
  const unsigned r5 = (word >> 11) & 0x1F, g6 = (word >> 5) & 0x3F, b5 = word & 0x1F;
  return MakeColor(static_cast<std::uint8_t>((r5 << 3) | (r5 >> 2)),
                   static_cast<std::uint8_t>((g6 << 2) | (g6 >> 4)),
                   static_cast<std::uint8_t>((b5 << 3) | (b5 >> 2)));
}

}  // namespace kvl

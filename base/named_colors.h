#pragma once
// The twenty named colours a description may be shown in, in list order
// (the colour lists put "Custom..." before them).

#include <array>
#include <optional>
#include <string_view>

#include "base/color.h"

namespace kvl {

struct NamedColor {
  std::string_view name;
  TColor color;
};

inline constexpr std::array<NamedColor, 20> kNamedColors{{
    {"Black", 0x00000000}, {"Maroon", 0x00000080},      {"Green", 0x00008000},
    {"Olive", 0x00008080}, {"Navy", 0x00800000},        {"Purple", 0x00800080},
    {"Teal", 0x00808000},  {"Gray", 0x00808080},        {"Silver", 0x00C0C0C0},
    {"Red", 0x000000FF},   {"Lime", 0x0000FF00},        {"Yellow", 0x0000FFFF},
    {"Blue", 0x00FF0000},  {"Fuchsia", 0x00FF00FF},     {"Aqua", 0x00FFFF00},
    {"White", 0x00FFFFFF}, {"Money Green", 0x00C0DCC0}, {"Sky Blue", 0x00F0CAA6},
    {"Cream", 0x00F0FBFF}, {"Medium Gray", 0x00A4A0A0},
}};

// The first named colour equal to `color`, if any.
constexpr std::optional<std::string_view> NameOfColor(TColor color) {
  for (const auto& entry : kNamedColors)
    if (entry.color == color) return entry.name;
  return std::nullopt;
}

}  // namespace kvl

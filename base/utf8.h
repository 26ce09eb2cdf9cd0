#pragma once
// The one UTF-8 decoder: descriptions typed on the command line and names
// made safe for a terminal both go through it.

#include <cstddef>
#include <optional>
#include <string_view>

namespace kvl {

inline constexpr char32_t kMaxCodePoint = 0x10FFFF;

// Decodes the well-formed UTF-8 sequence at `text[i]` and moves `i` past it;
// nothing (with `i` left where it was) for a stray continuation byte, a lead
// byte that starts no sequence, a truncated or overlong sequence, a surrogate
// or a value past U+10FFFF.
inline std::optional<char32_t> NextCodePoint(std::string_view text, std::size_t& i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) {
    ++i;
    return lead;
  }

  std::size_t length;
  char32_t value;
  char32_t smallest;  // below this the sequence is overlong
  if ((lead & 0xE0) == 0xC0) {
    length = 2, value = lead & 0x1F, smallest = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, value = lead & 0x0F, smallest = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, value = lead & 0x07, smallest = 0x10000;
  } else {
    return std::nullopt;
  }
  if (text.size() - i < length) return std::nullopt;
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return std::nullopt;
    value = (value << 6) | (byte(i + k) & 0x3F);
  }
  if (value < smallest || value > kMaxCodePoint || (value >= 0xD800 && value <= 0xDFFF))
    return std::nullopt;
  i += length;
  return value;
}

}  // namespace kvl

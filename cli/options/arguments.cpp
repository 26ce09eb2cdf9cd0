#include "cli/options/arguments.h"

#include <string>

#include "base/named_colors.h"
#include "slide/cp1250.h"
#include "slide/slide.h"

namespace kvl::cli {

namespace {

// "#RRGGBB": a hash and six hex digits.
constexpr std::size_t kHexColorLength = 7;

// Lower-case ASCII with the spaces taken out, so "Money Green", "moneygreen"
// and "MONEY  GREEN" all meet at "moneygreen".
std::string NameKey(std::string_view text) {
  std::string key;
  key.reserve(text.size());
  for (char c : text) {
    if (c == ' ') continue;
    key.push_back((c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c);
  }
  return key;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<TColor> ParseHexColor(std::string_view text) {
  if (text.size() != kHexColorLength || text.front() != '#') return std::nullopt;
  std::uint8_t channels[3];
  for (int i = 0; i < 3; ++i) {
    const int high = HexDigit(text[1 + 2 * i]);
    const int low = HexDigit(text[2 + 2 * i]);
    if (high < 0 || low < 0) return std::nullopt;
    channels[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  return MakeColor(channels[0], channels[1], channels[2]);
}

}  // namespace

std::optional<TColor> ParseColor(std::string_view text) {
  if (!text.empty() && text.front() == '#') return ParseHexColor(text);
  const std::string key = NameKey(text);
  if (key.empty()) return std::nullopt;
  for (const NamedColor& entry : kNamedColors)
    if (NameKey(entry.name) == key) return entry.color;
  return std::nullopt;
}

std::optional<std::string> ParseDescription(std::string_view utf8) {
  std::optional<std::string> bytes = Utf8ToCp1250(utf8);
  // Windows-1250 holds each character in one byte, so bytes count characters.
  if (!bytes || bytes->size() > kMaxDescriptionLength) return std::nullopt;
  return bytes;
}

}  // namespace kvl::cli

// kvl info: describes slides, one block each.

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/color.h"
#include "base/named_colors.h"
#include "cli/command_opening.h"
#include "cli/commands.h"
#include "cli/options/options.h"
#include "slide/cp1250.h"
#include "slide/slide.h"

namespace kvl::cli {

namespace {

constexpr const char* kCommand = "info";

constexpr const char* kInfoHelp =
    "Usage: kvl info SLIDE...\n"
    "\n"
    "Describes each slide: whether it carries a description, the description\n"
    "itself, and its text and background colours as the stored RGB565 word,\n"
    "as #RRGGBB, and by name when a colour of the list packs to that word.\n"
    "\n"
    "Exit status: 0 all described, 1 a slide could not be read, 2 bad usage.\n";

// Names are matched on the stored word: a named colour such as Navy
// (0, 0, 128) packs to 0x0010, which widens to #000084, not to its own value.
std::optional<std::string_view> NameOfWord(std::uint16_t word) {
  for (const NamedColor& entry : kNamedColors)
    if (PackRgb565(entry.color) == word) return entry.name;
  return std::nullopt;
}

std::string DescribeColor(std::uint16_t word) {
  const TColor wide = WidenRgb565(word);
  char text[32];
  std::snprintf(text, sizeof text, "0x%04X #%02X%02X%02X", word, RedOf(wide), GreenOf(wide),
                BlueOf(wide));
  std::string description = text;
  if (const auto name = NameOfWord(word)) description.append(" (").append(*name).append(")");
  return description;
}

// The description as UTF-8 between double quotes. A slide may hold any byte,
// so control characters, bytes the code page leaves unassigned, the quote
// and the backslash are shown escaped rather than sent to the terminal.
std::string QuotedDescription(std::string_view bytes) {
  std::string quoted = "\"";
  for (char c : bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    const char32_t codePoint = Cp1250ToUnicode(byte);
    if (c == '"' || c == '\\') {
      quoted.append("\\").push_back(c);
    } else if (byte < 0x20 || byte == 0x7F || codePoint == 0xFFFD) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", byte);
      quoted += hex;
    } else {
      quoted += Cp1250ToUtf8(std::string_view(&c, 1));
    }
  }
  quoted += '"';
  return quoted;
}

void PrintSlide(const std::string& name, const Slide& slide) {
  std::cout << ForTerminal(name) << '\n';
  if (!slide.hasDescription) {
    std::cout << "  description:       none\n";
    return;
  }
  const std::size_t length = slide.description.size();
  std::cout << "  description:       yes, " << length
            << (length == 1 ? " character" : " characters") << '\n'
            << "  text:              " << QuotedDescription(slide.description) << '\n'
            << "  text colour:       " << DescribeColor(slide.textColor) << '\n'
            << "  background colour: " << DescribeColor(slide.backgroundColor) << '\n';
}

}  // namespace

int RunInfo(std::span<const std::string> args) {
  CommandLine line;
  if (const std::optional<int> status = OpenCommand(
          kCommand, args, {}, [] { std::cout << kInfoHelp; }, line))
    return *status;
  if (line.operands.empty()) return UsageError(kCommand, "no slide given");

  int status = kExitOk;
  bool first = true;
  for (const std::string& name : line.operands) {
    const std::optional<Slide> slide = ReadSlideOrReport(name);
    if (!slide) {
      status = kExitFailed;
      continue;
    }
    if (!first) std::cout << '\n';
    first = false;
    PrintSlide(name, *slide);
  }
  return status;
}

}  // namespace kvl::cli

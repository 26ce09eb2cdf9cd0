#pragma once
// Parsing of the values `kvl convert` takes from the command line.

#include <optional>
#include <string>
#include <string_view>

#include "base/color.h"

namespace kvl::cli {

// A colour list name ("money green", "MoneyGreen": letter case and spaces
// ignored) or #RRGGBB; nothing when it is neither.
std::optional<TColor> ParseColor(std::string_view text);

// A description given in UTF-8, as the Windows-1250 bytes a slide stores;
// nothing when it is longer than 32 characters, not valid UTF-8, or holds a
// character the code page lacks.
std::optional<std::string> ParseDescription(std::string_view utf8);

}  // namespace kvl::cli

// Stub: replaced by the argument parsing.
#include "cli/arguments.h"
namespace kvl::cli {
std::optional<TColor> ParseColour(std::string_view) { return std::nullopt; }
std::optional<std::string> ParseDescription(std::string_view) { return std::nullopt; }
}  // namespace kvl::cli

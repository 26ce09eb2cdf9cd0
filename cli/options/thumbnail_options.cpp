/*
 * Gives kvl thumbnail its one option, -s/--size. Its take parses the value with ParseSize and
 * writes it into the caller's int, which must outlive the table.
 */
#include "cli/options/thumbnail_options.h"

#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "convert/refusal.h"

namespace kvl::cli {

namespace {

// Digits only: "+5", " 5" and "5px" are refused rather than half read.
std::optional<int> ParseSize(std::string_view text) {
  // from_chars would accept a leading "-", so that case is refused first. "0", "2000" and numbers
  // beyond int's range also give nullopt, leaving 1 to kMaxThumbnailSize.
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || text.front() == '-' || error != std::errc() ||
      end != text.data() + text.size() || value < 1 || value > kMaxThumbnailSize)
    return std::nullopt;
  return value;
}

}  // namespace

std::vector<Option> ThumbnailOptionTable(int& longerSide) {
  return {Option::Value('s', "size", "SIZE",
                        "the longer side in pixels, 1 to " + std::to_string(kMaxThumbnailSize) +
                            " (default " + std::to_string(kDefaultThumbnailSize) + ")",
                        [&longerSide](const std::string&, const std::string& value) {
                          const auto size = ParseSize(value);
                          if (!size)
                            throw Refusal("bad size '" + value +
                                          "': a whole number of pixels from 1 to " +
                                          std::to_string(kMaxThumbnailSize));
                          // A refused value throws before this line, so longerSide keeps the
                          // caller's default.
                          longerSide = *size;
                        })};
}

}  // namespace kvl::cli

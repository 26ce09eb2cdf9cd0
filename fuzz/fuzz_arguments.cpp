// Command-line text through the colour and description parsers of `kvl convert`.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/errors.h"
#include "cli/options/arguments.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    kvl::cli::ParseColor(text);
  } catch (const kvl::Error&) {
  }
  try {
    kvl::cli::ParseDescription(text);
  } catch (const kvl::Error&) {
  }
  return 0;
}

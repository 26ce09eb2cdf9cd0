// Slide bytes through the slide reader that `kvl info` and `kvl export` use.

#include <cstddef>
#include <cstdint>
#include <span>

#include "base/errors.h"
#include "slide/slide.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    kvl::ParseSlide(std::span<const std::uint8_t>(data, size));
  } catch (const kvl::Error&) {
  }
  return 0;
}

// JPEG bytes through the loader, the decoder and the composition.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/errors.h"
#include "picture/compose/compose.h"
#include "picture/jpeg/jpeg_picture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    kvl::JpegImage picture;
    picture.LoadFromBytes(std::vector<std::uint8_t>(data, data + size));
    kvl::ComposeNew(picture);
  } catch (const kvl::Error&) {
  }
  return 0;
}

// BMP bytes through the reader and the composition, as a selection does.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/errors.h"
#include "picture/bmp/bmp_picture.h"
#include "picture/compose/compose.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    kvl::Bitmap picture;
    picture.LoadFromBytes(std::vector<std::uint8_t>(data, data + size));
    kvl::ComposeNew(picture);
  } catch (const kvl::Error&) {
  }
  return 0;
}

// The library-read kinds (PNG, GIF, WebP, TIFF, HEIF, ...) through their
// readers and the composition, as a selection that found the kind by content
// does. Bytes that no such kind's signature opens go to the reader their
// first byte picks, so mutations that break a signature still reach every
// library.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/errors.h"
#include "fuzz/fuzz_limits.h"
#include "picture/compose/compose.h"
#include "picture/kinds.h"
#include "picture/reader_choice.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kvl::PictureObjects pictures;
  // The readers of the table's kinds beside the bitmap and JPEG readers,
  // each once, in the table's order.
  std::vector<kvl::Picture*> readers;
  for (const kvl::PictureKind& kind : kvl::PictureKindTable()) {
    kvl::Picture* object = &kind.object(pictures);
    if (object == &pictures.BmpPicture || object == &pictures.JpgPicture) continue;
    if (std::find(readers.begin(), readers.end(), object) == readers.end())
      readers.push_back(object);
  }
  const kvl::PictureKind* sniffed = kvl::SniffContentKind(std::span(data, size));
  kvl::Picture* reader = sniffed ? &sniffed->object(pictures) : nullptr;
  if (std::find(readers.begin(), readers.end(), reader) == readers.end()) {
    if (size == 0) return 0;
    reader = readers[data[0] % readers.size()];
  }
  kvl::fuzz::KeepPicturesSmall();
  try {
    reader->LoadFromBytes(std::vector<std::uint8_t>(data, data + size));
    kvl::ComposeNew(*reader);
  } catch (const kvl::Error&) {
  }
  return 0;
}

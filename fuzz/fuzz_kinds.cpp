// The library-read kinds (PNG, GIF, WebP, TIFF, HEIF, ...) through their
// readers and the composition, as a selection that found the kind by content
// does. Bytes that no such kind's signature opens go to the reader their
// first byte picks, so mutations that break a signature still reach every
// library.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "base/errors.h"
#include "fuzz/fuzz_limits.h"
#include "picture/compose/compose.h"
#include "picture/kinds.h"
#include "picture/picture.h"

namespace {

using Create = std::unique_ptr<kvl::Picture> (*)();

// The readers of the table's kinds beside the bitmap and JPEG readers, each
// once (two kinds may share a reader), in the table's order.
std::vector<Create> LibraryReaders() {
  std::vector<Create> readers;
  for (const kvl::PictureKind& kind : kvl::PictureKindTable()) {
    if (&kind == &kvl::BitmapKind() || &kind == &kvl::JpegKind()) continue;
    if (std::find(readers.begin(), readers.end(), kind.create) == readers.end())
      readers.push_back(kind.create);
  }
  return readers;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::vector<Create> readers = LibraryReaders();
  const kvl::PictureKind* sniffed = kvl::SniffContentKind(std::span(data, size));
  Create create = sniffed ? sniffed->create : nullptr;
  if (std::find(readers.begin(), readers.end(), create) == readers.end()) {
    if (size == 0) return 0;
    create = readers[data[0] % readers.size()];
  }
  kvl::fuzz::KeepPicturesSmall();
  try {
    const std::unique_ptr<kvl::Picture> reader = create();
    reader->LoadFromBytes(std::vector<std::uint8_t>(data, data + size));
    kvl::ComposeNew(*reader);
  } catch (const kvl::Error&) {
  }
  return 0;
}

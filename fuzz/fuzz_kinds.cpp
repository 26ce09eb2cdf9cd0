// PNG, GIF, WebP, TIFF and HEIF bytes through their readers and the
// composition, as a selection that found the kind by content does. Bytes
// with no known signature go to the reader their first byte picks, so
// mutations that break a signature still reach every library.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/errors.h"
#include "picture/compose/compose.h"
#include "picture/content_kind.h"
#include "picture/reader_choice.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kvl::PictureObjects pictures;
  kvl::Picture* const readers[] = {&pictures.PngPicture, &pictures.GifPicture,
                                   &pictures.WebpPicture, &pictures.TiffPicture,
                                   &pictures.HeifPicture};
  kvl::Picture* reader = nullptr;
  switch (kvl::SniffContentKind(std::span(data, size))) {
    case kvl::ContentKind::kPng: reader = readers[0]; break;
    case kvl::ContentKind::kGif: reader = readers[1]; break;
    case kvl::ContentKind::kWebp: reader = readers[2]; break;
    case kvl::ContentKind::kTiff: reader = readers[3]; break;
    case kvl::ContentKind::kHeif: reader = readers[4]; break;
    default:
      if (size == 0) return 0;
      reader = readers[data[0] % 5];
  }
  try {
    reader->LoadFromBytes(std::vector<std::uint8_t>(data, data + size));
    kvl::ComposeNew(*reader);
  } catch (const kvl::Error&) {
  }
  return 0;
}

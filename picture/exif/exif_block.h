#pragma once
// The EXIF block of a JPEG file's APP1 segment as libexif reads it, for
// the readers of its single tags.

#include <cstdint>
#include <libexif/exif-data.h>
#include <memory>
#include <span>

namespace kvl {

struct ExifDataRelease {
  void operator()(ExifData* data) const;
};
using ExifBlock = std::unique_ptr<ExifData, ExifDataRelease>;

// The block of the file starting with `jpeg`, read as it is stored: the
// library adds and fixes no entries. It looks for the APP1 segment among
// the file's first markers and leaves the block empty when it finds none
// or cannot parse it; nothing when it cannot make a block at all. The
// library is opened by the first call (picture/exif/exif_library.h), which
// raises EPictureError when it cannot be.
ExifBlock LoadExifBlock(std::span<const std::uint8_t> jpeg);

}  // namespace kvl

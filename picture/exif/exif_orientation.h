#pragma once
// The orientation a JPEG file's EXIF block records.

#include <cstdint>
#include <span>

namespace kvl {

// The orientation (tag 0x0112 of the first image directory, 1 to 8) of the
// EXIF block in a JPEG file's APP1 segment, read by libexif. A file without
// one, a broken block or a value out of range gives 1: rows as stored.
// libexif is opened by the first call; when it cannot be, EPictureError is
// raised.
int ExifOrientation(std::span<const std::uint8_t> jpeg);

}  // namespace kvl

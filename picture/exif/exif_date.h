#pragma once
// The day a JPEG file's EXIF block says its picture was taken.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace kvl {

// The date of DateTimeOriginal (tag 0x9003 of the EXIF directory, "YYYY:MM:DD
// HH:MM:SS") in the APP1 segment of the JPEG file whose first bytes are
// `jpeg` (right after the start, or after other application segments), as
// "YYYY-MM-DD", read by libexif. Nothing for bytes that do not
// start a JPEG file, a file without the tag, and a value that is no date
// (blank, malformed, or zero as cameras without a clock write it).
// libexif is opened by the first call that reads a block; when it cannot
// be, EPictureError is raised.
std::optional<std::string> ExifDateTaken(std::span<const std::uint8_t> jpeg);

// The same date with its time, "YYYY-MM-DD HH:MM:SS", the time 00:00:00
// when the value holds a date but no valid time; nothing as above.
std::optional<std::string> ExifDateTimeTaken(std::span<const std::uint8_t> jpeg);

}  // namespace kvl

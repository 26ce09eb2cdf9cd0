#pragma once
// JPEG files with an EXIF DateTimeOriginal, for the caption tests: the
// picture made with libjpeg, the APP1 segment built byte by byte.

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "tests/support/jpeg_writer.h"
#include "tests/support/test_support.h"

namespace kvl::test {

using Bytes = std::vector<std::uint8_t>;

// A small RGB JPEG of `width` x `height`, colours moving with the position.
inline Bytes MadeJpeg(int width = 16, int height = 8) {
  return WriteJpeg(
      width, height, 3, JCS_RGB, [](jpeg_compress_struct& info) { info.write_JFIF_header = TRUE; },
      [&](int y, std::uint8_t* row) {
        for (int x = 0; x < width; ++x) {
          row[x * 3] = static_cast<std::uint8_t>(x * 15);
          row[x * 3 + 1] = static_cast<std::uint8_t>(y * 30);
          row[x * 3 + 2] = 128;
        }
      });
}

// How an EXIF block records its date, one choice per field.
struct ExifDateBlock {
  std::string value;            // the characters of DateTimeOriginal
  bool bigEndian = false;       // "MM" rather than "II"
  unsigned type = 2;            // 2: ASCII
  bool inExifDirectory = true;  // false: the tag sits in the first directory itself
  bool terminated = true;       // the count takes in a closing NUL
};

// An APP1 segment ("Exif\0\0", then a TIFF block) whose first directory
// points to an EXIF directory holding tag 0x9003 (DateTimeOriginal) alone.
inline Bytes ExifDateSegment(const ExifDateBlock& block) {
  Bytes tiff;
  const auto put16 = [&](unsigned v) {
    const std::uint8_t high = static_cast<std::uint8_t>(v >> 8), low = v & 0xFF;
    tiff.push_back(block.bigEndian ? high : low);
    tiff.push_back(block.bigEndian ? low : high);
  };
  const auto put32 = [&](std::uint32_t v) {
    put16(block.bigEndian ? v >> 16 : v & 0xFFFF);
    put16(block.bigEndian ? v & 0xFFFF : v >> 16);
  };
  constexpr std::uint32_t kHeader = 8, kDirectory = 2 + 12 + 4;  // count, one entry, next
  const std::uint32_t count =
      static_cast<std::uint32_t>(block.value.size()) + (block.terminated ? 1 : 0);
  tiff.push_back(block.bigEndian ? 'M' : 'I');  // byte order
  tiff.push_back(block.bigEndian ? 'M' : 'I');
  put16(42);       // TIFF's magic
  put32(kHeader);  // the first directory right after this header
  std::uint32_t dateAt = kHeader + kDirectory;
  if (block.inExifDirectory) {
    put16(1);                     // one entry
    put16(0x8769);                // the EXIF directory's offset
    put16(4);                     // LONG
    put32(1);                     // one value
    put32(kHeader + kDirectory);  // right after this directory
    put32(0);                     // no next directory
    dateAt += kDirectory;
  }
  put16(1);       // one entry
  put16(0x9003);  // DateTimeOriginal
  put16(block.type);
  put32(count);
  put32(dateAt);  // past the directory: every value here is longer than 4 bytes
  put32(0);       // no next directory
  tiff.insert(tiff.end(), block.value.begin(), block.value.end());
  if (block.terminated) tiff.push_back(0);

  Bytes segment = {0xFF, 0xE1};
  const std::string exif("Exif\0\0", 6);
  const std::size_t length = 2 + exif.size() + tiff.size();
  segment.push_back(static_cast<std::uint8_t>(length >> 8));
  segment.push_back(static_cast<std::uint8_t>(length & 0xFF));
  segment.insert(segment.end(), exif.begin(), exif.end());
  segment.insert(segment.end(), tiff.begin(), tiff.end());
  return segment;
}

// An application segment (APP2, where colour profiles go) of `size` bytes
// in all, to push later segments on.
inline Bytes FillerSegment(std::size_t size) {
  Bytes segment = {0xFF, 0xE2, static_cast<std::uint8_t>((size - 2) >> 8),
                   static_cast<std::uint8_t>((size - 2) & 0xFF)};
  segment.resize(size, 'p');
  return segment;
}

// `jpeg` with `segments` right after its start-of-image marker.
inline Bytes WithSegments(const Bytes& jpeg, const std::vector<Bytes>& segments) {
  Bytes out(jpeg.begin(), jpeg.begin() + 2);
  for (const Bytes& segment : segments) out.insert(out.end(), segment.begin(), segment.end());
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

// 2021-03-04 20:00:00 UTC: already 5 March in UTC+14, still 4 March in UTC.
inline constexpr time_t kModified = 1614888000;

// Gives the file `kModified` as its modification time.
inline void SetModified(const std::string& path, time_t when = kModified) {
  const timespec times[2] = {{when, 0}, {when, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

}  // namespace kvl::test

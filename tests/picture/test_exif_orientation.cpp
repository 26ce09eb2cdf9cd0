// A JPEG file's EXIF orientation, from APP1 blocks built byte by byte into a
// file that cjpeg makes.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "picture/compose/compose.h"
#include "picture/exif/exif_orientation.h"
#include "picture/jpeg/jpeg_picture.h"
#include "tests/support/test_support.h"

namespace kvl {
namespace {

using test::PutU8;
using Bytes = std::vector<std::uint8_t>;

// A 48 x 32 JPEG: top half white, bottom half black, so which way is up
// shows after any turn.
Bytes MadeJpeg(const test::ScratchDir& dir) {
  const std::string header = "P6\n48 32\n255\n";
  Bytes ppm(header.begin(), header.end());
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 48 * 3; ++x) PutU8(ppm, y < 16 ? 255 : 0);
  test::WriteBytes(dir / "in.ppm", ppm);
  EXPECT_EQ(test::RunCommand("cjpeg -quality 95 -outfile '" + dir / "out.jpg" + "' '" +
                             dir / "in.ppm" + "'"),
            0);
  return test::ReadBytes(dir / "out.jpg");
}

void PutBig16(Bytes& b, unsigned v) {
  PutU8(b, v >> 8);
  PutU8(b, v & 0xFF);
}

// An APP1 segment holding an EXIF block whose first directory has one
// entry: tag 0x0112 of `type` (3 = SHORT) with `value`.
Bytes ExifSegment(bool bigEndian, unsigned value, unsigned type = 3) {
  Bytes tiff;
  auto put16 = [&](unsigned v) {
    if (bigEndian)
      PutBig16(tiff, v);
    else
      test::PutU16(tiff, v);
  };
  auto put32 = [&](std::uint32_t v) {
    if (bigEndian) {
      PutBig16(tiff, v >> 16);
      PutBig16(tiff, v & 0xFFFF);
    } else {
      test::PutU32(tiff, v);
    }
  };
  PutU8(tiff, bigEndian ? 'M' : 'I');  // byte order
  PutU8(tiff, bigEndian ? 'M' : 'I');
  put16(42);      // TIFF's magic
  put32(8);       // first directory right after this header
  put16(1);       // one entry
  put16(0x0112);  // orientation
  put16(type);
  put32(1);      // one value
  put16(value);  // a SHORT value sits at the start of the 4 value bytes
  put16(0);
  put32(0);  // no next directory
  static_assert(sizeof("Exif") == 5);
  Bytes segment = {0xFF, 0xE1};
  const std::string exif("Exif\0\0", 6);
  PutBig16(segment, static_cast<unsigned>(2 + exif.size() + tiff.size()));
  segment.insert(segment.end(), exif.begin(), exif.end());
  segment.insert(segment.end(), tiff.begin(), tiff.end());
  return segment;
}

// The file with `segment` right after its start-of-image marker.
Bytes WithSegment(const Bytes& jpeg, const Bytes& segment) {
  Bytes out(jpeg.begin(), jpeg.begin() + 2);
  out.insert(out.end(), segment.begin(), segment.end());
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

struct ExifCase {
  const char* name;
  Bytes segment;
  int orientation;
};

Bytes Truncated(Bytes segment, std::size_t keep) {
  // Shortened, its length field made to agree, so the JPEG stays whole.
  segment.resize(keep);
  segment[2] = static_cast<std::uint8_t>((keep - 2) >> 8);
  segment[3] = static_cast<std::uint8_t>((keep - 2) & 0xFF);
  return segment;
}

Bytes Renamed(Bytes segment) {
  segment[7] = 'g';  // "Exig"
  return segment;
}

std::vector<ExifCase> Cases() {
  return {
      {"no EXIF block", {}, 1},
      {"little-endian 6", ExifSegment(false, 6), 6},
      {"big-endian 3", ExifSegment(true, 3), 3},
      {"little-endian 8", ExifSegment(false, 8), 8},
      {"value 9 out of range", ExifSegment(false, 9), 1},
      {"value 0 out of range", ExifSegment(true, 0), 1},
      {"stored as a LONG", ExifSegment(false, 6, 4), 1},
      {"cut inside the directory", Truncated(ExifSegment(false, 6), 20), 1},
      {"not an EXIF block", Renamed(ExifSegment(false, 6)), 1},
  };
}

TEST(ExifOrientation, ReadsTheTagOrGivesOne) {
  if (test::RunCommand("command -v cjpeg >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "cjpeg (libjpeg-turbo-progs) not found";
  const test::ScratchDir dir;
  const Bytes jpeg = MadeJpeg(dir);
  for (const ExifCase& c : Cases()) {
    const Bytes file = c.segment.empty() ? jpeg : WithSegment(jpeg, c.segment);
    JpegImage picture;
    picture.LoadFromBytes(file);
    EXPECT_EQ(picture.Orientation(), c.orientation) << c.name;
    // Whatever the block holds, the picture itself still decodes.
    EXPECT_NO_THROW((void)ComposeNew(picture)) << c.name;
  }
}

TEST(ExifOrientation, BytesThatAreNoJpegGiveOne) {
  EXPECT_EQ(ExifOrientation(Bytes{}), 1);
  EXPECT_EQ(ExifOrientation(Bytes{0xFF, 0xD8, 0xFF}), 1);
  EXPECT_EQ(ExifOrientation(Bytes(100, 0xFF)), 1);
  // A bare APP1 after SOI whose length runs past the end.
  EXPECT_EQ(ExifOrientation(Bytes{0xFF, 0xD8, 0xFF, 0xE1, 0x40, 0x00, 'E', 'x'}), 1);
}

TEST(ExifOrientation, TurnsTheSlideWhenChosen) {
  if (test::RunCommand("command -v cjpeg >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "cjpeg (libjpeg-turbo-progs) not found";
  const test::ScratchDir dir;
  JpegImage picture;
  // Orientation 6: stored row 0 (white) shows as the right-hand column.
  picture.LoadFromBytes(WithSegment(MadeJpeg(dir), ExifSegment(false, 6)));
  ComposeOptions options;
  options.autoOrient = true;
  options.filter = Filter::kArea;
  const auto s = ComposeNew(picture, options);
  // 32 x 48 upright, centred: white on the right, black on the left.
  const int left = (320 - 32) / 2, top = (240 - 48) / 2;
  EXPECT_GT(GreenOf(s->Pixel(left + 28, top + 24)), 200);
  EXPECT_LT(GreenOf(s->Pixel(left + 3, top + 24)), 50);
  // Without the choice, as stored: white on top.
  options.autoOrient = false;
  const auto stored = ComposeNew(picture, options);
  EXPECT_GT(GreenOf(stored->Pixel(160, (240 - 32) / 2 + 3)), 200);
}

}  // namespace
}  // namespace kvl

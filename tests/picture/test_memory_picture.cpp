// The picture held in memory composes exactly as a decoded picture of the
// same pixels does, under every kind of choice, and refuses what it is not.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/errors.h"
#include "base/surface.h"
#include "picture/compose/compose.h"
#include "picture/memory_picture.h"
#include "tests/support/function_picture.h"

namespace kvl {
namespace {

// Lays the pixels out row by row, three bytes each, with red, green and blue in that order, so
// that pixel (x, y) sits at byte 3 * (y * width + x); a 4 x 3 picture gives 36 bytes. This gives
// the memory picture exactly the pixels the function picture computes.
RgbPixels PixelsOf(int width, int height, const PixelFunction& pixel) {
  RgbPixels pixels;
  pixels.width = width;
  pixels.height = height;
  pixels.rgb.resize(std::size_t{3} * width * height);
  std::uint8_t* p = pixels.rgb.data();
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x, p += 3) {
      const TColor c = pixel(x, y);
      p[0] = RedOf(c);
      p[1] = GreenOf(c);
      p[2] = BlueOf(c);
    }
  return pixels;
}

// Each row composes a function picture and a memory picture of the same pixels and orientation
// with the same options; the two surfaces must be equal, pixel for pixel.
TEST(MemoryPicture, ComposesAsTheDecodedPictureOfItsPixels) {
  struct Row {
    const char* name;
    int width, height, orientation;
    ComposeOptions options;
  };
  // One set of options that exercises cover, zoom, a point position, a turn by hand and dithering
  // all at once.
  ComposeOptions framed = With(Fit::kCover, Filter::kLanczos, Dither::kFloydSteinberg);
  framed.zoom = 2.5;
  framed.position = {Position::Kind::kPoint, 0.2, 0.9};
  framed.rotate = 90;
  ComposeOptions filled = With(Fit::kContain, Filter::kArea);
  filled.fill = {Fill::Kind::kBlur, clBlack};
  filled.corrections = {20, -30, 40, 1.4};
  ComposeOptions attention = With(Fit::kCover, Filter::kNearest);
  attention.position.kind = Position::Kind::kAttention;
  const Row rows[] = {
      {"default stretch", 500, 200, 1, {}},
      {"smaller than the surface, centred", 100, 70, 1, {}},
      {"covered, zoomed, moved, turned by hand, dithered", 700, 300, 1, framed},
      {"contained over a blurred fill, corrected", 300, 500, 1, filled},
      {"turned upright by its orientation", 260, 410, 6,
       With(Fit::kContain, Filter::kNearest, Dither::kNone, true)},
      {"cropped at its attention point", 900, 240, 1, attention},
  };
  for (const Row& row : rows) {
    const FunctionPicture reference(row.width, row.height, Busy, false, row.orientation);
    const MemoryPicture copy(PixelsOf(row.width, row.height, Busy), row.orientation);
    EXPECT_EQ(copy.Width(), row.width) << row.name;
    EXPECT_EQ(copy.Height(), row.height) << row.name;
    EXPECT_EQ(copy.Orientation(), row.orientation) << row.name;
    const std::unique_ptr<Surface> expected = ComposeNew(reference, row.options);
    const std::unique_ptr<Surface> got = ComposeNew(copy, row.options);
    ASSERT_TRUE(expected && got) << row.name;
    EXPECT_TRUE(*got == *expected) << row.name;
  }
}

// The decoder must still give the pixels after its picture is destroyed.
TEST(MemoryPicture, ADecoderKeepsThePixelsAfterThePictureIsGone) {
  auto picture = std::make_unique<MemoryPicture>(PixelsOf(4, 3, Busy));
  std::unique_ptr<RowDecoder> rows = picture->Decode();
  picture.reset();
  // Skipping two rows leaves row 2, the last of three, for the read; a 12-byte buffer holds its 4
  // pixels.
  rows->SkipRows(2);
  std::uint8_t row[12] = {};
  rows->ReadRow(row);
  for (int x = 0; x < 4; ++x) {
    EXPECT_EQ(row[3 * x], RedOf(Busy(x, 2))) << x;
    EXPECT_EQ(row[3 * x + 2], BlueOf(Busy(x, 2))) << x;
  }
  // No rows are left, so one more read raises an error.
  EXPECT_THROW(rows->ReadRow(row), Error);
}

TEST(MemoryPicture, RefusesPixelsThatDoNotFillItsSizeAndAnyFile) {
  // A 5 x 5 picture needs 75 bytes; with one byte removed it has 74, so construction is refused.
  RgbPixels shortOne = PixelsOf(5, 5, Busy);
  shortOne.rgb.pop_back();
  EXPECT_THROW(MemoryPicture{shortOne}, Error);
  MemoryPicture picture(PixelsOf(2, 2, Busy));
  EXPECT_THROW(picture.LoadFromFile("/nonexistent.bmp"), Error);
  EXPECT_THROW(picture.LoadFromBytes({1, 2, 3}), Error);
  // The failed loads leave the picture as it was.
  EXPECT_EQ(picture.Width(), 2);
  const MemoryPicture empty;
  EXPECT_EQ(empty.Width(), 0);
  EXPECT_EQ(empty.Height(), 0);
}

}  // namespace
}  // namespace kvl

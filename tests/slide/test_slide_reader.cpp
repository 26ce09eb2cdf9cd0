/*
 * Tests reading slides. Writing then reading a surface gives back its RGB565 words, description
 * and colours. ParseSlide refuses malformed bytes with EInvalidSlide and a message naming the
 * fault. ReadSlideFile refuses a file longer than any slide or one that is not a regular file, and
 * throws EFOpenError for a missing path or a folder. The messages show the checks in turn: header
 * size, header bytes, total size against the flag, the description length range, and that length
 * against the bytes left.
 */
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/errors.h"
#include "base/surface.h"
#include "slide/slide.h"
#include "tests/support/test_support.h"

namespace kvl {
namespace {

// Colours that encode their own coordinates, with bits below the RGB565
// steps set too, so that only truncation gives back the stored words.
Surface CoordinateSurface() {
  return test::SurfaceOf([](int x, int y) {
    return MakeColor(static_cast<std::uint8_t>(x * 7 + 3), static_cast<std::uint8_t>(y + x / 2),
                     static_cast<std::uint8_t>(255 - y));
  });
}

TEST(SlideRoundTrip, WrittenAndReadBackEqualsThePackedSurface) {
  test::ScratchDir dir;
  const Surface surface = CoordinateSurface();
  // The slide is written from the picture path "grid.bmp" and read back from "grid.kvl".
  WriteSlide(dir / "grid.bmp", surface, "Zak\xB9tek", MakeColor(0, 0, 128),
             MakeColor(192, 220, 192));

  const Slide slide = ReadSlideFile(dir / "grid.kvl");
  ASSERT_EQ(slide.pixels.size(), 76'800u);
  for (int y = 0; y < Surface::kHeight; ++y)
    for (int x = 0; x < Surface::kWidth; ++x)
      ASSERT_EQ(slide.PixelAt(x, y), PackRgb565(surface.Pixel(x, y)))
          << "pixel (" << x << ", " << y << ")";
  EXPECT_TRUE(slide.hasDescription);
  EXPECT_EQ(slide.description, "Zak\xB9tek");
  // The text colour (0, 0, 128) packs to 0x0010, because 128 >> 3 = 16 is the whole blue field.
  EXPECT_EQ(slide.textColor, 0x0010);
  EXPECT_EQ(slide.backgroundColor, PackRgb565(MakeColor(192, 220, 192)));
}

TEST(SlideRoundTrip, SlideWithoutDescriptionHasNone) {
  const Slide slide = ParseSlide(EncodeSlide(CoordinateSurface(), "", clWhite, clBlack));
  EXPECT_FALSE(slide.hasDescription);
  EXPECT_TRUE(slide.description.empty());
  EXPECT_EQ(slide.PixelAt(319, 239), PackRgb565(CoordinateSurface().Pixel(319, 239)));
}

TEST(SlideReader, ReadsTheLongestDescription) {
  const std::string longest(32, '~');
  const Slide slide = ParseSlide(EncodeSlide(Surface(), longest, clBlack, clWhite));
  EXPECT_EQ(slide.description, longest);
  EXPECT_EQ(slide.textColor, 0x0000);
  EXPECT_EQ(slide.backgroundColor, 0xFFFF);
}

struct RefusalCase {
  const char* name;
  std::function<std::vector<std::uint8_t>()> bytes;
  const char* message;
};

std::vector<std::uint8_t> Plain() { return EncodeSlide(Surface(), "", clWhite, clBlack); }
std::vector<std::uint8_t> Described(std::size_t length) {
  return EncodeSlide(Surface(), std::string(length, 'd'), clWhite, clBlack);
}
// Both helpers take the bytes by value and return the changed copy. Resized pads with 'd', the
// same filler as Described, so added bytes look like description text.
std::vector<std::uint8_t> With(std::vector<std::uint8_t> bytes, std::size_t at, std::uint8_t v) {
  bytes[at] = v;
  return bytes;
}
std::vector<std::uint8_t> Resized(std::vector<std::uint8_t> bytes, std::size_t size) {
  bytes.resize(size, 'd');
  return bytes;
}

class SlideReaderRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(SlideReaderRefusal, NamesWhatIsWrong) {
  const auto error = test::RaisedError<EInvalidSlide>([&] { ParseSlide(GetParam().bytes()); },
                                                      "malformed slide accepted");
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message(), GetParam().message);
}

// Each row trips exactly one check. Cutting Plain to 153603 drops a pixel byte. Clearing the flag
// on a 153610-byte slide fails the plain size. Described(1) cut to 153609 leaves no text.
// Described(32) grown to 153642 holds 33 text bytes, so only the range check fails. A declared
// length of 5 over 3 bytes, or of 3 over 4, is a mismatch.
INSTANTIATE_TEST_SUITE_P(
    Malformed, SlideReaderRefusal,
    ::testing::Values(
        RefusalCase{"empty", [] { return std::vector<std::uint8_t>{}; },
                    "Not a slide: 0 bytes, too short for the slide header"},
        RefusalCase{"three_bytes",
                    [] {
                      return std::vector<std::uint8_t>{0x01, 0x40, 0x00};
                    },
                    "Not a slide: 3 bytes, too short for the slide header"},
        RefusalCase{"flag_zero", [] { return With(Plain(), 0, 0x00); },
                    "Not a slide: the header is 00 40 00 F0, not 01 40 00 F0 or 81 40 00 F0"},
        RefusalCase{"other_width", [] { return With(Plain(), 1, 0x41); },
                    "Not a slide: the header is 01 41 00 F0, not 01 40 00 F0 or 81 40 00 F0"},
        RefusalCase{"other_height", [] { return With(Plain(), 3, 0xEF); },
                    "Not a slide: the header is 01 40 00 EF, not 01 40 00 F0 or 81 40 00 F0"},
        RefusalCase{"pixels_cut_short", [] { return Resized(Plain(), 153'603); },
                    "A slide without a description is 153604 bytes long, not 153603"},
        RefusalCase{"block_without_flag", [] { return With(Described(1), 0, 0x01); },
                    "A slide without a description is 153604 bytes long, not 153610"},
        RefusalCase{"flag_without_block", [] { return With(Plain(), 0, 0x81); },
                    "A slide with a description is at least 153610 bytes long, not 153604"},
        RefusalCase{"block_without_text", [] { return Resized(Described(1), 153'609); },
                    "A slide with a description is at least 153610 bytes long, not 153609"},
        RefusalCase{"length_zero", [] { return With(Described(1), 153'604, 0); },
                    "The description length 0 is outside 1 to 32"},
        RefusalCase{"length_33", [] { return With(Resized(Described(32), 153'642), 153'604, 33); },
                    "The description length 33 is outside 1 to 32"},
        RefusalCase{"length_above_text", [] { return With(Described(3), 153'604, 5); },
                    "The description length 5 does not match the 3 bytes that follow its colours"},
        RefusalCase{"bytes_after_text", [] { return Resized(Described(3), 153'613); },
                    "The description length 3 does not match the 4 bytes that follow its colours"}),
    [](const auto& info) { return std::string(info.param.name); });

// 153642 bytes is one more than the longest slide, 153641, which has a 32-byte description. The
// file is refused by its size before it is parsed.
TEST(SlideReader, RefusesAFileLongerThanAnySlideUnread) {
  test::ScratchDir dir;
  test::WriteBytes(dir / "big.kvl", Resized(Described(32), 153'642));
  const auto error = test::RaisedError<EInvalidSlide>([&] { ReadSlideFile(dir / "big.kvl"); },
                                                      "oversized file accepted");
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message(), "Not a slide: 153642 bytes, longer than any slide (153641)");
}

// A folder, like a missing file, must give EFOpenError rather than an empty read.
TEST(SlideReader, MissingFileOrFolderCannotBeOpened) {
  test::ScratchDir dir;
  EXPECT_THROW(ReadSlideFile(dir / "absent.kvl"), EFOpenError);
  EXPECT_THROW(ReadSlideFile(dir.path().string()), EFOpenError);
}

// An endless device would otherwise be read until memory runs out.
TEST(SlideReader, RefusesADeviceUnread) {
  const auto error = test::RaisedError<EInvalidSlide>([&] { ReadSlideFile("/dev/zero"); },
                                                      "a device was read as a slide");
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message(), "Not a slide: not a regular file");
}

}  // namespace
}  // namespace kvl
